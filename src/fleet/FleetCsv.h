#pragma once
// The fleet table as CSV: UTF-8, a header row, CRLF line ends and RFC 4180
// quoting; the state and class words of the status command. Never a password.

#include "fleet/FleetRow.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace zelmora {

class FleetCsv {
public:
    static QByteArray header();
    static QByteArray row(const FleetRow& row);
    static QByteArray document(const QList<FleetRow>& rows);
    // One field quoted when it holds a comma, a quote, CR or LF. A text that
    // a spreadsheet would take for a formula (=, +, -, @ first) gets a
    // leading apostrophe: the agent's name comes from the network.
    static QString field(const QString& text);
    // "2026-06-19T14:05:33Z"; empty for an invalid time.
    static QString isoUtc(const QDateTime& utc);
};

} // namespace zelmora
