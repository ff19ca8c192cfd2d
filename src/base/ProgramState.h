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

// How a computer proves it is on the network before its agent is connected
// (setting PresenceCheck). Arp: its MAC address must answer, so only computers
// on the local link can be reached. RoutedByConnect: on-link addresses still
// need the ARP answer; an address the route table sends through a router counts
// as present, shows NoMacText, and its TCP connect is the proof.
enum class PresenceCheck : std::uint8_t { Arp = 0, RoutedByConnect = 1 };
PresenceCheck PresenceCheckMode();
void setPresenceCheckMode(PresenceCheck mode);
// The setting's integer: 1 is RoutedByConnect, anything else the ARP proof.
PresenceCheck presenceCheckFromSetting(std::int32_t value);

// How many computers a batch run works on at once (setting BatchParallel).
// 1 is one after another; the cap keeps one run's burst of connections and
// ARP requests well inside what a console machine and the kernel's neighbour
// table (128 entries before garbage collection starts) handle comfortably.
constexpr int BatchParallelMax = 64;
int BatchParallel();
void setBatchParallel(int count); // clamped to 1..BatchParallelMax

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

// One set of connection values behind its own lock. The program-wide state
// belongs to the device window's connection; a parallel batch worker keeps a
// store of its own, so nothing it does reaches the program-wide one.
class ConnectionStore {
public:
    ConnectionValues snapshot() const;
    void update(const std::function<void(ConnectionValues&)>& change);
    void reset();
    // The program-wide store (what ConnectionState works on).
    static ConnectionStore& programWide();

private:
    mutable std::mutex m_mutex;
    ConnectionValues m_values;
};

class ConnectionState {
public:
    static ConnectionValues snapshot();
    static void update(const std::function<void(ConnectionValues&)>& change);
    // Back to idle: empty texts, zero numbers, all flags false.
    static void reset();
};

} // namespace zelmora
