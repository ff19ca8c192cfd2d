// The status sweep's core over agent simulators on loopback: one simulator
// per state (the drip, garbage and endless-line agents among them), what the
// agents received (the sweep's lines only, never a device command or the
// clock), several at once, a stop that leaves no connection open, the
// status reply's judgement, wanted states and drift, and the CSV export byte
// for byte.
#include "SimProcess.h"
#include "agent/AddressDiscovery.h"
#include "batch/PackRun.h"
#include "batch/SessionPackAgent.h"
#include "fleet/FleetCsv.h"
#include "fleet/FleetSweep.h"
#include "fleet/WantedState.h"

#include <QElapsedTimer>
#include <QTest>

#include <mutex>
#include <thread>

using namespace zelmora;
using zelmora::testing::SimProcess;

namespace {

// Only 127.0.0.1 answers the presence test.
struct LoopbackMac : IMacLookup {
    QByteArray hardwareAddress(const QString& address) override
    {
        return address == QLatin1String("127.0.0.1") ? QByteArray::fromHex("02770a000002") : QByteArray();
    }
};

struct NoWait : ISleeper {
    std::mutex mutex;
    QList<int> pauses;
    bool sleepMs(int ms, const std::atomic<bool>* cancel) override
    {
        std::lock_guard lock(mutex);
        pauses << ms;
        return !(cancel && cancel->load());
    }
};

struct FixedClock : IClock {
    std::int64_t tickMs() override { return 0; }
    QDateTime nowUtc() override { return QDateTime(QDate(2026, 6, 19), QTime(14, 5, 33), Qt::UTC); }
};

std::shared_ptr<const AddressDiscovery> loopback()
{
    return std::make_shared<const AddressDiscovery>(nullptr, std::make_shared<LoopbackMac>());
}

PackRow at(int port, const QString& password = {}, const QString& address = QStringLiteral("127.0.0.1"))
{
    return PackRow{true, address, QStringLiteral("list-name"), QString::number(port), password};
}

// A port nothing listens on: a simulator's, after it has gone.
int closedPort()
{
    SimProcess sim;
    if (!sim.start({}))
        return 1;
    const int port = sim.port();
    sim.stop();
    return port;
}

} // namespace

