#include "app/AppWindows.h"

// Each window's header joins here when the window exists; keep the order.
#include "agent/ui/CommandNotice.h"
#include "agent/ui/ConnectProgress.h"
#include "agent/ui/DeviceWindow.h"
#include "agent/ui/PasswordPrompt.h"
#include "app/AboutWindow.h"
#include "app/ComputerDialog.h"
#include "app/MainWindow.h"
#include "batch/ui/BatchLogWindow.h"
#include "batch/ui/BatchWindow.h"
#include "batch/ui/MacroPrompt.h"
#include "fleet/ui/FleetWindow.h"
#include "tools/ui/PingWindow.h"
#include "tools/ui/TraceWindow.h"

#include "base/Errors.h"
#include "base/ProgramState.h"
#include "batch/SessionPackAgent.h"
#include "platform/MacLookup.h"
#include "platform/Resolver.h"
#include "records/SiteSettings.h"
#include "widgets/HelpKey.h"
#include "widgets/MessageBox.h"

#include <utility>

namespace zelmora {

TVantor* Vantor = nullptr;
TFormAdd* FormAdd = nullptr;
TFormConnect* FormConnect = nullptr;
TFormZastav* FormZastav = nullptr;
TFormPas* FormPas = nullptr;
TFormPack* FormPack = nullptr;
TFormMacro* FormMacro = nullptr;
TFormPackCom* FormPackCom = nullptr;
TFormAbout* FormAbout = nullptr;
TFormPing* FormPing = nullptr;
TFormTracert* FormTracert = nullptr;
TFormWaitCom* FormWaitCom = nullptr;
TFormFleet* FormFleet = nullptr;

void linkWindows()
{
    const auto showMain = [] {
        if (Vantor)
            Vantor->show();
    };
    if (Vantor) {
        if (FormConnect)
            QObject::connect(FormConnect, &TFormConnect::mainWindowRequested, Vantor, showMain);
        if (FormPack)
            QObject::connect(FormPack, &TFormPack::mainWindowRequested, Vantor, showMain);
        if (FormPing)
            QObject::connect(FormPing, &TFormPing::mainWindowRequested, Vantor, showMain);
        if (FormTracert)
            QObject::connect(FormTracert, &TFormTracert::mainWindowRequested, Vantor, showMain);
        if (FormFleet)
            QObject::connect(FormFleet, &TFormFleet::mainWindowRequested, Vantor, showMain);
        if (FormPack)
            QObject::connect(FormPack, &TFormPack::macroCreated, Vantor,
                             [](const QString& name) { Vantor->addMacroEntry(name); });
    }
    if (FormConnect)
        FormConnect->setCommandNotice(FormWaitCom);
    if (FormPas)
        FormPas->setPasswordTester([](const QString& password) {
            if (!FormConnect)
                return false;
            FormConnect->PasTest_Connect(password);
            return ConnectionState::snapshot().PasswordAccepted;
        });
    if (FormPack) {
        TFormPack::Links pack;
        pack.macroPrompt = FormMacro;
        pack.log = FormPackCom;
        // A run speaks through the device window's one connection and the
        // address operations in use when it starts.
        pack.agent = []() -> std::shared_ptr<IPackAgent> {
            if (!FormConnect)
                return nullptr;
            return std::make_shared<SessionPackAgent>(FormConnect->IdTCPClient1, FormConnect->addressDiscovery());
        };
        // The workers of a parallel run each get a connection and connection
        // values of their own over the same address operations, so the
        // device window's connection and the program-wide values stay as
        // they are.
        pack.workers = []() -> std::unique_ptr<IPackAgent> {
            if (!FormConnect)
                return nullptr;
            return SessionPackAgent::withOwnConnection(FormConnect->addressDiscovery());
        };
        pack.macroMenuFull = [] { return Vantor && Vantor->macroMenuFull(); };
        FormPack->setLinks(std::move(pack));
    }
    if (FormFleet) {
        // A sweep connects the way a parallel batch run does: a connection
        // and connection values of its own for each worker.
        FormFleet->setAgentFactory([]() -> std::unique_ptr<IPackAgent> {
            if (!FormConnect)
                return nullptr;
            return SessionPackAgent::withOwnConnection(FormConnect->addressDiscovery());
        });
        // "Apply to drifted": the drifted computers and the wanted
        // selection's options run as a macro does, with its log window.
        FormFleet->setApplyRun([](const QList<PackRow>& rows, const PackOptions& options) {
            if (!FormPack)
                return;
            FormPack->clearRows();
            for (const PackRow& row : rows)
                FormPack->appendRow(row);
            FormPack->setOptions(options);
            FormPack->startRun();
            FormPack->clearRows();
        });
    }
}

namespace {

// Each window's help page, by its object name.
constexpr std::pair<const char*, const char*> kHelpTopics[] = {
    {"Vantor", "main.html"},         {"FormAdd", "computer.html"},     {"FormConnect", "device.html"},
    {"FormZastav", "connect.html"},  {"FormPas", "connect.html"},      {"FormPack", "batch.html"},
    {"FormMacro", "macro.html"},     {"FormPackCom", "batchlog.html"}, {"FormAbout", "about.html"},
    {"FormPing", "ping.html"},       {"FormTracert", "tracert.html"},  {"FormWaitCom", "device.html"},
    {"FormFleet", "fleet.html"},     {"FormImport", "import.html"},    {"FormScan", "find.html"},
    {"FormJournal", "journal.html"},
};

void bindHelpKeys()
{
    for (QWidget* window :
         std::initializer_list<QWidget*>{Vantor, FormAdd, FormConnect, FormZastav, FormPas, FormPack, FormMacro,
                                         FormPackCom, FormAbout, FormPing, FormTracert, FormWaitCom, FormFleet})
        bindHelpKeyOf(window);
}

} // namespace

void bindHelpKeyOf(QWidget* window)
{
    if (!window)
        return;
    for (const auto& [name, topic] : kHelpTopics) {
        if (window->objectName() == QLatin1String(name)) {
            bindHelpKey(window, QString::fromLatin1(topic));
            return;
        }
    }
}

bool applySiteSettings()
{
    try {
        useSettingsForFiles();
        return true;
    } catch (const SettingsError& e) {
        ShowMessage(e.text(), MsgKind::Error, MsgButtons::Ok);
        return false;
    }
}

void createAllWindows()
{
    Vantor = new TVantor; // shows itself; its FormCreate runs the start-up steps
    FormAdd = new TFormAdd;
    FormConnect = new TFormConnect;
    FormZastav = new TFormZastav;
    FormPas = new TFormPas;
    FormPack = new TFormPack;
    FormMacro = new TFormMacro;
    FormPackCom = new TFormPackCom;
    FormAbout = new TFormAbout;
    FormPing = new TFormPing;
    FormTracert = new TFormTracert;
    FormWaitCom = new TFormWaitCom;
    FormFleet = new TFormFleet;
    linkWindows();
    bindHelpKeys();
    handSystemServices();
}

void handSystemServices()
{
    // The one place that picks the system's resolver and MAC lookup; the
    // windows only use what they are handed.
    if (FormConnect)
        FormConnect->setAddressDiscovery(systemNameResolver(), systemMacLookup());
    if (FormPing)
        FormPing->setNameResolver(systemNameResolver());
    if (FormTracert)
        FormTracert->setNameResolver(systemNameResolver());
}

template <class T>
static void destroyOne(T*& window)
{
    delete window;
    window = nullptr;
}

void destroyAllWindows()
{
    // Reverse order of creation; each line joins with its window.
    destroyOne(FormFleet);
    destroyOne(FormWaitCom);
    destroyOne(FormTracert);
    destroyOne(FormPing);
    destroyOne(FormAbout);
    destroyOne(FormPackCom);
    destroyOne(FormMacro);
    destroyOne(FormPack);
    destroyOne(FormPas);
    destroyOne(FormZastav);
    destroyOne(FormConnect);
    destroyOne(FormAdd);
    destroyOne(Vantor);
}

void applyLanguageToSecondaryWindows(bool russian)
{
    (void)russian;
    if (FormAdd) {
        if (russian)
            FormAdd->RussianLang_FormAdd();
        else
            FormAdd->EnglishLang_FormAdd();
    }
    if (FormConnect) {
        if (russian)
            FormConnect->RussianLang_FormCon();
        else
            FormConnect->EnglishLang_FormCon();
    }
    if (FormMacro) {
        if (russian)
            FormMacro->RussianLang_FormMacro();
        else
            FormMacro->EnglishLang_FormMacro();
    }
    if (FormPack) {
        if (russian)
            FormPack->RussianLang_FormPack();
        else
            FormPack->EnglishLang_FormPack();
    }
    if (FormZastav) {
        if (russian)
            FormZastav->RussianLang_FormZas();
        else
            FormZastav->EnglishLang_FormZas();
    }
    if (FormPackCom) {
        if (russian)
            FormPackCom->RussianLang_FormPackCom();
        else
            FormPackCom->EnglishLang_FormPackCom();
    }
    if (FormPas) {
        if (russian)
            FormPas->RussianLang_FormPass();
        else
            FormPas->EnglishLang_FormPass();
    }
    if (FormPing) {
        if (russian)
            FormPing->RussianLang_FormPing();
        else
            FormPing->EnglishLang_FormPing();
    }
    if (FormTracert) {
        if (russian)
            FormTracert->RussianLang_FormTracert();
        else
            FormTracert->EnglishLang_FormTracert();
    }
    if (FormWaitCom) {
        if (russian)
            FormWaitCom->RussianLang_FormWaitCom();
        else
            FormWaitCom->EnglishLang_FormWaitCom();
    }
    if (FormFleet) {
        if (russian)
            FormFleet->RussianLang_FormFleet();
        else
            FormFleet->EnglishLang_FormFleet();
    }
    // Each line joins with its window, in this order:
    // FormAdd, FormConnect, FormMacro, FormPack, FormZastav, FormPackCom,
    // FormPas, FormPing, FormTracert, FormWaitCom.
}

} // namespace zelmora
