// The run's worker thread: its name and priority, the lines reaching the log
// window in order on the UI thread, one run at a time, and freeing itself.
#include "FakePackAgent.h"
#include "agent/ConnectionOwner.h"
#include "base/Messages.h"
#include "batch/ui/BatchLogWindow.h"
#include "batch/ui/BatchWorker.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <QThread>
#include <algorithm>
#include <cerrno>

#include <mutex>

using namespace zelmora;
using namespace zelmora::test;

namespace {

class LockedSleeper : public ISleeper {
public:
    bool sleepMs(int, const std::atomic<bool>* = nullptr) override { return true; }
};

bool waitGateOpen(int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!ConnectionOwner::isFree()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

} // namespace

class TestPackThread : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MessageTable::fill(MessageLanguage::English); }

    void runsNamedBelowNormalAndLinesArriveInOrder()
    {
        TFormPackCom log;
        auto agent = std::make_shared<FakePackAgent>();
        QList<PackRow> rows;
        for (int i = 1; i <= 40; ++i) {
            const QString ip = QStringLiteral("10.0.0.%1").arg(i);
            agent->computers[ip].agentName = QStringLiteral("PC-%1").arg(i);
            rows.append(PackRow{true, ip, QString(), QStringLiteral("2046"), QString()});
        }
        std::mutex mutex;
        QString threadName;
        QThread::Priority priority = QThread::InheritPriority;
        bool onUiThread = true;
        QThread* ui = QThread::currentThread();
        // Qt's priority alone does nothing under Linux's normal scheduling;
        // the worker is made nicer than the thread that starts it.
        errno = 0;
        const int uiNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        QCOMPARE(errno, 0);
        int workerNice = uiNice;
        agent->onCall = [&](const QString&) {
            std::lock_guard lock(mutex);
            threadName = QThread::currentThread()->objectName();
            priority = QThread::currentThread()->priority();
            workerNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
            onUiThread = QThread::currentThread() == ui;
        };
        bool finished = false;
        QVERIFY(PackThread::startRun({rows, {}}, agent, std::make_shared<LockedSleeper>(), &log,
                                     [&finished](const PackRunResult&) { finished = true; }));
        QCOMPARE(ConnectionOwner::holder(), ConnectionUser::BatchRun);
        // A second run while the first holds the connection is refused.
        QVERIFY(!PackThread::startRun({}, agent, std::make_shared<LockedSleeper>(), &log));

        QVERIFY(waitGateOpen());
        QVERIFY(finished);
        {
            std::lock_guard lock(mutex);
            QCOMPARE(threadName, QStringLiteral("Pack_potok"));
            QCOMPARE(priority, QThread::LowPriority);
            QCOMPARE(workerNice, std::min(uiNice + 5, 19));
            QVERIFY(!onUiThread);
        }
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 5 + 40 * 4);
        for (int i = 1; i <= 40; ++i)
            QCOMPARE(lines.at(3 + (i - 1) * 4 + 1), QStringLiteral("Ok: PC-%1 - 10.0.0.%1 - connect - Ok").arg(i));
        QCOMPARE(lines.last(), QStringLiteral("************  FINISH !!!  ***********"));
    }

    void freesItself()
    {
        TFormPackCom log;
        auto agent = std::make_shared<FakePackAgent>();
        agent->computers["10.0.0.1"] = FakeComputer{};
        QPointer<PackThread> thread = PackThread::startRun({{PackRow{true, "10.0.0.1", "", "2046", ""}}, {}}, agent,
                                                           std::make_shared<LockedSleeper>(), &log);
        QVERIFY(thread);
        QVERIFY(waitGateOpen());
        QVERIFY(thread.isNull());
        QCOMPARE(log.lines().size(), 9);
    }

    void programEndStopsARunStillGoingOn()
    {
        auto agent = std::make_shared<FakePackAgent>();
        QList<PackRow> rows;
        for (int i = 0; i < 500; ++i)
            rows.append(PackRow{true, "10.0.0.1", "", "2046", ""});
        agent->computers["10.0.0.1"] = FakeComputer{};
        std::atomic<int> calls{0};
        agent->onCall = [&calls](const QString&) {
            ++calls;
            QThread::msleep(1);
        };
        auto* log = new TFormPackCom;
        QVERIFY(PackThread::startRun({rows, {}}, agent, std::make_shared<LockedSleeper>(), log));
        QVERIFY(QTest::qWaitFor([&calls] { return calls.load() > 3; }));
        delete log; // waits for the run to give up; its later lines are dropped
        QVERIFY(calls.load() < 500 * 3);
        QVERIFY(waitGateOpen());
    }
};

QTEST_MAIN(TestPackThread)
#include "test_pack_thread.moc"
