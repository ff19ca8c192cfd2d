// The fault matrix at the core: every agent operation of AgentSession against
// a simulator that misbehaves in one way, over real TCP on loopback. Nothing
// may crash or throw anything but a transport error where one is allowed, no
// operation may wait longer than the read timeout plus half a second, a reply
// is never taken for the answer to another command, and afterwards the same
// session connects to a healthy agent as if nothing had happened.
//
// The cases run side by side, one thread each; only the connect (which reads
// the program-wide CurrentIP and CurrentPort) takes turns.
#include "FaultCases.h"
#include "SimProcess.h"
#include "agent/AgentSession.h"
#include "base/AnsiCodec.h"
#include "base/Errors.h"
#include "base/ProgramState.h"

#include <QElapsedTimer>
#include <QTest>

#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace zelmora;
using namespace zelmora::faults;
using protocol::DeviceState;
using protocol::DeviceStates;

namespace {

std::mutex g_connectMutex;

const QString kAgentName = QStringLiteral("FAULT-PC");
const QString kOldName = QStringLiteral("OLD-NAME");

QString allBytesText()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        if (b != '\n')
            bytes.append(char(b));
    return ansi::decode(bytes);
}

// What the greeting leaves behind, per fault (absent: the normal greeting).
struct GreetingAfter {
    QString name;
    bool passwordRequired;
};
const std::map<QString, GreetingAfter>& greetingExpectations()
{
    static const std::map<QString, GreetingAfter> table = {
        // No reply: nothing changes (the values set before the connect stay).
        {"silent-greeting", {kOldName, true}},
        {"delay-1200ms", {kOldName, true}},
        {"reset-at-greeting", {kOldName, true}},
        {"no-read", {kOldName, true}},
        // An empty line names nobody and keeps the flag.
        {"empty-greeting", {QString(), true}},
        // One character: the flag from it, no name.
        {"one-char-greeting", {QString(), true}},
    };
    return table;
}

// Agents that answer every command they answer in time, however they treat
// the others (no reply to "Hello" or to one command, a line sent ahead of
// every reply): the operations listed fail, every other one must succeed. A
// reply taken for the wrong command, or one unanswered line spoiling the
// exchanges after it, makes one of them fail (or succeed wrongly).
const std::map<QString, QStringList>& onlyFailures()
{
    static const std::map<QString, QStringList> table = {
        {"none", {}},
        {"delay-900ms", {}},
        {"split-bytes", {}},
        {"one-char-greeting", {}},
        {"silent-greeting", {}}, // the greeting is part of the connect, which still succeeds
        {"line-ahead", {}},
        {"unanswered-once", {"Device_EnDis"}}, // the fourth line
        {"unanswered-stopcd", {"EnableDev_pack(4)", "Exchange(3#StopCD)"}},
    };
    return table;
}

// Operations whose outcome says nothing about the agent's replies: the
// connect, and the closing after an accepted restart or turn-off.
bool judged(const QString& op)
{
    return op != u"ASer_Connect" && op != u"CloseConnect_Packwork" && op != u"Close_Connect";
}

bool succeeded(const QString& outcome)
{
    return outcome == u"accepted" || outcome == u"true" || outcome == u"states" || outcome == u"reply";
}

struct CaseRun {
    FaultCase fault;
    int simPort = 0;
    int healthyPort = 0;
    QStringList failures; // broken rules
    QStringList steps;    // "op ms outcome", for the matrix
    QList<std::pair<QString, QString>> outcomes;
    qint64 maxMs = 0;
    qint64 totalMs = 0;
    qint64 dripMs = -1; // from the dripped reply's command to its error
    bool nextWorks = false;
};

class Runner {
public:
    explicit Runner(CaseRun& run) : m_run(run) {}

    void go()
    {
        QElapsedTimer total;
        total.start();
        roundOne();
        roundTwo();
        nextConnection();
        m_run.totalMs = total.elapsed();
        checkOutcomes();
    }

private:
    using Outcome = QString;

