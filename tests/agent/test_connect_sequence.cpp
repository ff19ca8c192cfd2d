// The connect worker's sequence without threads of Qt or windows: the order of
// its steps, its waits, the outcome codes, and what an abandoned attempt may
// still do (nothing visible) and must still do (close its connection).
#include "agent/ConnectSequence.h"
#include "base/AddressText.h"
#include "base/ProgramState.h"

#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace zelmora;

namespace {

// Records the waits asked for; returns at once unless held.
class RecordingSleeper : public ISleeper {
public:
    bool sleepMs(int ms, const std::atomic<bool>* cancel) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_waits.push_back(ms);
        }
        if (ms == m_holdMs) {
            // Held until the attempt is cancelled (the real sleeper's early return).
            while (!(cancel && cancel->load()))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return false;
        }
        return true;
    }
    std::vector<int> waits()
    {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }
    int m_holdMs = -1;

private:
    std::mutex m_mutex;
    std::vector<int> m_waits;
};

class ScriptedSteps : public IConnectSteps {
public:
    bool resolve(const QString& name, QString& address) override
    {
        log(QStringLiteral("resolve ") + name);
        if (resolvedAddress.isEmpty())
            return false;
        address = resolvedAddress;
        return true;
    }
    QString lookupMac(const QString& address) override
    {
        log(QStringLiteral("mac ") + address);
        return mac;
    }
    bool connect() override
    {
        seenGeneration = ConnectSequence::threadGeneration();
        log(QStringLiteral("connect ") + ConnectionState::snapshot().CurrentIP);
        if (blockConnect) {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [&] { return m_aborted; });
            return false;
        }
        return connectOk;
    }
    void close() override { log(QStringLiteral("close")); }
    void abort() override
    {
        log(QStringLiteral("abort"));
        std::lock_guard lock(m_mutex);
        m_aborted = true;
        m_cv.notify_all();
    }
    QStringList calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    QString resolvedAddress;
    QString mac = QStringLiteral("02.77.0A.00.00.02");
    bool connectOk = true;
    bool blockConnect = false;
    std::atomic<std::uint64_t> seenGeneration{0};

private:
    void log(const QString& call)
    {
        std::lock_guard lock(m_mutex);
        m_calls << call;
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_aborted = false;
    QStringList m_calls;
};

void startAttempt(const QString& ip, const QString& name)
{
    ConnectionState::reset();
    ConnectionState::update([&](ConnectionValues& v) {
        v.CurrentIP = ip;
        v.CurrentName = name;
        v.CurrentPort = 2046;
        v.ConnectPending = true;
    });
}

} // namespace

class TestConnectSequence : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void cancelDuringFinalWaitClosesAndHidesEverything();
    void cancelDuringConnectAbortsItAndNextAttemptWorks();
    void cancelAfterHandOverGivesTheOutcomeToTheCaller();
    void staleGreetingFlagIsResetBeforeConnecting();
};

void TestConnectSequence::outcomes_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("resolves");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<bool>("connectOk");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("finalIp");
    QTest::addColumn<QStringList>("calls");

    const QString mac = QStringLiteral("02.77.0A.00.00.02");
    QTest::newRow("address given, agent answers")
        << "10.77.0.2"
        << "" << mac << true << 3 << "10.77.0.2" << QStringList{"mac 10.77.0.2", "connect 10.77.0.2"};
    QTest::newRow("address given, port closed")
        << "10.77.0.2"
        << "" << mac << false << 2 << "10.77.0.2" << QStringList{"mac 10.77.0.2", "connect 10.77.0.2"};
    QTest::newRow("address given, no MAC answer")
        << "10.77.0.99"
        << "" << NoMacText << true << 1 << "10.77.0.99" << QStringList{"mac 10.77.0.99"};
    QTest::newRow("name resolves") << ""
                                   << "10.77.0.2" << mac << true << 3 << "10.77.0.2"
                                   << QStringList{"resolve pc-b", "mac 10.77.0.2", "connect 10.77.0.2"};
    QTest::newRow("name does not resolve: no MAC asked") << ""
                                                         << "" << mac << true << 1 << "" << QStringList{"resolve pc-b"};
}

