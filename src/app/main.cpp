// The program entry: --help and --version (answered without a window), the
// toolkit's own options, nothing else; returns when the main window closes.
#include "app/AppWindows.h"
#include "audit/AuditTrail.h"
#include "base/CommandLine.h"
#include "platform/ProcessHardening.h"
#include "platform/SystemJournal.h"
#include "platform/UserStateFolder.h"
#include "widgets/ErrorReport.h"

#include <QStyleFactory>
#include <QTimer>

#include <chrono>

int main(int argc, char** argv)
{
    // First: no core file and no tracing by the same user while passwords
    // are in memory (ZELMORA_ALLOW_DEBUG=1 keeps both for debugging).
    zelmora::denyDumpsAndTracing();
    // The command line is read before the application object, which needs a
    // display: --help, --version and a bad option work in a plain terminal.
    zelmora::CommandLine cl(QStringLiteral("zelmora-admin"),
                            QStringLiteral("The administrator's console of the device-blocking service: the list of\n"
                                           "managed computers, their agents' device classes, batch runs over many\n"
                                           "computers, Ping and Tracert. The settings name the data directory."));
    cl.acceptToolkitOptions();
    const QStringList args = zelmora::CommandLine::arguments(argc, argv);
    if (const auto exit = cl.answerHelpOrVersion(args))
        return *exit;
    if (const auto exit = cl.parse(args))
        return *exit;
    if (!cl.parser().positionalArguments().isEmpty())
        return cl.fail(QStringLiteral("unexpected argument '%1': the console takes no file or name")
                           .arg(cl.parser().positionalArguments().first()));

    zelmora::ZelmoraApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Secondary windows and message boxes open while the main window is hidden;
    // the program ends only when the main window itself closes.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!zelmora::applySiteSettings())
        return 1;
    // The audit journal's copy goes to the system journal where one runs.
    zelmora::AuditTrail::programWide().setJournal(zelmora::systemJournal());
    zelmora::AuditTrail::programWide().setSpoolFolder(zelmora::userStateFolder());
    // What an earlier program of this user could not write goes to the
    // journal once the main window's start-up has read the settings that name
    // its folder (a box that start-up shows runs the event loop, so it comes
    // then too), and every minute after, so nothing waits for the next action
    // to be recorded. A short wait for the folder's lock: the windows are not
    // to stall on another console.
    auto retryAudit = [] { zelmora::AuditTrail::programWide().flush(zelmora::AuditTrail::RetryLockWaitMs); };
    QTimer::singleShot(0, zelmora::guarded(retryAudit));
    QTimer auditRetry;
    auditRetry.setInterval(std::chrono::minutes(1));
    QObject::connect(&auditRetry, &QTimer::timeout, zelmora::guarded(retryAudit));
    auditRetry.start();
    zelmora::createAllWindows();
    const int rc = QApplication::exec();
    zelmora::destroyAllWindows();
    return rc;
}