    // Runs one operation, timing it. mayThrow: the operation passes transport
    // errors on; any other escape is a fault.
    template <class F>
    void op(const QString& name, bool mayThrow, F&& f)
    {
        QElapsedTimer t;
        t.start();
        Outcome outcome;
        try {
            outcome = f();
        } catch (const TransportError& e) {
            outcome = QStringLiteral("error \"%1\"").arg(e.text());
            if (!mayThrow)
                fail(name + QStringLiteral(" let a transport error out: ") + e.text());
        } catch (const std::exception& e) {
            outcome = QStringLiteral("threw");
            fail(name + QStringLiteral(" threw ") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            outcome = QStringLiteral("threw");
            fail(name + QStringLiteral(" threw something unknown"));
        }
        const qint64 ms = t.elapsed();
        m_run.maxMs = qMax(m_run.maxMs, ms);
        if (ms > m_run.fault.maxWaitMs)
            fail(QStringLiteral("%1 took %2 ms").arg(name).arg(ms));
        m_run.steps << QStringLiteral("%1 %2ms %3").arg(name).arg(ms).arg(outcome);
        m_run.outcomes.append({name, outcome});
        if (m_run.fault.id == u"drip" && name == u"Device_EnDis") {
            // The first dripped reply: ended by the reply deadline, not by the
            // line-length cap, and the connection with it.
            if (outcome != QStringLiteral("error \"%1\"").arg(AgentClient::kUnfinishedReplyText) ||
                ms < AgentClient::kReplyDeadlineMs - 50 || m_session.isConnected())
                fail(QStringLiteral("the dripped status reply ended after %1 ms with %2").arg(ms).arg(outcome));
            m_run.dripMs = ms;
        }
    }

    void checkOutcomes()
    {
        const auto only = onlyFailures().find(m_run.fault.id);
        if (only == onlyFailures().end())
            return;
        for (const auto& [name, outcome] : m_run.outcomes) {
            if (!judged(name))
                continue;
            const bool expectFailure = only->second.contains(name);
            if (succeeded(outcome) == expectFailure)
                fail(QStringLiteral("%1 gave %2, expected %3")
                         .arg(name, outcome, expectFailure ? QStringLiteral("a failure") : QStringLiteral("success")));
        }
    }

    void fail(const QString& what) { m_run.failures << what; }

    bool connectTo(int port, const QString& before, bool requiredBefore)
    {
        std::lock_guard lock(g_connectMutex);
        ConnectionState::update([&](ConnectionValues& v) {
            v.CurrentIP = QStringLiteral("127.0.0.1");
            v.CurrentPort = port;
            v.AgentComputerName = before;
            v.PasswordRequired = requiredBefore;
        });
        bool connected = false;
        op(QStringLiteral("ASer_Connect"), false, [&] {
            connected = m_session.ASer_Connect();
            return connected ? QStringLiteral("true") : QStringLiteral("false");
        });
        // A deep copy, taken while the connects still take turns: a copy that
        // shares the stored text would be released later on this thread while
        // another thread's connect replaces it, and Qt's uninstrumented
        // reference counting makes ThreadSanitizer see that as a race.
        ConnectionState::update([&](ConnectionValues& v) {
            m_greeted.AgentComputerName = QString(v.AgentComputerName.constData(), v.AgentComputerName.size());
            m_greeted.PasswordRequired = v.PasswordRequired;
        });
        return connected;
    }

    // A reply that arrived must be the answer to the command just sent (or
    // the fault's own replacement text).
    void checkReply(const QString& name, const QString& reply, const std::function<bool(const QString&)>& fits)
    {
        if (m_run.fault.id == u"all-bytes") {
            if (reply != allBytesText())
                fail(name + QStringLiteral(" changed the bytes of the reply"));
            return;
        }
        if (!fits(reply))
            fail(name + QStringLiteral(" took a reply that answers another command: ") + reply.left(40));
    }

    static QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

    void roundOne()
    {
        const QString& id = m_run.fault.id;
        const bool connected = connectTo(m_run.simPort, kOldName, true);
        if (!connected && id != u"no-read")
            fail(QStringLiteral("connect failed although the agent listens"));

        const auto expected = greetingExpectations().find(id);
        const GreetingAfter want =
            expected != greetingExpectations().end() ? expected->second : GreetingAfter{kAgentName, true};
        if (m_greeted.AgentComputerName != want.name || m_greeted.PasswordRequired != want.passwordRequired)
            fail(QStringLiteral("greeting left name \"%1\" and password flag %2")
                     .arg(m_greeted.AgentComputerName)
                     .arg(m_greeted.PasswordRequired));

        op("PasTest_Connect", false, [&] {
            const AgentSession::PasswordResult r = m_session.PasTest_Connect(kPassword);
            using O = AgentSession::PasswordOutcome;
            if (r.outcome == O::Rejected && id != u"case-variant" && id != u"all-bytes")
                fail(QStringLiteral("the right password was refused (a reply out of step)"));
            if (r.outcome == O::Accepted && id == u"case-variant")
                fail(QStringLiteral("\"PASSWORD - OK\" was taken as acceptance"));
            return r.outcome == O::Accepted   ? QStringLiteral("accepted")
                   : r.outcome == O::Rejected ? QStringLiteral("rejected")
                                              : QStringLiteral("error \"%1\"").arg(r.errorText);
        });
        op("PasTest_packworks", false, [&] { return flag(m_session.PasTest_packworks(kPassword)); });
        op("Device_EnDis", true, [&] {
            const DeviceStates s = m_session.Device_EnDis();
            const DeviceStates want = id == u"all-bytes"
                                          ? DeviceStates::inStatusOrder({DeviceState::Blocked, DeviceState::Blocked,
                                                                         DeviceState::Blocked, DeviceState::Blocked})
                                          : DeviceStates::inStatusOrder({DeviceState::Enabled, DeviceState::Blocked,
                                                                         DeviceState::Enabled, DeviceState::Blocked});
            if (!(s == want))
                fail(QStringLiteral("status pictures from a reply that is not the status"));
            return QStringLiteral("states");
        });
        for (int code = 0; code < 8; ++code)
            op(QStringLiteral("EnableDev_pack(%1)").arg(code), true,
               [&] { return flag(m_session.EnableDev_pack(code)); });
        op("Timework_pack", false, [&] {
            QString reply = QStringLiteral("untouched");
            const bool ok = m_session.Timework_pack(reply);
            if (ok)
                checkReply("Timework_pack", reply,
                           [](const QString& r) { return r.startsWith("Command Time - Ok\r"); });
            else if (reply != u"untouched")
                fail(QStringLiteral("Timework_pack failed and still changed the reply"));
            return flag(ok);
        });
        op("Synchronize", true, [&] {
            const QString reply = m_session.Synchronize();
            checkReply("Synchronize", reply, [](const QString& r) { return r.startsWith("Command Time - Ok\r"); });
            return QStringLiteral("reply");
        });
        op("Exchange(3#StopCD)", true, [&] {
            const QString reply = m_session.Exchange(QStringLiteral("3#StopCD"));
            checkReply("Exchange", reply, [](const QString& r) { return protocol::isDeviceCommandOk(r); });
            return QStringLiteral("reply");
        });
        op("Restart_Packwork", false, [&] {
            const bool ok = m_session.Restart_Packwork();
            if (ok && m_session.isConnected())
                fail(QStringLiteral("an accepted restart left the connection open"));
            return flag(ok);
        });
        op("CloseConnect_Packwork", false, [&] { return flag(m_session.CloseConnect_Packwork()); });
        if (m_session.isConnected())
            fail(QStringLiteral("still connected after CloseConnect_Packwork"));
    }

    void roundTwo()
    {
        connectTo(m_run.simPort, kOldName, true);
        op("PasTest_packworks", false, [&] { return flag(m_session.PasTest_packworks(kPassword)); });
        op("TURNOFF_Packwork", false, [&] { return flag(m_session.TURNOFF_Packwork()); });
        op("Close_Connect", false, [&] {
            m_session.Close_Connect();
            return QStringLiteral("done");
        });
        if (m_session.isConnected())
            fail(QStringLiteral("still connected after Close_Connect"));
    }

    void nextConnection()
    {
        if (!connectTo(m_run.healthyPort, kOldName, true) || m_greeted.AgentComputerName != u"HEALTHY" ||
            m_greeted.PasswordRequired) {
            fail(QStringLiteral("the next connection did not greet"));
            return;
        }
        try {
            const DeviceStates s = m_session.Device_EnDis();
            const bool closed = m_session.CloseConnect_Packwork();
            m_run.nextWorks = closed && s == DeviceStates::inStatusOrder({DeviceState::Blocked, DeviceState::Enabled,
                                                                          DeviceState::Blocked, DeviceState::Enabled});
        } catch (const Error& e) {
            fail(QStringLiteral("the next connection failed: ") + e.text());
        }
        if (!m_run.nextWorks)
            fail(QStringLiteral("the next connection did not work"));
    }

    CaseRun& m_run;
    AgentSession m_session;
    struct {
        QString AgentComputerName;
        bool PasswordRequired = false;
    } m_greeted;
};

} // namespace

