#pragma once
// One entry of the audit journal: who did what to which computer, when, from
// which program, and what came of it. An entry never holds a password: there
// is no field for one, and a list change names the fields it changed without
// their values.
//
// In audit.log an entry is one line of JSON, its keys in a fixed order; `prev`
// holds the SHA-256 of the line before it (see AuditChain.h).

#include "audit/AuditAction.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelmora {

struct AuditEntry {
    QDateTime time; // UTC, kept to the millisecond; set when recorded if empty
    // Who and where: filled in from the recording process when left empty.
    QString user;
    qint64 uid = -1;
    QString host;
    QString program;
    qint64 pid = 0;
    QString run; // the batch run's id; empty outside a batch run

    AuditAction action = AuditAction::Device;
    QString address; // the computer as the list or the run has it
    QString name;
    int port = 0;       // 0: none known
    QString device;     // Device: the class by its key ("cdrom", "floppy", "flash", "flash_write")
    QString direction;  // Device: "enable" or "disable"
    QString outcome;    // "ok", or the error text as the log or the window shows it
    QStringList fields; // a list change: the names of the fields changed ("password" without any value)
    int count = -1;     // ListImport: how many computers; -1 none
    QString prev;       // set by the writer

    // The outcome of a successful action.
    static QString okText() { return QStringLiteral("ok"); }
    bool ok() const { return outcome == okText(); }

    // The line in audit.log, without its line end.
    QByteArray toJsonLine() const;
    // Reads a line back; nothing (and error set) for a line that is no entry.
    static std::optional<AuditEntry> fromJsonLine(const QByteArray& line, QString* error = nullptr);

    // The same fields for the system journal ("NAME=value"), with the fixed
    // MESSAGE_ID and a readable MESSAGE.
    QList<QByteArray> journalFields() const;
    // One readable line: "2026-12-21 17:55:20.123 alice device CD-ROM disable 10.0.0.5 pc1:4000 ok".
    QString summary() const;

    friend bool operator==(const AuditEntry&, const AuditEntry&) = default;
};

// The journal's MESSAGE_ID of every audit entry.
inline constexpr const char* AuditMessageId = "9a530f68f55e4ec2811eb557bf9c3983";
// The longest text kept in one field; longer ones are cut (an error text
// from a misbehaving agent can be anything).
inline constexpr int AuditFieldMaxChars = 1024;

} // namespace zelmora
