#pragma once
// How addresses are written for the user, the device window and the batch log.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace zelmora {

// The MAC text that means "no MAC address found".
inline const QString NoMacText = QStringLiteral("00.00.00.00.00.00");

// Each byte as two uppercase hex digits, joined by '.': {0x00,0x1a,...} ->
// "00.1A...". No bytes give NoMacText.
QString formatMacText(const QByteArray& bytes);

// "%d.%d.%d.%d" of an address held in host byte order.
QString dottedAddress(std::uint32_t address);

} // namespace zelmora
