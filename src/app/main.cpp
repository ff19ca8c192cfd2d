// The program entry: no command line is read; returns when the main window closes.
#include "app/AppWindows.h"
#include "audit/AuditTrail.h"
#include "platform/ProcessHardening.h"
#include "platform/SystemJournal.h"
#include "widgets/ErrorReport.h"

#include <QStyleFactory>

int main(int argc, char** argv)
{
    // First: no core file and no tracing by the same user while passwords
    // are in memory (ZELMORA_ALLOW_DEBUG=1 keeps both for debugging).
    zelmora::denyDumpsAndTracing();
    zelmora::ZelmoraApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Secondary windows and message boxes open while the main window is hidden;
    // the program ends only when the main window itself closes.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!zelmora::applySiteSettings())
        return 1;
    // The audit journal's copy goes to the system journal where one runs.
    zelmora::AuditTrail::programWide().setJournal(zelmora::systemJournal());
    zelmora::createAllWindows();
    const int rc = QApplication::exec();
    zelmora::destroyAllWindows();
    return rc;
}
