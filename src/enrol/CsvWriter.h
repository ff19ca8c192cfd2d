#pragma once
// The computer list as comma-separated text (RFC 4180, UTF-8, CR LF): the
// header "address,port,comment" and one row per record, the address column
// holding the IP address or, when there is none, the computer name. Never a
// password, not even enciphered.

#include "records/ComputerRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace zelmora {

// One field, quoted when it holds a comma, a quote, a line break or leading
// or trailing spaces (which a reader might otherwise drop).
QByteArray csvField(const QString& text);

QByteArray exportCsv(const QList<ComputerRecord>& records);

} // namespace zelmora
