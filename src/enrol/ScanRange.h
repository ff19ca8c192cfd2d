#pragma once
// The IPv4 range a search for agents covers: a network in CIDR form
// ("10.1.2.0/24") or first and last address ("10.1.2.10-10.1.2.60", or
// "10.1.2.10-60" for the last part only). At most MaxAddresses addresses are
// tried. A network's own address and its broadcast address are left out (of a
// first-last range, the addresses ending in .0 and .255); loopback, multicast
// and the other addresses no computer has (0.x.x.x, 240 and above) are refused.

#include <QList>
#include <QString>

namespace zelmora {

struct ScanRange {
    QList<quint32> addresses; // host order, ascending
    QString error;            // empty when the range can be searched
};

inline constexpr int ScanMaxAddresses = 4096;

ScanRange parseScanRange(const QString& text);
// "a.b.c.d"
QString ipv4Text(quint32 address);

} // namespace zelmora
