// Parallel batch runs against scripted agents: the log is the one-at-a-time
// log byte for byte, each computer keeps its own calls and pauses, the workers
// really overlap, their connection values never reach the program-wide ones,
// a stop request ends the run after the computers under way, and a finish
// request closes them properly with the closing banner.
#include "FakePackAgent.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/PackRun.h"
#include "batch/RunSettings.h"
#include "platform/SettingsStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace zelmora;
using namespace zelmora::test;

namespace {

// Calls and pauses of every computer, by address, across all workers.
struct Journal {
    std::mutex mutex;
    std::map<QString, QStringList> calls;
    std::map<QString, QList<int>> pauses;
};

// A worker's agent: the shared script, its own connection values, and every
// call written to the journal under the computer it was made for.
class WorkerAgent : public FakePackAgent {
public:
    WorkerAgent(const FakePackAgent& script, Journal& journal) : m_journal(journal)
    {
        names = script.names;
        computers = script.computers;
        store = &m_own;
        onCall = [this](const QString& call) {
            const QString ip = state().snapshot().CurrentIP;
            {
                // A name is resolved before the computer has an address.
                std::lock_guard lock(m_journal.mutex);
                m_journal.calls[ip.isEmpty() ? call : ip] << call;
            }
            if (hook)
                hook(ip, call);
        };
    }
    std::function<void(const QString& ip, const QString& call)> hook;

private:
    Journal& m_journal;
    ConnectionStore m_own;
};

// Writes each pause down under the computer of the worker that asked for it.
class JournalSleeper : public ISleeper {
public:
    explicit JournalSleeper(Journal& journal) : m_journal(journal) {}
    bool sleepMs(int ms, const std::atomic<bool>* cancel = nullptr) override
    {
        const QString ip = s_current ? s_current->state().snapshot().CurrentIP : QStringLiteral("run");
        std::lock_guard lock(m_journal.mutex);
        m_journal.pauses[ip] << ms;
        return !(cancel && cancel->load());
    }
    static thread_local IPackAgent* s_current;

private:
    Journal& m_journal;
};
thread_local IPackAgent* JournalSleeper::s_current = nullptr;

PackOptions everyOption()
{
    PackOptions o;
    o.device(DeviceClass::CdRom) = o.device(DeviceClass::Flash) = o.device(DeviceClass::FlashWrite) =
        o.computer = {true, true};
    o.device(DeviceClass::Fdd) = {true, false};
    o.syncTime = true;
    return o;
}

PackRow byAddress(const QString& address, const QString& pw = {})
{
    return PackRow{true, address, QStringLiteral("list-name"), QStringLiteral("2046"), pw};
}

// Twelve computers with every kind of ending, and two unticked rows.
FakePackAgent mixedScript(QList<PackRow>& rows)
{
    FakePackAgent s;
    s.names["by-name"] = "10.0.0.20";
    for (int i = 1; i <= 9; ++i) {
        FakeComputer pc;
        pc.agentName = QStringLiteral("PC-%1").arg(i);
        pc.mac = QStringLiteral("02.00.00.00.00.%1").arg(i, 2, 10, QLatin1Char('0'));
        s.computers[QStringLiteral("10.0.0.%1").arg(i)] = pc;
    }
    s.computers["10.0.0.2"].connects = false;
    s.computers["10.0.0.3"].passwordRequired = true;
    s.computers["10.0.0.3"].password = "secret";
    s.computers["10.0.0.4"].passwordRequired = true;
    s.computers["10.0.0.4"].password = "other";
    s.computers["10.0.0.5"].refusedCodes = {0, 5};
    s.computers["10.0.0.6"].restartConfirms = false;
    s.computers["10.0.0.7"].throwingCodes = {2};
    s.computers["10.0.0.8"].timeReply = "Command Time - Error !";
    s.computers["10.0.0.9"].routed = true;
    s.computers["10.0.0.20"] = FakeComputer{};
    rows = {byAddress("10.0.0.1"),
            byAddress("10.0.0.2"),
            byAddress("10.0.0.3", "secret"),
            byAddress("10.0.0.4", "wrong"),
            PackRow{false, "10.0.0.1", "", "2046", ""},
            byAddress("10.0.0.5"),
            byAddress("10.0.0.6"),
            PackRow{true, "", "by-name", "2046", ""},
            PackRow{true, "", "unknown", "2046", ""},
            byAddress("10.0.0.99"),
            byAddress("10.0.0.7"),
            byAddress("10.0.0.8"),
            PackRow{false, "10.0.0.2", "", "2046", ""},
            byAddress("10.0.0.9")};
    return s;
}

struct Outcome {
    QStringList log;
    PackRunResult result;
    Journal journal;
};

// One run over the script: one at a time through a single agent when
// parallel is 1, else through one WorkerAgent per worker.
void runOver(const FakePackAgent& script, const PackInput& input, int parallel, Outcome& out,
             std::function<void(WorkerAgent&)> prepare = {})
{
    JournalSleeper sleeper(out.journal);
    WorkerAgent single(script, out.journal);
    if (prepare)
        prepare(single);
    JournalSleeper::s_current = &single;
    PackRun run(single, sleeper, [&out](const LogLine& line) { out.log << line.text(); });
    if (parallel > 1) {
        run.setParallel(parallel, [&]() -> std::unique_ptr<IPackAgent> {
            auto agent = std::make_unique<WorkerAgent>(script, out.journal);
            if (prepare)
                prepare(*agent);
            // Each worker thread names its agent for the sleeper on its first call.
            WorkerAgent* raw = agent.get();
            auto previous = raw->onCall;
            raw->onCall = [raw, previous](const QString& call) {
                JournalSleeper::s_current = raw;
                previous(call);
            };
            return agent;
        });
    }
    out.result = run.run(input);
    JournalSleeper::s_current = nullptr;
}

} // namespace

