#pragma once
// The agent operations of the device window, without the window: connect with
// the greeting, password tests, status, device commands, clock, restart, turn
// off and the two ways of ending a connection. TFormConnect owns one instance
// as IdTCPClient1 and keeps these operation names as its own methods.
//
// Thread rules:
// - Operations run on the calling thread and block it until the reply line
//   comes or the read timeout passes (connect: up to 21 s).
// - One user at a time. An operation called while another is running (another
//   thread, or the same thread re-entering from a nested event loop) is
//   refused, never interleaved: as a TransportError from the operations that
//   pass errors on, as a false/failed result from those that swallow them.
// - The connection state (state(), program-wide by default) is read and written through its
//   own lock; the session holds no other shared state.
// - The callbacks run on the thread that called the operation. A window that
//   installs them must hand the change over to the UI thread itself
//   (UiPost::post); the core never touches a widget.
// - Install the callbacks, clock and locale before the first operation; they
//   are not changed while an operation runs.
// - No message box here: operations report what happened and the window
//   decides what to show.

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>
#include <mutex>

#include "agent/AgentClient.h"
#include "agent/Protocol.h"
#include "base/ProgramState.h"

namespace zelmora {

class AgentSession {
public:
    // The greeting named the agent's computer: the window sets its name label
    // to name and its caption to protocol::windowCaption(name).
    std::function<void(const QString& name)> onAgentName;
    // A status reply arrived: the window shows one picture of each pair (both
    // hidden for DeviceState::Unknown).
    std::function<void(const protocol::DeviceStates&)> onDeviceStates;

    // The console's clock (UTC) and the regional formats of the clock text.
    std::function<QDateTime()> nowUtc = [] { return QDateTime::currentDateTimeUtc(); };
    // The default locale is the system's regional settings (nothing here sets another).
    QLocale locale = QLocale();

    // The pinned TLS key of the computer being connected (empty: none, the
    // plain protocol), asked at every connect. The default reads the data
    // folder's pin file; it throws IoError when the pins cannot be read,
    // and the connect then fails rather than risk plain text.
    std::function<QByteArray(const ConnectionValues&)> tlsPinFor = pinnedKeyFromDataFolder;
    static QByteArray pinnedKeyFromDataFolder(const ConnectionValues& values);

    // Why the last ASer_Connect failed when TLS was the reason (a key that is
    // not the pin, no TLS on a pinned port, an unreadable pin file), in the
    // current language; empty otherwise.
    QString lastTlsRefusal() const;
    // The same, as said: for a log line put into words where it is shown.
    LogLine lastTlsRefusalLine() const;

    // Connects to CurrentIP:CurrentPort of the connection state and runs the
    // greeting inside. True when the TCP connection is up, whatever the
    // greeting gave; false for any failure, including a still-connected client.
    bool ASer_Connect();

    // "QUIT", then disconnect. Transport errors are ignored; afterwards the
    // client is disconnected (unless another user held it: then nothing).
    void Close_Connect();

    enum class PasswordOutcome { Accepted, Rejected, TransportFailed };
    struct PasswordResult {
        PasswordOutcome outcome = PasswordOutcome::TransportFailed;
        QString errorText; // the transport error's text for TransportFailed
    };
    // Interactive password test. Accepted / Rejected set PasswordAccepted;
    // a transport error leaves it unchanged. The connection stays open.
    PasswordResult PasTest_Connect(const QString& password);

    // "4#status": calls onDeviceStates and returns the states. Throws
    // TransportError.
    protocol::DeviceStates Device_EnDis();

    // Batch password test: true only for "Password - Ok"; transport errors
    // give false. The connection stays open.
    bool PasTest_packworks(const QString& password);

    // Device command by batch code 0..7 (see protocol::deviceCommandForCode);
    // true when the reply is "Command - Ok" in any letter case. Throws
    // TransportError. A code outside 0..7 sends nothing and gives false.
    bool EnableDev_pack(int code);

    // Clock exchange. True and reply := the reply line when one was read,
    // whatever it says; false on a transport error (reply left as it was).
    bool Timework_pack(QString& reply);

    // "QUIT_1" / "QUIT_2": true and disconnected when the reply is exactly
    // "Command - Ok"; otherwise false and the connection stays open.
    bool Restart_Packwork();
    bool TURNOFF_Packwork();

    // "QUIT", then disconnect: true; false on a transport error (still
    // disconnected afterwards).
    bool CloseConnect_Packwork();

    // For the device window's buttons, which judge the reply themselves: one
    // line out, the reply line back. Throws TransportError.
    QString Exchange(const QString& line);
    // The clock line ("4#" + clock text) and its reply. Throws TransportError.
    QString Synchronize();
    // Disconnects without sending anything.
    void Disconnect();

    bool isConnected() const { return m_client.isConnected(); }
    // Any thread: makes a running operation fail at once (abandoning an
    // attempt). The connection is closed by the next Close_Connect/Disconnect.
    void abort() { m_client.abort(); }

    AgentClient& client() { return m_client; }

    // The connection values this session connects by and greets into: the
    // program-wide ones unless a parallel batch worker gives it its own.
    // Set before the first operation.
    void useState(ConnectionStore& state) { m_state = &state; }
    ConnectionStore& state() const { return *m_state; }

private:
    void IdTCPClient1Connected(const AgentClient::Lease& lease);
    bool quitExchange(const QString& command);

    void setTlsRefusal(const LogLine& said);

    AgentClient m_client;
    mutable std::mutex m_refusalMutex;
    LogLine m_tlsRefusal;
    ConnectionStore* m_state = &ConnectionStore::programWide();
};

} // namespace zelmora
