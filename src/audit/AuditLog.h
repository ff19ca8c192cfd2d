#pragma once
// The file side of the audit journal: audit.log in the data folder, appended
// under the folder's lock (the one every console's writer takes) in a single
// write, each line chained to the one before it (AuditChain.h). Past maxBytes
// the file is renamed with its date and a new one begins, chained to the old
// one's last line. Not thread-safe by itself; AuditTrail serialises its use.

#include "audit/AuditEntry.h"
#include "records/SafeFile.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace zelmora {

class AuditLog {
public:
    static constexpr qint64 DefaultMaxBytes = qint64{64} << 20;
    // The smallest size a setting may ask for (smaller values are raised to it).
    static constexpr qint64 MinMaxBytes = 4096;

    explicit AuditLog(QString folder) : m_folder(std::move(folder)) {}

    QString folder() const { return m_folder; }
    QString path() const;
    void setMaxBytes(qint64 bytes) { m_maxBytes = std::max(bytes, MinMaxBytes); }
    qint64 maxBytes() const { return m_maxBytes; }
    void setLockWaitMs(int ms) { m_lockWaitMs = ms; }

    // Where the first line of an append goes: one of offsets in audit.log as
    // it is written (with a rotation, 0 of the new file), and its bytes.
    struct Placement {
        QList<qint64> offsets;
        QByteArray firstLine;
    };
    // What a caller does under the folder's lock: underLock may change the
    // entries to append once the journal is locked (it sees the journal as
    // it is); beforeWrite learns where they go before a byte is written. An
    // exception from either leaves the journal as it was and is passed on.
    struct Hooks {
        std::function<void(QList<AuditEntry>& entries)> underLock;
        std::function<void(const Placement& placement)> beforeWrite;
    };

    // Appends entries in one write, setting each one's prev. now names a
    // rotated file. Throws IoError (nothing written) when the folder is busy,
    // the disk is full or the file may not be used.
    void append(QList<AuditEntry>& entries, const QDateTime& now, const Hooks& hooks = {});

    // How many of expected, from the first, an earlier append put in the
    // journal, found by its placement: the first line exactly (its prev
    // included) at one of the offsets of audit.log or of a rotated file, then
    // each next line the same entry. Only while the folder is locked (from a
    // hook) is the answer sure to stay true. Throws IoError when a file
    // cannot be read.
    int countWritten(const Placement& placement, const QList<AuditEntry>& expected) const;

private:
    // The hash the next line chains to when audit.log is empty or missing:
    // the last line of the newest rotated file, or zeros.
    QByteArray hashBeforeNewFile() const;

    QString m_folder;
    qint64 m_maxBytes = DefaultMaxBytes;
    int m_lockWaitMs = SafeFile::LockWaitMs;
};

} // namespace zelmora
