// The main window's batch work button and macro command entries.
#include "agent/ConnectionOwner.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "batch/ui/BatchWindow.h"
#include "widgets/MessageBox.h"

namespace zelmora {

void TVantor::sBPackClick()
{
    if (!FormPack)
        throw Error(QStringLiteral("The package work window does not exist"));
    // A Connect attempt waiting for its agent holds the connection: ignored,
    // like a second press on Connect.
    if (ConnectionOwner::holder() == ConnectionUser::Interactive)
        return;
    hide();
    FormPack->pack_readfile();
    // The batch window shows the main window again when it closes.
    FormPack->exec();
}

void TVantor::macroClick(int index)
{
    if (!FormPack)
        throw Error(QStringLiteral("The package work window does not exist"));
    if (ConnectionOwner::holder() == ConnectionUser::Interactive)
        return;
    // Refused before the macro is loaded, so the batch list is left alone.
    if (ConnectionOwner::holder() == ConnectionUser::BatchRun) {
        ShowMessage(extraMessage(ExtraMsg::RunInProgress), MsgKind::Warning, MsgButtons::Ok, this);
        return;
    }
    FormPack->ReadFileMacros(macroName(index));
    Macro_Start();
}

void TVantor::Macro_Start()
{
    FormPack->startRun();
    // The run works on its own copy; the list goes once the log window closes.
    FormPack->clearRows();
}

} // namespace zelmora
