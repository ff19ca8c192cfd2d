#include "audit/AuditTrail.h"

#include "audit/AuditSpool.h"

#include "base/Errors.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "platform/SettingsStore.h"
#include "platform/SystemJournal.h"

#include <QRandomGenerator>

namespace zelmora {

AuditTrail::AuditTrail(QString folder)
    : m_folder(std::move(folder)), m_identity(AuditIdentity::ofThisProcess()),
      m_now([] { return QDateTime::currentDateTimeUtc(); })
{
}

void AuditTrail::setFolder(const QString& folder)
{
    std::lock_guard lock(m_mutex);
    m_folder = folder;
}

QString AuditTrail::folder() const
{
    std::lock_guard lock(m_mutex);
    return folderLocked();
}

void AuditTrail::setJournal(std::shared_ptr<ISystemJournal> journal)
{
    std::lock_guard lock(m_mutex);
    m_journal = std::move(journal);
}

void AuditTrail::setSpoolFolder(const QString& folder)
{
    std::lock_guard lock(m_mutex);
    m_spoolFolder = folder;
}

void AuditTrail::setMaxBytes(qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    m_maxBytes = bytes;
}

void AuditTrail::setLockWaitMs(int ms)
{
    std::lock_guard lock(m_mutex);
    m_lockWaitMs = ms;
}

void AuditTrail::setIdentity(const AuditIdentity& identity)
{
    std::lock_guard lock(m_mutex);
    m_identity = identity;
}

void AuditTrail::setClock(std::function<QDateTime()> nowUtc)
{
    std::lock_guard lock(m_mutex);
    m_now = std::move(nowUtc);
}

void AuditTrail::readSettings(ISettingsStore& store)
{
    const QString name = QStringLiteral("AuditMaxBytes");
    try {
        if (!store.contains(name))
            return;
        bool ok = false;
        const qint64 bytes = store.readString(name).trimmed().toLongLong(&ok);
        if (ok && bytes > 0)
            setMaxBytes(bytes);
    } catch (const Error&) {
        // an unreadable value leaves the default
    }
}

AuditTrail::Recorded AuditTrail::record(AuditEntry entry)
{
    std::unique_lock lock(m_mutex);
    if (!entry.time.isValid())
        entry.time = m_now();
    entry.time = entry.time.toUTC();
    if (entry.user.isEmpty()) {
        entry.user = m_identity.user;
        entry.uid = m_identity.uid;
    }
    if (entry.host.isEmpty())
        entry.host = m_identity.host;
    if (entry.program.isEmpty())
        entry.program = m_identity.program;
    if (entry.pid == 0)
        entry.pid = m_identity.pid;
    if (m_journal)
        m_journal->send(entry.journalFields());
    m_kept.append(std::move(entry));
    return writeKept(lock, m_lockWaitMs);
}

AuditTrail::Recorded AuditTrail::flush()
{
    std::unique_lock lock(m_mutex);
    return writeKept(lock, m_lockWaitMs);
}

AuditTrail::Recorded AuditTrail::flush(int lockWaitMs)
{
    std::unique_lock lock(m_mutex);
    return writeKept(lock, lockWaitMs);
}

int AuditTrail::pending() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_kept.size()) + m_spooled;
}

QList<AuditEntry> AuditTrail::unwritten() const
{
    std::lock_guard lock(m_mutex);
    QList<AuditEntry> all;
    if (!m_spoolFolder.isEmpty() && !folderLocked().isEmpty())
        all = AuditSpool(m_spoolFolder, folderLocked()).peek();
    return all + m_kept;
}

QList<AuditEntry> AuditTrail::takePending()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_kept, {});
}

AuditTrail::Recorded AuditTrail::writeKept(std::unique_lock<std::mutex>&, int lockWaitMs)
{
    Recorded r;
    const QString folder = folderLocked();
    std::optional<AuditSpool> spool;
    if (!m_spoolFolder.isEmpty() && !folder.isEmpty())
        spool.emplace(m_spoolFolder, folder);
    const bool waiting = spool && spool->present();
    if (m_kept.isEmpty() && !waiting) {
        m_spooled = 0;
        r.written = true;
        return r;
    }
    AuditLog log(folder);
    log.setMaxBytes(m_maxBytes);
    log.setLockWaitMs(lockWaitMs);
    std::optional<AuditSpool::Session> session;
    // Where the write put its first line, when that line was one of m_kept.
    std::optional<AuditLog::Placement> keptPlacement;
    if (waiting) {
        try {
            session.emplace(spool->open(lockWaitMs));
        } catch (const Error&) {
            // A spool this program cannot use now (another program of the
            // user at work on it, a file grown past its limit) does not keep
            // this program's own entries from the journal; it waits on.
        }
    }
    try {
        AuditLog::Hooks hooks;
        hooks.underLock = [&](QList<AuditEntry>& entries) {
            if (!session)
                return;
            // An earlier program may have written these and ended before
            // it could clear the spool: only the journal can say.
            session->dropWritten(log);
            entries = session->entries() + m_kept;
        };
        hooks.beforeWrite = [&](const AuditLog::Placement& placement) {
            if (session && !session->entries().isEmpty())
                session->notePlacement(placement);
            else
                keptPlacement = placement;
        };
        QList<AuditEntry> entries = (session ? session->entries() : QList<AuditEntry>()) + m_kept;
        log.append(entries, m_now(), hooks);
        if (session)
            session->cleared();
        m_kept.clear();
        m_spooled = waiting && !session ? static_cast<int>(spool->peek().size()) : 0;
        r.written = true;
        r.spooled = r.pending = m_spooled;
        return r;
    } catch (const Error& e) {
        r.error = e.text();
    } catch (const std::exception& e) {
        r.error = QString::fromLocal8Bit(e.what());
    }
    // They wait in the spool, so that they outlive this program; only when
    // the spool cannot take them either do they wait here.
    if (spool && !m_kept.isEmpty()) {
        try {
            if (!session)
                session.emplace(spool->open(lockWaitMs));
            session->keep(m_kept, keptPlacement);
            m_kept.clear();
        } catch (const Error&) {
        }
    }
    m_spooled = session ? static_cast<int>(session->entries().size()) : 0;
    r.spooled = m_spooled;
    r.pending = static_cast<int>(m_kept.size()) + m_spooled;
    return r;
}

QString AuditTrail::newRunId()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'-")) +
           QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, QLatin1Char('0'));
}

AuditTrail& AuditTrail::programWide()
{
    static AuditTrail trail;
    return trail;
}

QString auditTroubleText(const AuditTrail::Recorded& recorded)
{
    return extraMessage(ExtraMsg::AuditNotWritten).arg(recorded.error).arg(recorded.pending);
}

} // namespace zelmora