class TestFleetSweep : public QObject {
    Q_OBJECT
private slots:
    void oneStatePerAgent_data()
    {
        QTest::addColumn<QStringList>("sim");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("devices"); // the four classes in table order, E / B / -
        QTest::addColumn<QString>("agentName");

        QTest::newRow("ok") << QStringList{"--name", "PC-7", "--status", "0101"} << ""
                            << "127.0.0.1"
                            << "ok"
                            << "BEEB"
                            << "PC-7";
        QTest::newRow("ok with its password")
            << QStringList{"--name", "PC-8", "--password", "pw", "--status", "1010"} << "pw"
            << "127.0.0.1"
            << "ok"
            << "EBBE"
            << "PC-8";
        QTest::newRow("a stored password not asked for") << QStringList{"--status", "0000"} << "pw"
                                                         << "127.0.0.1"
                                                         << "ok"
                                                         << "EEEE"
                                                         << "SIM-PC";
        QTest::newRow("no presence proof") << QStringList{} << ""
                                           << "127.0.0.2"
                                           << "unavailable"
                                           << "----"
                                           << "";
        QTest::newRow("password needed") << QStringList{"--password", "pw"} << ""
                                         << "127.0.0.1"
                                         << "password-needed"
                                         << "----"
                                         << "SIM-PC";
        QTest::newRow("password refused") << QStringList{"--password", "pw"} << "wrong"
                                          << "127.0.0.1"
                                          << "password-refused"
                                          << "----"
                                          << "SIM-PC";
        QTest::newRow("status too short") << QStringList{"--status", "010"} << ""
                                          << "127.0.0.1"
                                          << "no-status"
                                          << "----"
                                          << "SIM-PC";
        QTest::newRow("status not digits") << QStringList{"--status", "0a01"} << ""
                                           << "127.0.0.1"
                                           << "no-status"
                                           << "----"
                                           << "SIM-PC";
        QTest::newRow("garbage") << QStringList{"--all-bytes"} << ""
                                 << "127.0.0.1"
                                 << "no-status"
                                 << "----"
                                 << "SIM-PC";
        QTest::newRow("a reply that never ends") << QStringList{"--long-line"} << ""
                                                 << "127.0.0.1"
                                                 << "no-status"
                                                 << "----"
                                                 << "SIM-PC";
        QTest::newRow("drip") << QStringList{"--drip-after", "1", "--drip-ms", "50"} << ""
                              << "127.0.0.1"
                              << "no-status"
                              << "----"
                              << "SIM-PC";
        QTest::newRow("no status reply") << QStringList{"--ignore", "4#status"} << ""
                                         << "127.0.0.1"
                                         << "no-status"
                                         << "----"
                                         << "SIM-PC";
        // The greeting is not the status: an agent that does not greet but
        // answers the status is read, without a name.
        QTest::newRow("silent greeting") << QStringList{"--silent-greeting"} << ""
                                         << "127.0.0.1"
                                         << "ok"
                                         << "EEEE"
                                         << "";
    }
    void oneStatePerAgent()
    {
        QFETCH(QStringList, sim);
        QFETCH(QString, password);
        QFETCH(QString, address);
        QFETCH(QString, state);
        QFETCH(QString, devices);
        QFETCH(QString, agentName);

        SimProcess agent;
        QVERIFY2(agent.start(sim), qPrintable(agent.error()));
        NoWait sleeper;
        FixedClock clock;
        auto discovery = loopback();
        FleetSweep sweep([discovery] { return SessionPackAgent::withOwnConnection(discovery); }, sleeper, clock);
        QList<FleetStatus> found;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(sweep.run({at(agent.port(), password, address)},
                           [&](int index, const FleetStatus& s) {
                               QCOMPARE(index, 0);
                               found << s;
                           }),
                 1);
        // A hostile agent ends in its state within the reply deadline.
        QVERIFY(timer.elapsed() < 5000 + 2000);
        QCOMPARE(found.size(), 1);
        const FleetStatus& s = found.front();
        QCOMPARE(fleetStateKey(s.state), state);
        QString got;
        for (const DeviceClassInfo& c : kDeviceClasses)
            got += s.devices[c.id] == protocol::DeviceState::Enabled   ? u'E'
                   : s.devices[c.id] == protocol::DeviceState::Blocked ? u'B'
                                                                       : u'-';
        QCOMPARE(got, devices);
        QCOMPARE(s.agentName, agentName);
        QCOMPARE(s.mac, state == u"unavailable" ? QString() : QStringLiteral("02.77.0A.00.00.02"));
        QCOMPARE(s.checked, clock.nowUtc());

        // What the agent received: the sweep's lines and nothing else (the
        // agent writes the closing QUIT down a moment after it came).
        if (state == u"ok")
            QTRY_COMPARE(agent.transcript().value(agent.transcript().size() - 1), QByteArray("QUIT"));
        const QList<QByteArray> sent = agent.transcript();
        for (const QByteArray& line : sent) {
            QVERIFY2(line == "Hello" || line == "4#status" || line == "QUIT" || line == password.toLatin1(),
                     line.constData());
        }
    }

    void closedPortIsNoAgent()
    {
        NoWait sleeper;
        FixedClock clock;
        auto discovery = loopback();
        FleetSweep sweep([discovery] { return SessionPackAgent::withOwnConnection(discovery); }, sleeper, clock);
        QList<FleetStatus> found;
        const PackRow badPort{true, "127.0.0.1", "", "not-a-port", ""};
        const PackRow byName{true, "", "no-such-computer", "2046", ""};
        sweep.run({at(closedPort()), badPort, byName}, [&](int index, const FleetStatus& s) {
            while (found.size() <= index)
                found << FleetStatus{};
            found[index] = s;
        });
        QCOMPARE(found.size(), 3);
        QCOMPARE(found[0].state, FleetState::NoAgent);
        QCOMPARE(found[1].state, FleetState::NoAgent);
        // Without an address the name must resolve; this sweep's resolver has none.
        QCOMPARE(found[2].state, FleetState::Unavailable);
    }

