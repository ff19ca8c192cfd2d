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

// Four bytes in network order as "%d.%d.%d.%d".
QString formatAddressText(const std::uint8_t bytes[4]);

} // namespace zelmora
