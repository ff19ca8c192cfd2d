// The main window's Connect button: the connection sequence for the selected row.
#include "agent/ConnectSequence.h"
#include "agent/ConnectionOwner.h"
#include "agent/ui/ConnectProgress.h"
#include "agent/ui/ConnectWorker.h"
#include "agent/ui/DeviceWindow.h"
#include "agent/ui/PasswordPrompt.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "base/SecureClear.h"
#include "base/UiPost.h"
#include "platform/Clock.h"
#include "widgets/MessageBox.h"

#include <QPointer>
#include <QTableView>

namespace zelmora {
namespace {

// The running connect worker (it frees itself; the pointer then clears).
QPointer<VantorThread> g_connectWorker;

void clearConnectionState()
{
    ConnectionState::update([](ConnectionValues& v) {
        v.CurrentIP.clear();
        v.CurrentName.clear();
        v.CurrentPort = 0;
        v.ConnectPending = false;
        v.PasswordRequired = false;
        v.PasswordCancelled = false;
    });
}

// The port column as a decimal integer; anything else stops the attempt with
// the general error report.
int portFromText(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return port;
}

} // namespace

void TVantor::sbConClick()
{
    // The attempt holds the connection from here until it has ended. A second
    // press meanwhile (the password test, the status request and the closing
    // exchange wait in nested event loops with this window usable) is ignored;
    // a batch run that still holds it after its log window was closed refuses.
    if (ConnectionOwner::holder() == ConnectionUser::Interactive)
        return;
    const ConnectionOwner::Claim claim = ConnectionOwner::tryClaim(ConnectionUser::Interactive);
    ConnectionState::update([](ConnectionValues& v) {
        v.PasswordAccepted = false;
        v.PasswordCancelled = false;
    });
    if (!claim) {
        ShowMessage(extraMessage(ExtraMsg::RunInProgress), MsgKind::Warning, MsgButtons::Ok, this);
        return;
    }
    if (rowCount() == 0) {
        ShowMessage(MessageTable::text(Msg::NoRecords), MsgKind::Information, MsgButtons::Ok, this);
        return;
    }
    const int row = selectedRow();
    if (row < 0) {
        ShowMessage(MessageTable::text(Msg::NotSelected), MsgKind::Information, MsgButtons::Ok, this);
        return;
    }
    // The stored password is read by row: a row that is no longer its record
    // would hand one computer's password to another.
    if (!rowStillShown(row))
        return;
    const int port = portFromText(rowText(row, 2));
    const QString ip = rowText(row, 0);
    const QString name = rowText(row, 1);
    // Read before the state is taken: a list file that fails here goes to the
    // general error report and leaves the connection state idle.
    QString storedPassword = read_pass_file(row);
    const WipeOnExit wipeStoredPassword(storedPassword);
    ConnectionState::update([&](ConnectionValues& v) {
        v.ConnectPending = true;
        v.ConnectResult = ConnectNone;
        v.CurrentIP = ip;
        v.CurrentName = name;
        v.CurrentPort = port;
    });

    TFormConnect* form = FormConnect;
    ConnectSequence& sequence = form->sequence();
    const ConnectSequence::Attempt attempt = sequence.begin();
    FormZastav->prepare();
    g_connectWorker = VantorThread::launch(sequence, attempt, form->connectSteps(), defaultSleeper(),
                                           [form](std::uint64_t generation, const ConnectOutcome& outcome) {
                                               UiPost::post(form, [form, generation, outcome] {
                                                   if (!form->sequence().isCurrent(generation))
                                                       return;
                                                   if (outcome.result != ConnectComputerUnavailable)
                                                       form->setAddressLabels(outcome.address, outcome.mac);
                                                   if (FormZastav)
                                                       FormZastav->finishedByWorker();
                                               });
                                           });
    FormZastav->exec();

    // Ending the attempt's generation here settles a race between Cancel and
    // the worker's finish: either the worker had handed its outcome over, or it
    // never will and closes what it opened itself.
    const bool cancelled = FormZastav->wasCancelled();
    const std::optional<ConnectOutcome> outcome = sequence.abandon();
    const auto giveUp = [this] {
        clearConnectionState();
        sListView1->setFocus();
    };
    if (cancelled || !outcome) {
        if (outcome && outcome->result == ConnectConnected)
            form->Close_Connect();
        giveUp();
        return;
    }
    if (!outcome->tlsRefusal.isEmpty()) {
        ShowMessage(outcome->tlsRefusal, MsgKind::Warning, MsgButtons::Ok, this);
        giveUp();
        return;
    }
    if (outcome->result == ConnectComputerUnavailable) {
        ShowMessage(MessageTable::text(Msg::ComputerUnavailable), MsgKind::Warning, MsgButtons::Ok, this);
        giveUp();
        return;
    }
    if (outcome->result != ConnectConnected) {
        ShowMessage(MessageTable::text(Msg::ServerUnavailable), MsgKind::Warning, MsgButtons::Ok, this);
        giveUp();
        return;
    }

    if (ConnectionState::snapshot().PasswordRequired) {
        if (!storedPassword.isEmpty()) {
            form->PasTest_Connect(storedPassword);
            if (!ConnectionState::snapshot().PasswordAccepted) {
                form->Close_Connect();
                giveUp();
                return;
            }
        } else {
            while (true) {
                FormPas->exec();
                const ConnectionValues state = ConnectionState::snapshot();
                if (state.PasswordCancelled) {
                    form->Close_Connect();
                    giveUp();
                    return;
                }
                if (state.PasswordAccepted)
                    break;
                // Closed by the window's close command: ask again.
            }
        }
    }

    try {
        form->Device_EnDis();
    } catch (...) {
        // A still-open connection would refuse the next Connect.
        form->Close_Connect();
        giveUp();
        throw;
    }

    hide();
    form->exec();
    show();
    giveUp();
}

} // namespace zelmora
