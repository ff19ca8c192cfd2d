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

    // Appends entries in one write, setting each one's prev. now names a
    // rotated file. Throws IoError (nothing written) when the folder is busy,
    // the disk is full or the file may not be used.
    void append(QList<AuditEntry>& entries, const QDateTime& now);

private:
    // The hash the next line chains to when audit.log is empty or missing:
    // the last line of the newest rotated file, or zeros.
    QByteArray hashBeforeNewFile() const;

    QString m_folder;
    qint64 m_maxBytes = DefaultMaxBytes;
    int m_lockWaitMs = SafeFile::LockWaitMs;
};

} // namespace zelmora
