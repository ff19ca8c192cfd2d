// The main window's Tools menu: the ping and trace route windows. The main
// window hides while a tool is open; the tool shows it again when it closes.
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "audit/ui/JournalWindow.h"
#include "fleet/ui/FleetWindow.h"
#include "tools/ui/PingWindow.h"
#include "tools/ui/TraceWindow.h"

namespace zelmora {

void TVantor::Ping1Click()
{
    if (!FormPing)
        return;
    hide();
    FormPing->exec();
}

// The journal is read afresh each time it opens; the main window stays.
void TVantor::Journal1Click()
{
    JournalWindow journal(this);
    bindHelpKeyOf(&journal);
    journal.exec();
}

void TVantor::Fleet1Click()
{
    if (!FormFleet)
        return;
    hide();
    FormFleet->FormShow();
    FormFleet->exec();
}

void TVantor::racert1Click()
{
    if (!FormTracert)
        return;
    hide();
    FormTracert->exec();
}

} // namespace zelmora
