#pragma once
// Where a user's entries wait that the journal could not take (a full disk,
// another console holding the folder's lock): a small file of the user's own,
// one per data folder, in the user's state folder (created 0700; the file
// 0600), so they outlive the program that recorded them and any later program
// of the same user writes them, with their original times, in order.
//
// It lives with the user rather than beside the journal: the data folder's
// disk is the one that is full, every member of the group may plant or
// remove names there, and its lock is the one that is held. The user's own
// folder is none of these, and no one else may read or change what waits.
//
// Never twice: the file is replaced whole (crash-safe), and before the
// journal is written, under the journal's lock, the file notes where the
// first waiting line goes (AuditLog::Placement). A program that ends between
// writing the journal and clearing the file leaves that note; the next one
// finds those lines in the journal (AuditLog::countWritten) and drops them.
//
// One program at a time works on a user's spools (a lock file in the
// folder). Not thread-safe by itself; AuditTrail serialises its use.

#include "audit/AuditEntry.h"
#include "audit/AuditLog.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelmora {

class AuditSpool {
public:
    // stateFolder: the user's folder for spools; dataFolder: the journal's.
    AuditSpool(QString stateFolder, QString dataFolder);

    QString path() const { return m_path; }
    // Whether something waits (a quick look, no lock).
    bool present() const;
    // What waits, without the lock (the file is replaced whole, so it is
    // never seen half-written). Empty when nothing does or it cannot be read.
    QList<AuditEntry> peek() const;

    // The user's spools held for one attempt; the lock goes with it. Ended
    // without cleared() or keep(), the file stays as it is (as after a crash).
    class Session {
    public:
        Session(Session&&) noexcept;
        Session& operator=(Session&&) = delete;
        ~Session();

        // The entries waiting, oldest first.
        const QList<AuditEntry>& entries() const { return m_entries; }
        // Under the journal's lock: drops what an earlier program wrote and
        // could not clear. Throws IoError when the file cannot be rewritten.
        void dropWritten(const AuditLog& log);
        // Under the journal's lock, before the write: notes where the first
        // waiting entry goes. Throws IoError when the note cannot be written.
        void notePlacement(const AuditLog::Placement& placement);
        // The journal took every waiting entry: the file goes.
        void cleared();
        // The journal could not take them: more wait after them. placed: where
        // a failed write meant more to go, should nothing wait before them (a
        // write that failed only in its flush may have put them there after
        // all). Throws IoError (and the file stays as it was) when it cannot
        // be written.
        void keep(const QList<AuditEntry>& more, const std::optional<AuditLog::Placement>& placed = std::nullopt);

    private:
        friend class AuditSpool;
        Session(const AuditSpool& spool, int lockFd);
        void save(const std::optional<AuditLog::Placement>& placement);

        QString m_path;
        QString m_dataFolder;
        int m_lockFd = -1;
        QList<AuditEntry> m_entries;
        std::optional<AuditLog::Placement> m_placement;
    };
    // Takes the lock (waiting up to lockWaitMs) and reads what waits. Throws
    // IoError when the folder or the file cannot be used or the lock is held.
    Session open(int lockWaitMs) const;

    // The largest spool read (a bigger one is refused, and left alone).
    static constexpr qint64 MaxBytes = qint64{64} << 20;

private:
    // The user's folder, made when missing; refused when it is another user's.
    void ensureFolder() const;

    QString m_folder;
    QString m_dataFolder;
    QString m_path;
};

} // namespace zelmora
