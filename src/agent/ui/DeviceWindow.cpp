#include "agent/ui/DeviceWindow.h"

#include "agent/AgentClient.h"
#include "agent/ConnectCaptions.h"
#include "agent/DeviceAudit.h"
#include "agent/ui/CommandNotice.h"
#include "base/AddressText.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "base/UiPost.h"
#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"
#include "widgets/MessageBox.h"
#include "widgets/Skin.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSvgRenderer>
#include <QThread>
#include <QTimer>

#include <exception>
#include <thread>
#include <utility>

namespace zelmora {
namespace {

QPixmap svgPixmap(const QString& name, int size, qreal ratio)
{
    QSvgRenderer renderer(QStringLiteral(":/agent/icons/") + name + QStringLiteral(".svg"));
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QLabel* makePicture(QWidget* parent, const char* objectName, const QString& svg, const QString& accessible,
                    const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setGeometry(geometry);
    label->setPixmap(svgPixmap(svg, geometry.width(), parent->devicePixelRatioF()));
    label->setAccessibleName(accessible);
    label->setAccessibleDescription(QString::fromLatin1(objectName));
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* objectName, const QString& icon, const QRect& geometry)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setGeometry(geometry);
    const int side = scaled(parent, 24);
    button->setIcon(QIcon(svgPixmap(icon, side, parent->devicePixelRatioF())));
    button->setIconSize(QSize(side, side));
    button->setAutoDefault(false);
    return button;
}

QLabel* makeLabel(QWidget* parent, const char* objectName, const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setGeometry(geometry);
    return label;
}

// The worker's view of the window: address operations without writing the
// connection state (the sequence publishes under its generation check) and
// the shared client.
class WindowConnectSteps : public IConnectSteps {
public:
    explicit WindowConnectSteps(TFormConnect& form) : m_form(form) {}
    bool resolve(const QString& name, QString& address) override { return m_form.ResolveHostAddress(name, address); }
    QString lookupMac(const QString& address) override;
    bool provenByConnect(const QString& address) override
    {
        return m_form.addressDiscovery()->LookupPresence(address).provenByConnect;
    }
    bool connect() override { return m_form.IdTCPClient1.ASer_Connect(); }
    QString tlsRefusal() override { return m_form.IdTCPClient1.lastTlsRefusal(); }
    void close() override { m_form.IdTCPClient1.Close_Connect(); }
    void abort() override { m_form.IdTCPClient1.abort(); }

