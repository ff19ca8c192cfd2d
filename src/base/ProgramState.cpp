#include "base/ProgramState.h"

namespace zelmora {
namespace {

std::mutex g_dataDirMutex;
QString g_dataDir;
std::atomic<std::uint8_t> g_languageIndex{0};
std::atomic<bool> g_wingdings{false};

std::mutex g_connectionMutex;
ConnectionValues g_connection;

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

ConnectionValues ConnectionState::snapshot()
{
    std::lock_guard lock(g_connectionMutex);
    return unsharedCopy(g_connection);
}

void ConnectionState::update(const std::function<void(ConnectionValues&)>& change)
{
    std::lock_guard lock(g_connectionMutex);
    ConnectionValues next = unsharedCopy(g_connection);
    change(next);
    g_connection = unsharedCopy(next);
}

void ConnectionState::reset()
{
    std::lock_guard lock(g_connectionMutex);
    g_connection = ConnectionValues{};
}

} // namespace zelmora