void TestConnectSequence::outcomes()
{
    QFETCH(QString, ip);
    QFETCH(QString, resolves);
    QFETCH(QString, mac);
    QFETCH(bool, connectOk);
    QFETCH(int, result);
    QFETCH(QString, finalIp);
    QFETCH(QStringList, calls);

    startAttempt(ip, QStringLiteral("pc-b"));
    ConnectSequence sequence;
    ScriptedSteps steps;
    steps.resolvedAddress = resolves;
    steps.mac = mac;
    steps.connectOk = connectOk;
    RecordingSleeper sleeper;
    int finishedResult = -1;
    QString finishedMac;
    const auto attempt = sequence.begin();
    sequence.runWorker(attempt, steps, sleeper, [&](std::uint64_t gen, const ConnectOutcome& o) {
        QCOMPARE(gen, attempt.generation);
        finishedResult = o.result;
        finishedMac = o.mac;
    });

    QCOMPARE(steps.calls(), calls);
    QCOMPARE(sleeper.waits(), (std::vector<int>{100, 2000}));
    QCOMPARE(finishedResult, result);
    QCOMPARE(finishedMac, mac == NoMacText || finalIp.isEmpty() ? NoMacText : mac);
    const ConnectionValues state = ConnectionState::snapshot();
    QCOMPARE(state.ConnectResult, result);
    QCOMPARE(state.ConnectPending, false);
    QCOMPARE(state.CurrentIP, finalIp);
    const auto handed = sequence.abandon();
    QVERIFY(handed.has_value());
    QCOMPARE(handed->result, result);
}

void TestConnectSequence::cancelDuringFinalWaitClosesAndHidesEverything()
{
    startAttempt(QStringLiteral("10.77.0.2"), QString());
    ConnectSequence sequence;
    ScriptedSteps steps;
    RecordingSleeper sleeper;
    sleeper.m_holdMs = 2000;
    std::atomic<bool> finished{false};
    const auto attempt = sequence.begin();
    std::thread worker([&] {
        sequence.runWorker(attempt, steps, sleeper, [&](std::uint64_t, const ConnectOutcome&) { finished = true; });
    });
    QTRY_VERIFY(sleeper.waits().size() == 2);
    QVERIFY(!sequence.abandon().has_value());
    worker.join();

    QVERIFY(!finished);
    QCOMPARE(steps.calls(), (QStringList{"mac 10.77.0.2", "connect 10.77.0.2", "close"}));
    // The worker's result never reached the state.
    const ConnectionValues state = ConnectionState::snapshot();
    QCOMPARE(state.ConnectResult, 0);
    QCOMPARE(state.ConnectPending, true);
    QCOMPARE(sequence.runningWorkers(), 0);
}

void TestConnectSequence::cancelDuringConnectAbortsItAndNextAttemptWorks()
{
    startAttempt(QStringLiteral("10.77.0.2"), QString());
    ConnectSequence sequence;
    ScriptedSteps hanging;
    hanging.blockConnect = true;
    RecordingSleeper sleeper;
    const auto first = sequence.begin();
    std::thread worker([&] { sequence.runWorker(first, hanging, sleeper, {}); });
    QTRY_VERIFY(hanging.calls().contains(QStringLiteral("connect 10.77.0.2")));
    QCOMPARE(hanging.seenGeneration.load(), first.generation);
    sequence.abandon();
    worker.join();
    QCOMPARE(hanging.calls(), (QStringList{"mac 10.77.0.2", "connect 10.77.0.2", "abort", "close"}));
    QVERIFY(!sequence.isCurrent(first.generation));

    // The next attempt gets the client at once and runs to its end.
    startAttempt(QStringLiteral("10.77.0.2"), QString());
    ScriptedSteps fine;
    RecordingSleeper sleeper2;
    int result = 0;
    const auto second = sequence.begin();
    sequence.runWorker(second, fine, sleeper2, [&](std::uint64_t, const ConnectOutcome& o) { result = o.result; });
    QCOMPARE(result, 3);
    QCOMPARE(ConnectionState::snapshot().ConnectResult, 3);
}

void TestConnectSequence::cancelAfterHandOverGivesTheOutcomeToTheCaller()
{
    startAttempt(QStringLiteral("10.77.0.2"), QString());
    ConnectSequence sequence;
    ScriptedSteps steps;
    RecordingSleeper sleeper;
    const auto attempt = sequence.begin();
    sequence.runWorker(attempt, steps, sleeper, {});
    const auto handed = sequence.abandon();
    QVERIFY(handed.has_value());
    QCOMPARE(handed->result, 3);
    // The worker did not close: the connection is the caller's to close.
    QVERIFY(!steps.calls().contains(QStringLiteral("close")));
    // A second abandon has nothing more to hand over.
    QVERIFY(!sequence.abandon().has_value());
}

void TestConnectSequence::staleGreetingFlagIsResetBeforeConnecting()
{
    startAttempt(QStringLiteral("10.77.0.2"), QString());
    ConnectionState::update([](ConnectionValues& v) { v.PasswordRequired = true; });
    ConnectSequence sequence;
    ScriptedSteps steps; // its connect runs no greeting, like a silent agent
    RecordingSleeper sleeper;
    sequence.runWorker(sequence.begin(), steps, sleeper, {});
    QCOMPARE(ConnectionState::snapshot().PasswordRequired, false);
}

QTEST_GUILESS_MAIN(TestConnectSequence)
#include "test_connect_sequence.moc"