class TestFaultCore : public QObject {
    Q_OBJECT
private slots:
    void everyOperationUnderEveryFault()
    {
        testing::SimProcess healthy;
        QVERIFY2(healthy.start({"--name", "HEALTHY", "--status", "1010"}), qPrintable(healthy.error()));

        const QList<FaultCase> cases = faultCases();
        std::vector<std::unique_ptr<testing::SimProcess>> sims;
        std::vector<CaseRun> runs(size_t(cases.size()));
        for (qsizetype i = 0; i < cases.size(); ++i) {
            sims.push_back(std::make_unique<testing::SimProcess>());
            const QStringList args =
                QStringList{"--name", kAgentName, "--password", kPassword, "--status", "0101"} + cases[i].args;
            QVERIFY2(sims.back()->start(args), qPrintable(cases[i].id + ": " + sims.back()->error()));
            runs[size_t(i)].fault = cases[i];
            runs[size_t(i)].simPort = sims.back()->port();
            runs[size_t(i)].healthyPort = healthy.port();
        }

        std::vector<std::thread> threads;
        for (CaseRun& run : runs)
            threads.emplace_back([&run] { Runner(run).go(); });
        for (std::thread& t : threads)
            t.join();
        ConnectionState::reset();

        bool allPassed = true;
        for (const CaseRun& run : runs) {
            qInfo("%-22s %s total %lld ms, longest wait %lld ms, next connection %s", qPrintable(run.fault.id),
                  run.failures.isEmpty() ? "pass" : "FAIL", run.totalMs, run.maxMs, run.nextWorks ? "works" : "BROKEN");
            if (run.dripMs >= 0)
                qInfo("    drip: %lld ms from the status request to its error", run.dripMs);
            for (const QString& s : run.steps)
                qInfo("    %s", qPrintable(s));
            for (const QString& f : run.failures) {
                qWarning("    %s: %s", qPrintable(run.fault.id), qPrintable(f));
                allPassed = false;
            }
        }
        QVERIFY2(allPassed, "some fault broke a rule; see the warnings above");
    }
};

QTEST_GUILESS_MAIN(TestFaultCore)
#include "test_fault_core.moc"
