#include "audit/AuditTrail.h"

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
    return m_folder.isEmpty() ? DataDir() : m_folder;
}

void AuditTrail::setJournal(std::shared_ptr<ISystemJournal> journal)
{
    std::lock_guard lock(m_mutex);
    m_journal = std::move(journal);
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
    return writeKept(lock);
}

AuditTrail::Recorded AuditTrail::flush()
{
    std::unique_lock lock(m_mutex);
    return writeKept(lock);
}

int AuditTrail::pending() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_kept.size());
}

QList<AuditEntry> AuditTrail::takePending()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_kept, {});
}

AuditTrail::Recorded AuditTrail::writeKept(std::unique_lock<std::mutex>&)
{
    Recorded r;
    if (m_kept.isEmpty()) {
        r.written = true;
        return r;
    }
    AuditLog log(m_folder.isEmpty() ? DataDir() : m_folder);
    log.setMaxBytes(m_maxBytes);
    log.setLockWaitMs(m_lockWaitMs);
    try {
        QList<AuditEntry> entries = m_kept;
        log.append(entries, m_now());
        m_kept.clear();
        r.written = true;
    } catch (const Error& e) {
        r.error = e.text();
    } catch (const std::exception& e) {
        r.error = QString::fromLocal8Bit(e.what());
    }
    r.pending = static_cast<int>(m_kept.size());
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