    // Many at once over one simulator: every computer once, the pauses of the
    // batch run (its start, and after each connect).
    void severalAtOnce()
    {
        SimProcess agent;
        QVERIFY2(agent.start({"--status", "0011"}), qPrintable(agent.error()));
        NoWait sleeper;
        FixedClock clock;
        auto discovery = loopback();
        FleetSweep sweep([discovery] { return SessionPackAgent::withOwnConnection(discovery); }, sleeper, clock);
        sweep.setParallel(8);
        QList<PackRow> rows;
        for (int i = 0; i < 40; ++i)
            rows << at(agent.port());
        std::mutex mutex;
        QList<int> seen(40, 0);
        QCOMPARE(sweep.run(rows,
                           [&](int index, const FleetStatus& s) {
                               std::lock_guard lock(mutex);
                               seen[index] += s.state == FleetState::Ok ? 1 : 100;
                           }),
                 40);
        QCOMPARE(seen, QList<int>(40, 1));
        QCOMPARE(sleeper.pauses.count(PackRun::StartPauseMs), 1);
        QCOMPARE(sleeper.pauses.count(PackRun::ConnectedPauseMs), 40);
        QCOMPARE(agent.transcript().count("4#status"), 40);
        QTRY_COMPARE(agent.transcript().count("QUIT"), 40);
    }

