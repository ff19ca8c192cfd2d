#pragma once
// Program-wide values: the settings read at start-up, the current language and
// the connection state shared by the connection sequence, the device window and
// the batch runner. Values read by worker threads are atomic or guarded.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace zelmora {

// The data directory (setting DirAdmin). Set once at start-up.
QString DataDir();
void setDataDir(const QString& dir);

// Data paths: DataDir followed by a fixed tail, no separator added in between.
QString ListFilePath();             // DataDir + "/pcdata.dt"
QString MacroDirPath();             // DataDir + "/MACRO/"
QString FilesDirPath();             // DataDir + "/FILES/"
QString HelpFilePath(bool russian); // DataDir + "/vantor_enhelp.chm" or "/vantor_ruhelp.chm"

// 0 English, any other value Russian; only "is it zero" is ever tested.
std::uint8_t LanguageIndex();
void setLanguageIndex(std::uint8_t value);
inline bool isRussian() { return LanguageIndex() != 0; }

// True when a "Wingdings" face is installed; decides how password fields mask.
bool WingdingsAvailable();
void setWingdingsAvailable(bool value);

// The connection state. One instance, guarded by a mutex; read a consistent
// copy with snapshot() and change it with update().
struct ConnectionValues {
    QString CurrentIP;
    QString CurrentName;
    QString AgentComputerName;
    int ConnectResult = 0;
    int CurrentPort = 0;
    bool ConnectPending = false;
    bool PasswordRequired = false;
    bool PasswordAccepted = false;
    bool PasswordCancelled = false;
};

class ConnectionState {
public:
    static ConnectionValues snapshot();
    static void update(const std::function<void(ConnectionValues&)>& change);
    // Back to idle: empty texts, zero numbers, all flags false.
    static void reset();
};

} // namespace zelmora
