#pragma once
// Which entries of the journal to show: by computer (address or name), by user
// (login name or uid) and by time. Shared by `zelmora-audit show` and the
// Journal window.

#include "audit/AuditEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace zelmora {

struct AuditFilter {
    QString computer; // the address exactly, or the name in any letter case; empty: any
    QString user;     // the login name, or the uid as a number; empty: any
    QDateTime since;  // invalid: no lower bound; otherwise entries at or after
    QDateTime until;  // invalid: no upper bound; otherwise entries before

    bool matches(const AuditEntry& entry) const;

    // A time given on the command line: "2026-12-21", "2026-12-21T10:00",
    // "2026-12-21 10:00:05", with "Z" or an offset for UTC or another zone,
    // local time without. A date alone is the start of that day, or for an
    // upper bound (endOfDay) the start of the next. Nothing for anything else.
    static std::optional<QDateTime> parseTime(const QString& text, bool endOfDay = false);
};

// Every entry of the journal in folder that matches, oldest first; lines that
// are no entry are left out (verify names them). Throws IoError.
QList<AuditEntry> readAuditEntries(const QString& folder, const AuditFilter& filter = {});

} // namespace zelmora