    // Stop: nothing more starts, and when run() returns no connection is
    // left open (the agent has seen every connection it accepted end).
    void stopLeavesNoConnectionOpen()
    {
        SimProcess agent;
        QVERIFY2(agent.start({"--delay-ms", "150"}), qPrintable(agent.error()));
        SystemSleeper sleeper;
        FixedClock clock;
        auto discovery = loopback();
        FleetSweep sweep([discovery] { return SessionPackAgent::withOwnConnection(discovery); }, sleeper, clock);
        sweep.setParallel(4);
        QList<PackRow> rows;
        for (int i = 0; i < 200; ++i)
            rows << at(agent.port());
        std::atomic<int> done{0};
        std::thread stopper([&] {
            while (done.load() < 4)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sweep.requestStop();
        });
        const int checked = sweep.run(rows, [&](int, const FleetStatus&) { done.fetch_add(1); });
        stopper.join();
        QVERIFY(checked < 200);
        // No connection of the sweep is left open to the agent, and the
        // agent answers the next sweep as usual.
        QTRY_COMPARE(openConnections(agent.port()), 0);
        FleetSweep again([discovery] { return SessionPackAgent::withOwnConnection(discovery); }, sleeper, clock);
        QList<FleetStatus> found;
        again.run({at(agent.port())}, [&](int, const FleetStatus& s) { found << s; });
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.front().state, FleetState::Ok);
    }

    void statusReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("read");
        QTest::newRow("four digits") << "0101" << true;
        QTest::newRow("more than four") << "01019" << true;
        QTest::newRow("any digit blocks") << "0923" << true;
        QTest::newRow("too short") << "010" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("a letter") << "01x1" << false;
        QTest::newRow("a blank") << "0 01" << false;
    }
    void statusReply()
    {
        QFETCH(QString, reply);
        QFETCH(bool, read);
        const auto states = FleetSweep::parseStatusReply(reply);
        QCOMPARE(states.has_value(), read);
        if (read) {
            for (const DeviceClassInfo& c : kDeviceClasses)
                QCOMPARE((*states)[c.id], reply.at(c.statusPosition) == u'0' ? protocol::DeviceState::Enabled
                                                                             : protocol::DeviceState::Blocked);
        }
    }

    void drift()
    {
        PackOptions o;
        o.device(DeviceClass::CdRom) = {true, false}; // blocked wanted
        o.device(DeviceClass::Flash) = {true, true};  // enabled wanted
        o.device(DeviceClass::Fdd) = {false, false};  // nothing wanted
        const WantedState wanted = WantedState::fromOptions(o);
        QVERIFY(wanted.wantsAnything());
        QVERIFY(!WantedState::fromOptions(PackOptions{}).wantsAnything());

        FleetStatus s;
        s.state = FleetState::Ok;
        s.devices =
            protocol::DeviceStates::inStatusOrder({protocol::DeviceState::Enabled, protocol::DeviceState::Enabled,
                                                   protocol::DeviceState::Blocked, protocol::DeviceState::Blocked});
        QCOMPARE(WantedState::driftKeys(wanted.drift(s)), (QStringList{"cdrom", "flash"}));
        s.devices[DeviceClass::CdRom] = protocol::DeviceState::Blocked;
        s.devices[DeviceClass::Flash] = protocol::DeviceState::Enabled;
        QVERIFY(wanted.drift(s).isEmpty());
        // A computer whose state was not read has no drift.
        s.state = FleetState::NoStatus;
        s.devices = {};
        QVERIFY(wanted.drift(s).isEmpty());
    }

    void csvByteForByte()
    {
        FleetStatus ok;
        ok.state = FleetState::Ok;
        ok.address = "10.0.0.7";
        ok.agentName = "=cmd|' /C calc'!A0";
        ok.mac = "02.00.00.00.00.07";
        ok.checked = QDateTime(QDate(2026, 6, 19), QTime(14, 5, 33), Qt::UTC);
        ok.devices =
            protocol::DeviceStates::inStatusOrder({protocol::DeviceState::Enabled, protocol::DeviceState::Blocked,
                                                   protocol::DeviceState::Enabled, protocol::DeviceState::Blocked});
        FleetStatus refused;
        refused.state = FleetState::PasswordRefused;
        refused.address = "10.0.0.9";
        refused.agentName = "ПК-9";
        refused.checked = ok.checked;
        const QList<FleetRow> rows{
            {PackRow{true, "10.0.0.7", "pc-7", "2046", "secret"},
             "first, \"main\" floor",
             ok,
             {DeviceClass::CdRom, DeviceClass::FlashWrite}},
            {PackRow{true, "", "pc-9", "2047", "hidden"}, "line\nbreak", refused, {}},
            {PackRow{true, "10.0.0.8", "", "2046", ""}, "", std::nullopt, {}},
        };
        const QByteArray want =
            "address,name,port,comment,state,cdrom,floppy,flash,flash_write,agent_name,mac,checked,drift\r\n"
            "10.0.0.7,pc-7,2046,\"first, \"\"main\"\" floor\",ok,blocked,enabled,enabled,blocked,"
            "'=cmd|' /C calc'!A0,02.00.00.00.00.07,2026-06-19T14:05:33Z,cdrom flash_write\r\n"
            "10.0.0.9,pc-9,2047,\"line\nbreak\",password-refused,,,,,\xd0\x9f\xd0\x9a-9,,2026-06-19T14:05:33Z,\r\n"
            "10.0.0.8,,2046,,,,,,,,,,\r\n";
        const QByteArray got = FleetCsv::document(rows);
        QCOMPARE(got, want);
        QVERIFY(!got.contains("secret") && !got.contains("hidden"));
    }

private:
    // Connections still open to the simulator's port, from this process.
    static int openConnections(int port)
    {
        QFile f(QStringLiteral("/proc/net/tcp"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray hexPort = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
        int open = 0;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            // remote address is "0100007F:PORT"; state 01 is ESTABLISHED.
            if (cols.size() > 3 && cols[2].endsWith(":" + hexPort) && cols[3] == "01")
                ++open;
        }
        return open;
    }
};

QTEST_GUILESS_MAIN(TestFleetSweep)
#include "test_fleet_sweep.moc"