class TestPackParallel : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        MessageTable::fill(MessageLanguage::English);
        ConnectionState::reset();
    }

    void logCallsAndPausesAsOneAtATime_data()
    {
        QTest::addColumn<int>("parallel");
        for (int n : {2, 3, 5, 12, 64})
            QTest::newRow(qPrintable(QStringLiteral("%1 at once").arg(n))) << n;
    }
    void logCallsAndPausesAsOneAtATime()
    {
        QFETCH(int, parallel);
        QList<PackRow> rows;
        const FakePackAgent script = mixedScript(rows);
        const PackInput input{rows, everyOption()};
        Outcome one;
        runOver(script, input, 1, one);
        // The program-wide values are the device window's: a parallel run
        // leaves them exactly as they were.
        ConnectionState::update([](ConnectionValues& v) {
            v.CurrentIP = "10.1.1.1";
            v.CurrentPort = 7;
            v.AgentComputerName = "DEVICE-WINDOW";
        });
        Outcome many;
        runOver(script, input, parallel, many);

        QCOMPARE(one.journal.calls.size(), 13u); // 10 addresses, the resolved one and the two resolutions
        QCOMPARE(many.log, one.log);
        QCOMPARE(many.journal.calls, one.journal.calls);
        QCOMPARE(many.journal.pauses, one.journal.pauses);
        const ConnectionValues after = ConnectionState::snapshot();
        QCOMPARE(after.CurrentIP, QStringLiteral("10.1.1.1"));
        QCOMPARE(after.CurrentPort, 7);
        QCOMPARE(after.AgentComputerName, QStringLiteral("DEVICE-WINDOW"));

        QCOMPARE(many.result.computers.size(), 12);
        for (qsizetype i = 0; i < many.result.computers.size(); ++i) {
            const auto& a = one.result.computers[i];
            const auto& b = many.result.computers[i];
            QCOMPARE(b.row, a.row);
            QCOMPARE(b.lines, a.lines);
            QCOMPARE(b.steps, a.steps);
            QCOMPARE(b.outcome, a.outcome);
            QCOMPARE(b.mac, a.mac);
        }
        QVERIFY(!many.result.allOk());
    }

    void resultOfEachComputer()
    {
        QList<PackRow> rows;
        const FakePackAgent script = mixedScript(rows);
        PackOptions o;
        o.device(DeviceClass::CdRom) = {true, true};
        Outcome out;
        runOver(script, {rows, o}, 4, out);
        using O = PackComputerResult::Outcome;
        QList<O> outcomes;
        for (const auto& pc : out.result.computers)
            outcomes << pc.outcome;
        // 1 ok, 2 refused, 3 ok, 4 wrong password, 5 CD-ROM refused, 6 ok,
        // by-name ok, unknown, absent, 7 ok, 8 ok, 9 (routed) ok.
        QCOMPARE(outcomes, (QList<O>{O::Ok, O::Failed, O::Ok, O::Failed, O::Failed, O::Ok, O::Ok, O::Failed, O::Failed,
                                     O::Ok, O::Ok, O::Ok}));
        const PackComputerResult& first = out.result.computers[0];
        QCOMPARE(first.name, QStringLiteral("PC-1"));
        QCOMPARE(first.address, QStringLiteral("10.0.0.1"));
        QCOMPARE(first.mac, QStringLiteral("02.00.00.00.00.01"));
        QCOMPARE(first.steps,
                 (QList<PackStepResult>{
                     {"presence", true, {}, false}, {"connect", true, {}, false}, {"CD-ROM Enable", true, {}, false}}));
        QCOMPARE(out.result.computers[7].steps,
                 (QList<PackStepResult>{{"resolve", false, "the name \"unknown\" has no IPv4 address", true}}));
        QCOMPARE(out.result.computers[11].mac, QStringLiteral("00.00.00.00.00.00"));

        QList<PackRow> good = {byAddress("10.0.0.1"), byAddress("10.0.0.6")};
        Outcome fine;
        runOver(script, {good, o}, 2, fine);
        QVERIFY(fine.result.allOk());
    }

    void workersReallyOverlap()
    {
        // Four computers must be in their connect at the same moment: each
        // connect waits until all four have arrived (or gives up after 10 s).
        FakePackAgent script;
        QList<PackRow> rows;
        for (int i = 1; i <= 8; ++i) {
            script.computers[QStringLiteral("10.0.1.%1").arg(i)] = FakeComputer{};
            rows << byAddress(QStringLiteral("10.0.1.%1").arg(i));
        }
        std::mutex m;
        std::condition_variable cv;
        int arrived = 0;
        bool allMet = true;
        Outcome out;
        runOver(script, {rows, {}}, 4, out, [&](WorkerAgent& agent) {
            agent.hook = [&](const QString& ip, const QString& call) {
                if (!call.startsWith("connect") || ip.section('.', 3).toInt() > 4)
                    return;
                std::unique_lock lock(m);
                ++arrived;
                cv.notify_all();
                if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return arrived >= 4; }))
                    allMet = false;
            };
        });
        QVERIFY(allMet);
        QCOMPARE(arrived, 4);
        QCOMPARE(out.log.filter("finish. Close connect.").size(), 8);
    }

    void laterBlockWaitsForTheOnesBefore()
    {
        // The second computer finishes while the first is still connecting:
        // none of its lines may be passed on before the first block is done.
        FakePackAgent script;
        script.computers["10.0.2.1"] = FakeComputer{};
        script.computers["10.0.2.2"] = FakeComputer{};
        const QList<PackRow> rows = {byAddress("10.0.2.1"), byAddress("10.0.2.2")};
        std::mutex m;
        std::condition_variable cv;
        bool secondDone = false;
        Journal journal;
        JournalSleeper sleeper(journal);
        FakePackAgent unused;
        QStringList log;
        std::mutex logMutex;
        QStringList shownWhenSecondDone;
        PackRun run(unused, sleeper, [&](const LogLine& said) {
            const QString line = said.text();
            std::lock_guard lock(logMutex);
            log << line;
        });
        run.setParallel(2, [&]() -> std::unique_ptr<IPackAgent> {
            auto agent = std::make_unique<WorkerAgent>(script, journal);
            agent->hook = [&](const QString& ip, const QString& call) {
                if (ip == "10.0.2.1" && call.startsWith("connect")) {
                    std::unique_lock lock(m);
                    cv.wait_for(lock, std::chrono::seconds(10), [&] { return secondDone; });
                } else if (ip == "10.0.2.2" && call == "quit") {
                    // The first block's hyphen line is shown while it runs; then
                    // give the passing-on thread time to (wrongly) show more.
                    for (int i = 0; i < 1000; ++i) {
                        {
                            std::lock_guard lock(logMutex);
                            if (log.size() >= 4)
                                break;
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    {
                        std::lock_guard lock(logMutex);
                        shownWhenSecondDone = log;
                    }
                    std::lock_guard lock(m);
                    secondDone = true;
                    cv.notify_all();
                }
            };
            return agent;
        });
        run.run({rows, {}});
        QVERIFY(secondDone);
        for (const QString& line : shownWhenSecondDone)
            QVERIFY2(!line.contains("10.0.2.2"), qPrintable(line));
        // The first block's hyphen line was already shown while it ran.
        QCOMPARE(shownWhenSecondDone.size(), 4);
        QCOMPARE(log.filter("10.0.2.").size(), 4);
        QVERIFY(log.indexOf("PC - PC-1 - 10.0.2.1 - finish. Close connect.") <
                log.indexOf("Ok: PC-1 - 10.0.2.2 - connect - Ok"));
    }

    void stopRequestEndsAfterTheComputersUnderWay()
    {
        FakePackAgent script;
        QList<PackRow> rows;
        for (int i = 1; i <= 10; ++i) {
            script.computers[QStringLiteral("10.0.3.%1").arg(i)] = FakeComputer{};
            rows << byAddress(QStringLiteral("10.0.3.%1").arg(i));
        }
        Journal journal;
        JournalSleeper sleeper(journal);
        FakePackAgent unused;
        QStringList log;
        PackRun run(unused, sleeper, [&](const LogLine& line) { log << line.text(); });
        run.setParallel(3, [&]() -> std::unique_ptr<IPackAgent> {
            auto agent = std::make_unique<WorkerAgent>(script, journal);
            agent->hook = [&run](const QString& ip, const QString& call) {
                if (ip == "10.0.3.4" && call.startsWith("connect"))
                    run.requestStop();
                // Later computers wait for the stop, so at most two of them
                // are under way when it comes.
                if (ip.section('.', 3).toInt() >= 5 && call.startsWith("mac")) {
                    for (int i = 0; i < 2000 && !run.stopRequested(); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            };
            return agent;
        });
        const PackRunResult& result = run.run({rows, {}});
        QVERIFY(result.stopped);
        QVERIFY(!result.allOk());
        // Computers 1 to 4 at most were started (three workers, the stop came
        // at the fourth); those started finished their steps, and the rest
        // were never touched.
        int finished = 0;
        for (const auto& pc : result.computers) {
            if (pc.outcome == PackComputerResult::Outcome::NotRun) {
                QVERIFY(pc.lines.isEmpty());
            } else {
                ++finished;
                QVERIFY(pc.lines.last().text().endsWith("finish. Close connect."));
            }
        }
        QVERIFY2(finished >= 4 && finished <= 6, qPrintable(QString::number(finished)));
        QVERIFY(!journal.calls.count("10.0.3.10"));
        QVERIFY(!log.contains(QStringLiteral("************  FINISH !!!  ***********")));
        QCOMPARE(log.filter("finish. Close connect.").size(), finished);
    }

    // Both settings are optional: absent or unreadable values keep the
    // defaults, a count beyond the cap is held at it.
    void runSettings_data()
    {
        QTest::addColumn<QString>("presence"); // "" absent, else the stored text
        QTest::addColumn<QString>("parallel");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("count");
        QTest::newRow("absent") << ""
                                << "" << int(PresenceCheck::Arp) << 1;
        QTest::newRow("routed, 32") << "1"
                                    << "32" << int(PresenceCheck::RoutedByConnect) << 32;
        QTest::newRow("unknown mode, zero") << "7"
                                            << "0" << int(PresenceCheck::Arp) << 1;
        QTest::newRow("text values") << "tcp"
                                     << "many" << int(PresenceCheck::Arp) << 1;
        QTest::newRow("beyond the cap") << "0"
                                        << "1000" << int(PresenceCheck::Arp) << BatchParallelMax;
    }
    void runSettings()
    {
        QFETCH(QString, presence);
        QFETCH(QString, parallel);
        QFETCH(int, mode);
        QFETCH(int, count);
        QTemporaryDir dir;
        {
            QFile f(dir.filePath("user.conf"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray text = "[General]\n";
            if (!presence.isEmpty())
                text += "PresenceCheck=" + presence.toUtf8() + "\n";
            if (!parallel.isEmpty())
                text += "BatchParallel=" + parallel.toUtf8() + "\n";
            f.write(text);
        }
        FileSettingsStore store(dir.filePath("user.conf"), dir.filePath("system.conf"));
        setPresenceCheckMode(PresenceCheck::RoutedByConnect);
        setBatchParallel(5);
        readRunSettings(store);
        QCOMPARE(int(PresenceCheckMode()), mode);
        QCOMPARE(BatchParallel(), count);
        setPresenceCheckMode(PresenceCheck::Arp);
        setBatchParallel(1);
    }

    // Each computer is told once as it ends, with a count that goes up by
    // one and the run's total; one at a time right after its block's lines.
    void eachComputerToldAsItEnds_data()
    {
        QTest::addColumn<int>("parallel");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("4 at once") << 4;
    }
    void eachComputerToldAsItEnds()
    {
        QFETCH(int, parallel);
        QList<PackRow> rows;
        const FakePackAgent script = mixedScript(rows);
        struct Told {
            int row, done, total;
            PackComputerResult::Outcome outcome;
            qsizetype logSize;
        };
        QList<Told> told;
        Outcome out;
        JournalSleeper sleeper(out.journal);
        WorkerAgent single(script, out.journal);
        PackRun run(single, sleeper, [&out](const LogLine& line) { out.log << line.text(); });
        run.setComputerDone([&](const PackComputerResult& pc, int done, int total) {
            told.append({pc.row, done, total, pc.outcome, out.log.size()});
        });
        if (parallel > 1)
            run.setParallel(parallel, [&]() -> std::unique_ptr<IPackAgent> {
                return std::make_unique<WorkerAgent>(script, out.journal);
            });
        const PackRunResult& result = run.run({rows, {}});

        QCOMPARE(told.size(), 12);
        QList<int> toldRows;
        int ok = 0, failed = 0;
        for (int i = 0; i < told.size(); ++i) {
            QCOMPARE(told[i].done, i + 1);
            QCOMPARE(told[i].total, 12);
            toldRows << told[i].row;
            const auto& pc = *std::find_if(result.computers.begin(), result.computers.end(),
                                           [&](const PackComputerResult& c) { return c.row == told[i].row; });
            QCOMPARE(told[i].outcome, pc.outcome);
            (pc.outcome == PackComputerResult::Outcome::Ok ? ok : failed)++;
        }
        // Without options 1, 3, 5, 6, by-name, 7, 8 and 9 end without an error;
        // 2 (refused), 4 (wrong password), unknown and the absent one with one.
        QCOMPARE(ok, 8);
        QCOMPARE(failed, 4);
        std::sort(toldRows.begin(), toldRows.end());
        QCOMPARE(toldRows, (QList<int>{0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13}));
        if (parallel == 1) {
            // Right after the computer's own block: 3 opening lines and the
            // blocks so far.
            qsizetype lines = 3;
            for (int i = 0; i < told.size(); ++i) {
                lines += result.computers[i].lines.size();
                QCOMPARE(told[i].logSize, lines);
            }
        }
        QVERIFY(!result.stopped);
    }

    // The user's Stop: no computer is started after it, those under way go
    // through every step and pause and are closed, and the closing banner ends
    // the log.
    void finishRequestClosesTheComputersUnderWay_data()
    {
        QTest::addColumn<int>("parallel");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("3 at once") << 3;
    }
    void finishRequestClosesTheComputersUnderWay()
    {
        QFETCH(int, parallel);
        FakePackAgent script;
        QList<PackRow> rows;
        for (int i = 1; i <= 10; ++i) {
            script.computers[QStringLiteral("10.0.5.%1").arg(i)] = FakeComputer{};
            rows << byAddress(QStringLiteral("10.0.5.%1").arg(i));
        }
        PackOptions o;
        o.device(DeviceClass::CdRom) = {true, false};
        o.device(DeviceClass::Fdd) = {true, true};
        Journal journal;
        std::atomic<bool> cutShort{false};
        // Writes each pause down and notes whether it would have been cut short.
        struct Sleeper : JournalSleeper {
            Sleeper(Journal& j, std::atomic<bool>& cut) : JournalSleeper(j), cut(cut) {}
            bool sleepMs(int ms, const std::atomic<bool>* cancel) override
            {
                if (cancel && cancel->load())
                    cut = true;
                return JournalSleeper::sleepMs(ms, cancel);
            }
            std::atomic<bool>& cut;
        } sleeper(journal, cutShort);
        WorkerAgent single(script, journal);
        QStringList log;
        int toldDone = 0;
        PackRun run(single, sleeper, [&](const LogLine& line) { log << line.text(); });
        run.setComputerDone([&](const PackComputerResult&, int done, int) { toldDone = done; });
        auto hook = [&run](const QString& ip, const QString& call) {
            if (ip == "10.0.5.4" && call.startsWith("connect"))
                run.requestFinish();
            // Later computers wait for the request, so at most two of them
            // are under way when it comes.
            if (ip.section('.', 3).toInt() >= 5 && call.startsWith("mac")) {
                for (int i = 0; i < 2000 && !run.finishRequested(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        single.hook = hook;
        JournalSleeper::s_current = &single;
        if (parallel > 1)
            run.setParallel(parallel, [&]() -> std::unique_ptr<IPackAgent> {
                auto agent = std::make_unique<WorkerAgent>(script, journal);
                WorkerAgent* raw = agent.get();
                raw->hook = [raw, hook](const QString& ip, const QString& call) {
                    JournalSleeper::s_current = raw;
                    hook(ip, call);
                };
                return agent;
            });
        const PackRunResult& result = run.run({rows, o});
        JournalSleeper::s_current = nullptr;

        QVERIFY(result.stopped);
        QVERIFY(!cutShort);
        int started = 0;
        for (const auto& pc : result.computers) {
            const QString ip = rows[pc.row].address;
            if (pc.outcome == PackComputerResult::Outcome::NotRun) {
                QVERIFY(pc.lines.isEmpty());
                QVERIFY2(!journal.calls.count(ip), qPrintable(ip));
                continue;
            }
            ++started;
            QCOMPARE(pc.outcome, PackComputerResult::Outcome::Ok);
            QCOMPARE(journal.calls[ip].last(), QStringLiteral("quit"));
            QCOMPARE(journal.pauses[ip], (QList<int>{100, 2000, 3000}));
            QCOMPARE(pc.lines.last().text(), "PC - PC-1 - " + ip + " - finish. Close connect.");
        }
        if (parallel == 1)
            QCOMPARE(started, 4);
        else
            QVERIFY2(started >= 4 && started <= 6, qPrintable(QString::number(started)));
        QVERIFY(!journal.calls.count("10.0.5.10"));
        QCOMPARE(toldDone, started);
        QCOMPARE(log.mid(log.size() - 2),
                 (QStringList{QString(38, '*'), QStringLiteral("************  FINISH !!!  ***********")}));
        QCOMPARE(log.filter("finish. Close connect.").size(), started);
    }

    void noWorkerAgentFallsBackToOneAtATime()
    {
        QList<PackRow> rows;
        const FakePackAgent script = mixedScript(rows);
        Outcome one;
        runOver(script, {rows, {}}, 1, one);
        Journal journal;
        JournalSleeper sleeper(journal);
        WorkerAgent single(script, journal);
        QStringList log;
        PackRun run(single, sleeper, [&](const LogLine& line) { log << line.text(); });
        run.setParallel(8, [] { return std::unique_ptr<IPackAgent>(); });
        run.run({rows, {}});
        QCOMPARE(log, one.log);
    }
};

QTEST_GUILESS_MAIN(TestPackParallel)
#include "test_pack_parallel.moc"
