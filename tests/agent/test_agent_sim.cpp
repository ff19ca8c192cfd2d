// The agent simulator itself: its options, several ports, and connections one
// after another and at once.

#include <QTest>

#include <thread>
#include <vector>

#include "SimProcess.h"
#include "agent/AgentClient.h"
#include "base/Errors.h"

using namespace zelmora;
using zelmora::testing::SimProcess;

namespace {

// One connection: greeting, status, quit. Returns the status reply.
QString statusOnce(int port)
{
    AgentClient client;
    auto lease = client.lease();
    client.connectTo(lease, QStringLiteral("127.0.0.1"), port);
    client.exchange(lease, QStringLiteral("Hello"));
    const QString status = client.exchange(lease, QStringLiteral("4#status"));
    client.sendLine(lease, QStringLiteral("QUIT"));
    client.disconnect(lease);
    return status;
}

} // namespace

class TestAgentSim : public QObject {
    Q_OBJECT

private slots:
    void badOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unknown") << QStringList{"--frobnicate"};
        QTest::newRow("missing value") << QStringList{"--port"};
        QTest::newRow("not a number") << QStringList{"--delay-ms", "soon"};
        QTest::newRow("bad bind") << QStringList{"--bind", "localhost"};
        QTest::newRow("past last port") << QStringList{"--port", "65535", "--listen-ports", "2"};
    }
    void badOptions()
    {
        QFETCH(QStringList, args);
        QByteArray errorOutput;
        QCOMPARE(SimProcess::runToExit(args, errorOutput), 2);
        QVERIFY(!errorOutput.isEmpty());
    }

    // State is kept across connections; many at once do not disturb it.
    void connectionsInTurnAndAtOnce()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--status", "0101"}), qPrintable(sim.error()));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(statusOnce(sim.port()), QStringLiteral("0101"));
        std::vector<std::thread> threads;
        std::atomic<int> good{0};
        for (int i = 0; i < 16; ++i)
            threads.emplace_back([&] {
                try {
                    if (statusOnce(sim.port()) == QLatin1String("0101"))
                        ++good;
                } catch (const TransportError&) {
                }
            });
        for (auto& t : threads)
            t.join();
        QCOMPARE(good.load(), 16);
        QCOMPARE(statusOnce(sim.port()), QStringLiteral("0101"));
    }

    void listenPorts()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--listen-ports", "3", "--name", "MULTI"}), qPrintable(sim.error()));
        QCOMPARE(sim.ports().size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sim.ports()[i], sim.ports()[0] + i);
            QCOMPARE(statusOnce(sim.ports()[i]), QStringLiteral("0000"));
        }
    }

    // Commands before the password are refused; QUIT ends the conversation.
    void passwordGate()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--password", "pw"}), qPrintable(sim.error()));
        AgentClient client;
        auto lease = client.lease();
        client.connectTo(lease, QStringLiteral("127.0.0.1"), sim.port());
        QCOMPARE(client.exchange(lease, "Hello"), QStringLiteral("1-SIM-PC"));
        QVERIFY(client.exchange(lease, "3#StopCD") != QLatin1String("Command - Ok"));
        QCOMPARE(client.exchange(lease, "pw"), QStringLiteral("Password - Ok"));
        QCOMPARE(client.exchange(lease, "3#StopCD"), QStringLiteral("Command - Ok"));
        QCOMPARE(client.exchange(lease, "4#status"), QStringLiteral("0100"));
        client.sendLine(lease, "QUIT");
        try {
            client.readLine(lease);
            QFAIL("the simulator kept the connection after QUIT");
        } catch (const TransportError& e) {
            QCOMPARE(e.text(), QStringLiteral("Connection closed by the agent."));
        }
        QCOMPARE(sim.transcript(), (QList<QByteArray>{"Hello", "3#StopCD", "pw", "3#StopCD", "4#status", "QUIT"}));
    }

    // A client that never reads the replies does not stop the simulator
    // from serving the next one.
    void noReadAndNext()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--no-read"}), qPrintable(sim.error()));
        AgentClient client;
        auto lease = client.lease();
        client.connectTo(lease, QStringLiteral("127.0.0.1"), sim.port());
        QVERIFY_THROWS_EXCEPTION(TransportError, client.exchange(lease, "Hello"));
        client.disconnect(lease);
        client.connectTo(lease, QStringLiteral("127.0.0.1"), sim.port());
        QVERIFY(client.isConnected());
    }
};

QTEST_GUILESS_MAIN(TestAgentSim)
#include "test_agent_sim.moc"
