#include "base/ProgramState.h"

#include <algorithm>

namespace zelmora {
namespace {

std::mutex g_dataDirMutex;
QString g_dataDir;
std::atomic<std::uint8_t> g_languageIndex{0};
std::atomic<bool> g_wingdings{false};
std::atomic<PresenceCheck> g_presenceCheck{PresenceCheck::Arp};
std::atomic<int> g_batchParallel{1};

// The texts of the connection state cross threads. Each side gets its own
// unshared copy, so no reference count is shared between a worker and the UI
// thread (Qt's own release of a shared text is invisible to ThreadSanitizer).
QString unshared(const QString& text) { return QString(text.constData(), text.size()); }

ConnectionValues unsharedCopy(const ConnectionValues& values)
{
    ConnectionValues copy = values;
    copy.CurrentIP = unshared(values.CurrentIP);
    copy.CurrentName = unshared(values.CurrentName);
    copy.AgentComputerName = unshared(values.AgentComputerName);
    return copy;
}

} // namespace

QString DataDir()
{
    std::lock_guard lock(g_dataDirMutex);
    return g_dataDir;
}

void setDataDir(const QString& dir)
{
    std::lock_guard lock(g_dataDirMutex);
    g_dataDir = dir;
}

QString ListFilePath() { return DataDir() + QStringLiteral("/pcdata.dt"); }
QString MacroDirPath() { return DataDir() + QStringLiteral("/MACRO/"); }
QString FilesDirPath() { return DataDir() + QStringLiteral("/FILES/"); }
QString HelpFilePath(bool russian)
{
    return DataDir() + (russian ? QStringLiteral("/vantor_ruhelp.chm") : QStringLiteral("/vantor_enhelp.chm"));
}

std::uint8_t LanguageIndex() { return g_languageIndex.load(); }
void setLanguageIndex(std::uint8_t value) { g_languageIndex.store(value); }

bool WingdingsAvailable() { return g_wingdings.load(); }
void setWingdingsAvailable(bool value) { g_wingdings.store(value); }

PresenceCheck PresenceCheckMode() { return g_presenceCheck.load(); }
void setPresenceCheckMode(PresenceCheck mode) { g_presenceCheck.store(mode); }
PresenceCheck presenceCheckFromSetting(std::int32_t value)
{
    return value == 1 ? PresenceCheck::RoutedByConnect : PresenceCheck::Arp;
}

int BatchParallel() { return g_batchParallel.load(); }
void setBatchParallel(int count) { g_batchParallel.store(std::clamp(count, 1, BatchParallelMax)); }

ConnectionValues ConnectionStore::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return unsharedCopy(m_values);
}

void ConnectionStore::update(const std::function<void(ConnectionValues&)>& change)
{
    std::lock_guard lock(m_mutex);
    ConnectionValues next = unsharedCopy(m_values);
    change(next);
    m_values = unsharedCopy(next);
}

void ConnectionStore::reset()
{
    std::lock_guard lock(m_mutex);
    m_values = ConnectionValues{};
}

ConnectionStore& ConnectionStore::programWide()
{
    static ConnectionStore store;
    return store;
}

ConnectionValues ConnectionState::snapshot() { return ConnectionStore::programWide().snapshot(); }

void ConnectionState::update(const std::function<void(ConnectionValues&)>& change)
{
    ConnectionStore::programWide().update(change);
}

void ConnectionState::reset() { ConnectionStore::programWide().reset(); }

} // namespace zelmora
