#pragma once
// The device control window. It also owns the one agent connection of the
// console (IdTCPClient1) and the address operations, and keeps the agent
// operations as its methods; each delegates to the core (AgentSession,
// AddressDiscovery). Calls made on the UI thread run the blocking exchange on
// a helper thread and wait in a nested event loop, so every window keeps
// painting. While one exchange is under way the command buttons are ignored,
// so two exchanges never interleave on the connection; Disconnect and the
// window's close command end the wait at once and close the connection.

#include "agent/AddressDiscovery.h"
#include "agent/AgentSession.h"
#include "agent/ConnectSequence.h"
#include "agent/Protocol.h"
#include "audit/AuditTrail.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <mutex>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace zelmora {

class TFormWaitCom;

class TFormConnect : public QDialog {
    Q_OBJECT
public:
    explicit TFormConnect(QWidget* parent = nullptr);
    ~TFormConnect() override;

    // ---- agent operations (the shared client)
    bool ASer_Connect();
    // The window's side of the greeting: name label and caption.
    void IdTCPClient1Connected(const QString& name);
    void Close_Connect();
    // Interactive password test: PasswordAccepted, and the rejection or
    // transport-error box.
    void PasTest_Connect(const QString& password);
    // "4#status" into the pictures. Throws TransportError.
    void Device_EnDis();
    bool PasTest_packworks(const QString& password);
    bool EnableDev_pack(int code);
    bool Timework_pack(QString& reply);
    bool Restart_Packwork();
    bool TURNOFF_Packwork();
    bool CloseConnect_Packwork();

    // ---- address operations
    bool ResolveHostAddress(const QString& name, QString& address);
    void Opr_IP(QString& address, bool& resolved);
    void Opr_MAC(QString& mac, bool& found);
    // The address operations now in use (a batch run keeps its own copy, and
    // the workers of a parallel run share it).
    std::shared_ptr<AddressDiscovery> addressDiscovery() const { return discovery(); }
    // The resolver and MAC lookup to use: the start-up wiring hands in the
    // system's, tests scripted ones. Until then nothing resolves or answers.
    void setAddressDiscovery(std::shared_ptr<INameResolver> resolver, std::shared_ptr<IMacLookup> macLookup);

    // ---- handlers
    void FormCreate();
    void FormClose();
    void spBEnableClick();
    void spBDisableClick();
    void spBRestartClick();
    void spBTurnClick();
    void spBSynhrClick();
    void spBDisConClick();

    void EnglishLang_FormCon();
    void RussianLang_FormCon();

    // ---- pictures
    void showDeviceStates(const protocol::DeviceStates& states);
    void showDeviceState(protocol::DeviceClass device, protocol::DeviceState state);
    // The class whose radio button is selected (CD-ROM, FDD, flash, else read only).
    protocol::DeviceClass selectedDevice() const;

    // ---- the connection sequence's worker uses these
    ConnectSequence& sequence() { return m_sequence; }
    IConnectSteps& connectSteps();
    // Sets the IP and MAC value labels (the worker's result).
    void setAddressLabels(const QString& address, const QString& mac);
    // True while an exchange started from the UI thread waits for its reply.
    bool exchangeRunning() const { return m_exchangeRunning; }

    // The notice shown after a CD-ROM or FDD command, handed in by the
    // start-up wiring.
    void setCommandNotice(TFormWaitCom* notice) { m_commandNotice = notice; }
    // Where the window's device commands, restarts, turn-offs and clock
    // settings are recorded (the program's trail unless a test gives one).
    void setAuditTrail(AuditTrail* trail) { m_audit = trail; }

    // The one agent connection of the console.
    AgentSession IdTCPClient1;

    QGroupBox* BoxData = nullptr;
    QLabel* Image9 = nullptr;
    QLabel* sLabel1 = nullptr;
    QLabel* sLabel2 = nullptr;
    QLabel* sLabel3 = nullptr;
    QLabel* sL_PC = nullptr;
    QLabel* sL_IP = nullptr;
    QLabel* sL_MAC = nullptr;
    QGroupBox* BoxCommand = nullptr;
    QRadioButton* RadioCD = nullptr;
    QRadioButton* RadioFDD = nullptr;
    QRadioButton* RadioFlash = nullptr;
    QRadioButton* RadioFRead = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Image3 = nullptr;
    QLabel* Image4 = nullptr;
    QLabel* Image5 = nullptr;
    QLabel* Image6 = nullptr;
    QLabel* Image7 = nullptr;
    QLabel* Image8 = nullptr;
    QPushButton* spBEnable = nullptr;
    QPushButton* spBDisable = nullptr;
    QGroupBox* sGroupBox1 = nullptr;
    QPushButton* spBRestart = nullptr;
    QPushButton* spBTurn = nullptr;
    QPushButton* spBSynhr = nullptr;
    QPushButton* spBDisCon = nullptr;

signals:
    // Restart or Turn off was accepted and the window closed: the main window
    // comes back.
    void mainWindowRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void done(int result) override;

private:
    void buildControls();
    void connectHandlers();
    void installSessionCallbacks();
    void deviceCommand(bool enable);
    void quitCommand(bool restart);
    // Runs the exchange of one action and records it with its outcome: "ok"
    // when okReply says so, else the reply, or the transport error's text
    // (then passed on). False when the user ended the wait.
    bool auditedExchange(AuditEntry entry, const std::function<QString()>& exchange,
                         const std::function<bool(const QString&)>& okReply, QString& reply);
    // Records the entry, telling the user when the journal cannot be written.
    void recordAudit(const AuditEntry& entry);
    // Runs a blocking operation of the client off the UI thread when called
    // on it, waiting in a nested event loop; rethrows what it threw. False
    // when the user ended the wait (Disconnect, the close command): the
    // caller then stops without a word, and the ending is carried out once
    // the caller has returned.
    bool runExchange(const std::function<void()>& operation);
    enum class EndRequest { None, Disconnect, Close };
    // Disconnect or the close command pressed while an exchange waits.
    void requestEnd(EndRequest kind);

    // The controls of each device class, in the order of kDeviceClasses.
    struct Place {
        QRadioButton* radio = nullptr;
        QLabel* enabled = nullptr;
        QLabel* blocked = nullptr;
    };
    std::array<Place, kDeviceClassCount> m_places{};

    ConnectSequence m_sequence;
    std::unique_ptr<IConnectSteps> m_steps;
    std::shared_ptr<AddressDiscovery> discovery() const;

    mutable std::mutex m_discoveryMutex;
    std::shared_ptr<AddressDiscovery> m_discovery;
    bool m_exchangeRunning = false;
    TFormWaitCom* m_commandNotice = nullptr;
    AuditTrail* m_audit = &AuditTrail::programWide();
    EndRequest m_endRequest = EndRequest::None;
    // Counts exchanges, so a Disconnect's deadline cannot end a later one.
    quint64 m_exchangeGeneration = 0;
};

} // namespace zelmora
