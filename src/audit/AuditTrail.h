#pragma once
// What every program records its actions through. An entry goes to audit.log
// in the data folder and, where a journal runs, to the system journal.
//
// The action itself never waits on the journal: when audit.log cannot be
// written (a full disk, another console holding the folder's lock past the
// wait), record() says so and keeps the entry, with its original time, to
// write before anything else at the next record() or flush(). The caller
// tells the user (auditTroubleText()). Kept entries wait in the user's spool
// (AuditSpool.h) when a spool folder is set, so the next chance may come in
// any later program of the same user; only when the spool cannot be written
// either do they wait in this program's memory (pending()).
//
// Thread-safe: a parallel batch run records from its workers. Writes of one
// process are serialised here, those of several processes by the folder's
// lock, so lines never interleave and none is lost.

#include "audit/AuditEntry.h"
#include "audit/AuditIdentity.h"
#include "audit/AuditLog.h"
#include "base/ProgramState.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace zelmora {

class ISettingsStore;
class ISystemJournal;

class AuditTrail {
public:
    // Records into folder; an empty folder means the data folder (DataDir()) at
    // the time of each write.
    explicit AuditTrail(QString folder = {});

    void setFolder(const QString& folder);
    QString folder() const;
    // The system journal, or none (the file alone). Chosen by each program's main.
    void setJournal(std::shared_ptr<ISystemJournal> journal);
    // The user's folder for the spool of kept entries (userStateFolder());
    // empty: kept entries wait in memory only. Chosen by each program's main.
    void setSpoolFolder(const QString& folder);
    void setMaxBytes(qint64 bytes);
    void setLockWaitMs(int ms);
    void setIdentity(const AuditIdentity& identity);
    void setClock(std::function<QDateTime()> nowUtc);
    // Reads AuditMaxBytes (bytes; absent or unreadable: the default).
    void readSettings(ISettingsStore& store);

    struct Recorded {
        bool written = false; // this entry and every kept one are in audit.log
        int pending = 0;      // entries kept for the next chance
        int spooled = 0;      // of them, those waiting in the user's spool
        QString error;        // why audit.log could not be written
    };
    // Fills in the time (when empty) and who records (fields left empty), sends
    // the entry to the journal, and appends it, after any kept ones, to audit.log.
    Recorded record(AuditEntry entry);
    // Writes the kept entries, if any, and what waits in the user's spool for
    // this trail's folder (an earlier program's too). lockWaitMs: how long to
    // wait for the locks this time (a timer's retry does not stall a window).
    Recorded flush();
    Recorded flush(int lockWaitMs);
    // The wait of a retry nobody asked for (a program's start, a timer).
    static constexpr int RetryLockWaitMs = 250;
    int pending() const;
    // Every entry not yet in audit.log that is known here: what waits in the
    // spool, then what waits in memory.
    QList<AuditEntry> unwritten() const;
    // Hands over the kept entries and forgets them: for a program about to end,
    // which then shows them rather than let them go unseen.
    QList<AuditEntry> takePending();

    // A new id for one batch run: the UTC time and a random part.
    static QString newRunId();

    // The trail of this program: set up by main (journal, settings), used by
    // the windows and the list's changes.
    static AuditTrail& programWide();

private:
    Recorded writeKept(std::unique_lock<std::mutex>& lock, int lockWaitMs);
    QString folderLocked() const { return m_folder.isEmpty() ? DataDir() : m_folder; }

    mutable std::mutex m_mutex;
    QString m_folder;
    QString m_spoolFolder;
    int m_spooled = 0; // waiting in the spool, as last seen
    std::shared_ptr<ISystemJournal> m_journal;
    qint64 m_maxBytes = AuditLog::DefaultMaxBytes;
    int m_lockWaitMs = SafeFile::LockWaitMs;
    AuditIdentity m_identity;
    std::function<QDateTime()> m_now;
    QList<AuditEntry> m_kept;
};

// The user's text for an entry that could not be written, in the current language.
QString auditTroubleText(const AuditTrail::Recorded& recorded);

} // namespace zelmora