    std::function<QString(const QString&)> macOf;

private:
    TFormConnect& m_form;
};

QString WindowConnectSteps::lookupMac(const QString& address) { return macOf(address); }

} // namespace

TFormConnect::TFormConnect(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormConnect"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    applySkin(this);
    setFixedSize(scaled(this, 625), scaled(this, 312));

    // Until the start-up wiring hands in the system's resolver and MAC lookup,
    // no name resolves and no computer answers.
    m_discovery = std::make_shared<AddressDiscovery>(nullptr, nullptr);
    auto steps = std::make_unique<WindowConnectSteps>(*this);
    steps->macOf = [this](const QString& address) { return discovery()->LookupMacAddress(address); };
    m_steps = std::move(steps);

    buildControls();
    connectHandlers();
    installSessionCallbacks();
    registerCaptions(objectName(), formConnectCaptions());
    FormCreate();
}

TFormConnect::~TFormConnect()
{
    // A connect worker still running uses the client and this window's steps.
    m_sequence.abandon();
    m_sequence.waitIdle(30000);
    IdTCPClient1.onAgentName = nullptr;
    IdTCPClient1.onDeviceStates = nullptr;
}

void TFormConnect::buildControls()
{
    const auto r = [this](int x, int y, int w, int h) {
        return QRect(scaled(this, x), scaled(this, y), scaled(this, w), scaled(this, h));
    };
    BoxData = new QGroupBox(this);
    BoxData->setObjectName(QStringLiteral("BoxData"));
    BoxData->setGeometry(r(8, 2, 360, 76));
    Image9 = makePicture(BoxData, "Image9", QStringLiteral("monitor"), QStringLiteral("Computer"), r(8, 14, 56, 56));
    sLabel1 = makeLabel(BoxData, "sLabel1", r(72, 12, 116, 20));
    sLabel2 = makeLabel(BoxData, "sLabel2", r(72, 32, 116, 20));
    sLabel3 = makeLabel(BoxData, "sLabel3", r(72, 52, 116, 20));
    sL_PC = makeLabel(BoxData, "sL_PC", r(190, 12, 164, 20));
    sL_IP = makeLabel(BoxData, "sL_IP", r(190, 32, 164, 20));
    sL_MAC = makeLabel(BoxData, "sL_MAC", r(190, 52, 164, 20));
    for (QLabel* value : {sL_PC, sL_IP, sL_MAC}) {
        // The name is the agent's text: shown as it is, never read as markup.
        value->setTextFormat(Qt::PlainText);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    sLabel1->setBuddy(sL_PC);
    sLabel2->setBuddy(sL_IP);
    sLabel3->setBuddy(sL_MAC);

    BoxCommand = new QGroupBox(this);
    BoxCommand->setObjectName(QStringLiteral("BoxCommand"));
    BoxCommand->setGeometry(r(8, 80, 360, 226));

    // Four places, two by two in the table's order: a picture pair on one
    // spot, its radio below.
    for (int i = 0; i < kDeviceClassCount; ++i) {
        const DeviceClassInfo& c = kDeviceClasses[i];
        const int x = i % 2 == 0 ? 6 : 182;
        const int y = i / 2 == 0 ? 14 : 102;
        const QRect spot = r(x + 54, y, 64, 64);
        Place& p = m_places[i];
        p.enabled = makePicture(BoxCommand, c.enabledImage, QString::fromLatin1(c.enabledPicture),
                                QString::fromUtf8(c.enabledAccessible), spot);
        p.blocked = makePicture(BoxCommand, c.blockedImage, QString::fromLatin1(c.blockedPicture),
                                QString::fromUtf8(c.blockedAccessible), spot);
        p.enabled->hide();
        p.blocked->hide();
        p.radio = new QRadioButton(BoxCommand);
        p.radio->setObjectName(QString::fromLatin1(c.radioName));
        p.radio->setGeometry(r(x, y + 64, 172, 22));
    }
    const auto place = [this](DeviceClass c) -> const Place& { return m_places[deviceIndex(c)]; };
    RadioCD = place(DeviceClass::CdRom).radio;
    RadioFDD = place(DeviceClass::Fdd).radio;
    RadioFlash = place(DeviceClass::Flash).radio;
    RadioFRead = place(DeviceClass::FlashWrite).radio;
    Image1 = place(DeviceClass::CdRom).enabled;
    Image2 = place(DeviceClass::CdRom).blocked;
    Image3 = place(DeviceClass::Fdd).enabled;
    Image4 = place(DeviceClass::Fdd).blocked;
    Image5 = place(DeviceClass::Flash).enabled;
    Image6 = place(DeviceClass::Flash).blocked;
    Image7 = place(DeviceClass::FlashWrite).enabled;
    Image8 = place(DeviceClass::FlashWrite).blocked;
    m_places[0].radio->setChecked(true);

    spBEnable = makeButton(BoxCommand, "spBEnable", QStringLiteral("btn_enable"), r(22, 188, 140, 32));
    spBDisable = makeButton(BoxCommand, "spBDisable", QStringLiteral("btn_disable"), r(198, 188, 140, 32));

    sGroupBox1 = new QGroupBox(this);
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    sGroupBox1->setGeometry(r(376, 2, 241, 150));
    spBRestart = makeButton(sGroupBox1, "spBRestart", QStringLiteral("btn_restart"), r(20, 16, 200, 36));
    spBTurn = makeButton(sGroupBox1, "spBTurn", QStringLiteral("btn_turnoff"), r(20, 60, 200, 36));
    spBSynhr = makeButton(sGroupBox1, "spBSynhr", QStringLiteral("btn_clock"), r(20, 104, 200, 36));

    spBDisCon = makeButton(this, "spBDisCon", QStringLiteral("btn_disconnect"), r(396, 264, 200, 40));
}

void TFormConnect::connectHandlers()
{
    connect(spBEnable, &QPushButton::clicked, this, guarded([this] { spBEnableClick(); }));
    connect(spBDisable, &QPushButton::clicked, this, guarded([this] { spBDisableClick(); }));
    connect(spBRestart, &QPushButton::clicked, this, guarded([this] { spBRestartClick(); }));
    connect(spBTurn, &QPushButton::clicked, this, guarded([this] { spBTurnClick(); }));
    connect(spBSynhr, &QPushButton::clicked, this, guarded([this] { spBSynhrClick(); }));
    connect(spBDisCon, &QPushButton::clicked, this, guarded([this] { spBDisConClick(); }));
}

// The client's effects may come from any thread (the connect worker, the
// batch runner, the helper of a UI-thread exchange): they are carried out on
// the UI thread, and those of an abandoned connect attempt are dropped.
void TFormConnect::installSessionCallbacks()
{
    IdTCPClient1.onAgentName = [this](const QString& name) {
        const std::uint64_t generation = ConnectSequence::threadGeneration();
        if (generation != 0 && !m_sequence.isCurrent(generation))
            return;
        UiPost::post(this, [this, name, generation] {
            if (generation == 0 || m_sequence.isCurrent(generation))
                IdTCPClient1Connected(name);
        });
    };
    IdTCPClient1.onDeviceStates = [this](const protocol::DeviceStates& states) {
        UiPost::post(this, [this, states] { showDeviceStates(states); });
    };
}

void TFormConnect::FormCreate()
{
    if (isRussian())
        RussianLang_FormCon();
    else
        EnglishLang_FormCon();
}

std::shared_ptr<AddressDiscovery> TFormConnect::discovery() const
{
    std::lock_guard lock(m_discoveryMutex);
    return m_discovery;
}

void TFormConnect::setAddressDiscovery(std::shared_ptr<INameResolver> resolver, std::shared_ptr<IMacLookup> macLookup)
{
    auto fresh = std::make_shared<AddressDiscovery>(std::move(resolver), std::move(macLookup));
    std::lock_guard lock(m_discoveryMutex);
    m_discovery = std::move(fresh);
}

IConnectSteps& TFormConnect::connectSteps() { return *m_steps; }

// ---------------------------------------------------------------- exchanges

bool TFormConnect::runExchange(const std::function<void()>& operation)
{
    if (QThread::currentThread() != thread()) {
        operation();
        return true;
    }
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread helper([&] {
        try {
            operation();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued behind any picture or label change the operation posted.
        UiPost::post(&loop, [&loop] { loop.quit(); });
    });
    m_exchangeRunning = true;
    m_endRequest = EndRequest::None;
    ++m_exchangeGeneration;
    loop.exec();
    helper.join();
    m_exchangeRunning = false;
    const EndRequest end = std::exchange(m_endRequest, EndRequest::None);
    if (end != EndRequest::None) {
        // The user left while the agent had not answered: what the exchange
        // got (most likely the error of the aborted read) is of no interest.
        // The ending runs once the waiting handler has returned.
        QMetaObject::invokeMethod(
            this,
            [this, end] {
                runGuarded([this, end] {
                    if (!isVisible())
                        return;
                    if (end == EndRequest::Disconnect)
                        spBDisConClick();
                    else
                        reject();
                });
            },
            Qt::QueuedConnection);
        return false;
    }
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void TFormConnect::requestEnd(EndRequest kind)
{
    // Only the open window's own wait can be ended by its buttons; the
    // connection sequence's exchanges run while it is hidden.
    if (!m_exchangeRunning || !isVisible())
        return;
    // A close after a Disconnect does not wait any longer.
    if (m_endRequest != EndRequest::None && !(m_endRequest == EndRequest::Disconnect && kind == EndRequest::Close))
        return;
    m_endRequest = kind;
    if (kind == EndRequest::Disconnect) {
        // The agent is told goodbye ("QUIT") on the connection, so the
        // exchange under way may end first, by its reply or its timeout; only
        // one that still runs a read timeout later (a reply that drips) is
        // cut short, and the connection then just closes.
        const quint64 generation = m_exchangeGeneration;
        QTimer::singleShot(AgentClient::kReadTimeoutMs, Qt::PreciseTimer, this, [this, generation] {
            if (m_exchangeRunning && m_exchangeGeneration == generation && m_endRequest == EndRequest::Disconnect)
                IdTCPClient1.abort();
        });
        return;
    }
    // Wakes the helper's read at once; the connection is closed afterwards.
    IdTCPClient1.abort();
}

bool TFormConnect::ASer_Connect()
{
    bool connected = false;
    runExchange([&] { connected = IdTCPClient1.ASer_Connect(); });
    return connected;
}

void TFormConnect::IdTCPClient1Connected(const QString& name)
{
    sL_PC->setText(name);
    setWindowTitle(protocol::windowCaption(name));
}

void TFormConnect::Close_Connect()
{
    runExchange([&] { IdTCPClient1.Close_Connect(); });
}

void TFormConnect::PasTest_Connect(const QString& password)
{
    AgentSession::PasswordResult result;
    runExchange([&] { result = IdTCPClient1.PasTest_Connect(password); });
    switch (result.outcome) {
    case AgentSession::PasswordOutcome::Accepted:
        break;
    case AgentSession::PasswordOutcome::Rejected:
        ShowMessage(MessageTable::text(Msg::WrongPassword), MsgKind::Warning, MsgButtons::Ok);
        break;
    case AgentSession::PasswordOutcome::TransportFailed:
        ShowMessage(result.errorText, MsgKind::Information, MsgButtons::Ok);
        break;
    }
}

void TFormConnect::Device_EnDis()
{
    runExchange([&] { IdTCPClient1.Device_EnDis(); });
}

bool TFormConnect::PasTest_packworks(const QString& password)
{
    bool ok = false;
    runExchange([&] { ok = IdTCPClient1.PasTest_packworks(password); });
    return ok;
}

bool TFormConnect::EnableDev_pack(int code)
{
    bool ok = false;
    runExchange([&] { ok = IdTCPClient1.EnableDev_pack(code); });
    return ok;
}

bool TFormConnect::Timework_pack(QString& reply)
{
    bool ok = false;
    runExchange([&] { ok = IdTCPClient1.Timework_pack(reply); });
    return ok;
}

bool TFormConnect::Restart_Packwork()
{
    bool ok = false;
    runExchange([&] { ok = IdTCPClient1.Restart_Packwork(); });
    return ok;
}

bool TFormConnect::TURNOFF_Packwork()
{
    bool ok = false;
    runExchange([&] { ok = IdTCPClient1.TURNOFF_Packwork(); });
    return ok;
}

bool TFormConnect::CloseConnect_Packwork()
{
    bool ok = false;
    runExchange([&] { ok = IdTCPClient1.CloseConnect_Packwork(); });
    return ok;
}

bool TFormConnect::ResolveHostAddress(const QString& name, QString& address)
{
    return discovery()->ResolveHostAddress(name, address);
}

void TFormConnect::Opr_IP(QString& address, bool& resolved) { discovery()->Opr_IP(address, resolved); }

void TFormConnect::Opr_MAC(QString& mac, bool& found) { discovery()->Opr_MAC(mac, found); }

void TFormConnect::setAddressLabels(const QString& address, const QString& mac)
{
    sL_IP->setText(address);
    sL_MAC->setText(mac);
}

// ---------------------------------------------------------------- pictures

void TFormConnect::showDeviceState(protocol::DeviceClass device, protocol::DeviceState state)
{
    const Place& p = m_places[deviceIndex(device)];
    p.enabled->setVisible(state == protocol::DeviceState::Enabled);
    p.blocked->setVisible(state == protocol::DeviceState::Blocked);
}

void TFormConnect::showDeviceStates(const protocol::DeviceStates& states)
{
    for (const DeviceClassInfo& c : kDeviceClasses)
        showDeviceState(c.id, states[c.id]);
}

protocol::DeviceClass TFormConnect::selectedDevice() const
{
    for (int i = 0; i + 1 < kDeviceClassCount; ++i) {
        if (m_places[i].radio->isChecked())
            return kDeviceClasses[i].id;
    }
    return kDeviceClasses[kDeviceClassCount - 1].id;
}

// ---------------------------------------------------------------- handlers

void TFormConnect::deviceCommand(bool enable)
{
    if (m_exchangeRunning)
        return;
    const protocol::DeviceClass device = selectedDevice();
    QString reply;
    if (!auditedExchange(
            protocol::deviceAuditEntry(device, enable, IdTCPClient1.state().snapshot()),
            [&] { return IdTCPClient1.Exchange(protocol::deviceCommand(device, enable)); }, protocol::isDeviceCommandOk,
            reply))
        return;
    if (protocol::isDeviceCommandOk(reply)) {
        if (deviceClass(device).noticeAfterCommand && m_commandNotice)
            m_commandNotice->exec();
        showDeviceState(device, enable ? protocol::DeviceState::Enabled : protocol::DeviceState::Blocked);
    }
    ShowMessage(reply, MsgKind::Information, MsgButtons::Ok, this);
}

bool TFormConnect::auditedExchange(AuditEntry entry, const std::function<QString()>& exchange,
                                   const std::function<bool(const QString&)>& okReply, QString& reply)
{
    entry.time = QDateTime::currentDateTimeUtc();
    bool answered = false;
    try {
        answered = runExchange([&] { reply = exchange(); });
    } catch (const Error& e) {
        entry.outcome = e.text();
        recordAudit(entry);
        throw;
    }
    // Ended while waiting: the agent may have carried the command out.
    entry.outcome =
        !answered ? extraMessage(ExtraMsg::AuditNoAnswer, false) : (okReply(reply) ? AuditEntry::okText() : reply);
    recordAudit(entry);
    return answered;
}

void TFormConnect::recordAudit(const AuditEntry& entry)
{
    if (!m_audit)
        return;
    const AuditTrail::Recorded recorded = m_audit->record(entry);
    if (!recorded.written)
        ShowMessage(auditTroubleText(recorded), MsgKind::Warning, MsgButtons::Ok, this);
}

void TFormConnect::spBEnableClick() { deviceCommand(true); }
void TFormConnect::spBDisableClick() { deviceCommand(false); }

void TFormConnect::quitCommand(bool restart)
{
    if (m_exchangeRunning)
        return;
    QString reply;
    if (!auditedExchange(
            protocol::auditEntryFor(restart ? AuditAction::Restart : AuditAction::TurnOff,
                                    IdTCPClient1.state().snapshot()),
            [&] { return IdTCPClient1.Exchange(restart ? protocol::kRestart : protocol::kTurnOff); },
            protocol::isRestartAccepted, reply))
        return;
    if (protocol::isRestartAccepted(reply)) {
        runExchange([&] { IdTCPClient1.Disconnect(); });
        done(QDialog::Accepted);
        emit mainWindowRequested();
    }
    ShowMessage(reply, MsgKind::Information, MsgButtons::Ok);
}

void TFormConnect::spBRestartClick() { quitCommand(true); }
void TFormConnect::spBTurnClick() { quitCommand(false); }

void TFormConnect::spBSynhrClick()
{
    if (m_exchangeRunning)
        return;
    QString reply;
    if (!auditedExchange(
            protocol::auditEntryFor(AuditAction::Clock, IdTCPClient1.state().snapshot()),
            [&] { return IdTCPClient1.Synchronize(); }, [](const QString& r) { return r != protocol::kTimeError; },
            reply))
        return;
    // The message box starts a new line at each CR of the reply.
    ShowMessage(reply, MsgKind::Information, MsgButtons::Ok, this);
}

void TFormConnect::spBDisConClick()
{
    if (m_exchangeRunning) {
        requestEnd(EndRequest::Disconnect);
        return;
    }
    Close_Connect();
    ShowMessage(MessageTable::text(Msg::ConnectionClosed), MsgKind::Information, MsgButtons::Ok, this);
    done(QDialog::Accepted);
}

// While an exchange waits the window cannot close at once (the helper still
// holds the client): the wait is ended first, and the window closes as soon
// as the helper has let go.
void TFormConnect::closeEvent(QCloseEvent* event)
{
    if (m_exchangeRunning) {
        event->ignore();
        requestEnd(EndRequest::Close);
        return;
    }
    QDialog::closeEvent(event);
}

void TFormConnect::reject()
{
    if (m_exchangeRunning) {
        requestEnd(EndRequest::Close);
        return;
    }
    QDialog::reject();
}

void TFormConnect::done(int result)
{
    if (isVisible())
        runGuarded([this] { FormClose(); });
    QDialog::done(result);
}

void TFormConnect::FormClose()
{
    sL_PC->clear();
    sL_IP->clear();
    sL_MAC->clear();
    setWindowTitle(QString());
    ConnectionState::update([](ConnectionValues& v) {
        v.CurrentIP.clear();
        v.CurrentName.clear();
        v.CurrentPort = 0;
    });
    // Closed by the window's close command: the connection is still up.
    if (IdTCPClient1.isConnected())
        Close_Connect();
}

// ---------------------------------------------------------------- captions

void TFormConnect::EnglishLang_FormCon() { applyCaptions(this, false); }
void TFormConnect::RussianLang_FormCon() { applyCaptions(this, true); }

} // namespace zelmora
