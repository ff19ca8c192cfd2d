// The golden batch log: one run over agent simulators in a lab host, in every
// state a computer can be in, compared line by line with the expected log.
// Real name resolution (the lab's hosts file), real ARP, real TCP.
#include "FakePackAgent.h"
#include "LabSupport.h"
#include "agent/AddressDiscovery.h"
#include "agent/AgentSession.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/PackRun.h"
#include "batch/SessionPackAgent.h"
#include "platform/MacLookup.h"
#include "platform/Resolver.h"

#include <QTest>

#include <memory>
#include <vector>

using namespace zelmora;

namespace {

const QString kSim = QStringLiteral(ZELMORA_AGENT_SIM);

// One simulator in host b on a fixed port; true once it listens.
bool startSim(lab::LabProcess& process, int port, const QStringList& args, QString& error)
{
    return lab::startAgentSim(process, kSim, port, args, error);
}

} // namespace

class TestPackLab : public QObject {
    Q_OBJECT
private slots:
    void goldenLogOverMixedComputers()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        MessageTable::fill(MessageLanguage::English);
        ConnectionState::reset();

        struct Sim {
            int port;
            QStringList args;
        };
        const std::vector<Sim> sims = {
            {5701, {"--name", "PW-PC", "--password", "right"}},
            // Says it wants no password but wants one: every command is refused.
            {5702, {"--name", "REF-PC", "--password", "secret", "--short-greeting", "0-REF-PC"}},
            {5703, {"--name", "OK-PC", "--password", "pw6", "--time-reply", "Command Time - Ok\\rA\\rB"}},
            {5704, {"--name", "TE-PC", "--time-error", "--refuse-restart"}},
            {5705, {"--name", "DROP-PC", "--drop-after", "3"}},
            {5706, {"--name", "LAST-PC", "--time-reply", "Done\\rLast"}},
        };
        std::vector<std::unique_ptr<lab::LabProcess>> processes;
        for (const Sim& s : sims) {
            processes.push_back(std::make_unique<lab::LabProcess>());
            QString error;
            QVERIFY2(startSim(*processes.back(), s.port, s.args, error), qPrintable(error));
        }

        const QList<PackRow> rows = {
            {true, "10.77.0.99", "", "2046", ""},     // absent from the network
            {true, "", "nowhere-host", "2046", ""},   // a name that does not resolve
            {false, "10.77.0.2", "", "5706", ""},     // unticked: nothing at all
            {true, "10.77.0.2", "", "5790", ""},      // nothing listens
            {true, "10.77.0.2", "", "5701", "wrong"}, // refused password
            {true, "", "host-b", "5702", ""},         // by name; refused commands
            {true, "10.77.0.2", "", "5703", "pw6"},   // restart accepted
            {true, "10.77.0.2", "", "5704", ""},      // time error, restart refused
            {true, "10.77.0.2", "", "5705", ""},      // drops the connection mid-way
            {true, "10.77.0.2", "", "5706", ""},      // the run goes on after the drop
        };
        PackOptions o;
        o.device(DeviceClass::CdRom) = {true, false};
        o.device(DeviceClass::Flash) = {true, true};
        o.device(DeviceClass::FlashWrite) = {true, false};
        o.syncTime = true;
        o.device(DeviceClass::Fdd) = {true, false};
        o.computer = {true, true};

        AgentSession session;
        AddressDiscovery discovery(systemNameResolver(), systemMacLookup());
        SessionPackAgent agent(session, discovery);
        test::RecordingSleeper sleeper;
        QStringList log;
        PackRun(agent, sleeper, [&log](const LogLine& line) { log << line.text(); }).run({rows, o});

        const QString dashes(35, '-');
        const QString mac = QStringLiteral("MAC address - 02.77.0A.00.00.02");
        auto ok = [](const QString& who) { return "Ok: " + who + " - 10.77.0.2 - connect - Ok"; };
        auto fin = [](const QString& who) { return "PC - " + who + " - 10.77.0.2 - finish. Close connect."; };
        const QStringList allOk = {"Ok: CD-ROM Disable - Ok", "Ok: FLASH DEVICE Enable - Ok",
                                   "Ok: FLASH WRITE Disable (flash read only) - Ok"};
        const QStringList expected =
            QStringList{QString(31, '*'),
                        "PLEASE !!! WAIT FINISH !!!",
                        QString(31, '*'),
                        dashes,
                        "ERROR:  - The computer is unavailable",
                        dashes,
                        "ERROR: nowhere-host - The computer is unavailable",
                        dashes,
                        "ERROR:  - 10.77.0.2 - The server is unavailable",
                        dashes,
                        ok("PW-PC"),
                        mac,
                        "ERROR: PW-PC - 10.77.0.2 - The access password to a server is not true",
                        "! - Connect close",
                        dashes,
                        ok("REF-PC"),
                        mac,
                        "ERROR: CD-ROM Disable",
                        "ERROR: FLASH DEVICE Enable",
                        "ERROR: FLASH WRITE Disable (flash read only)",
                        "Ok: Synchronize TIME - Ok",
                        "",
                        "ERROR: FLASH FDD Disable",
                        "ERROR: computer restart",
                        fin("REF-PC"),
                        dashes,
                        ok("OK-PC"),
                        mac,
                        "Ok: OK-PC - 10.77.0.2 - password - Ok"} +
            allOk +
            QStringList{"Ok: Synchronize TIME - Ok",
                        "A; B",
                        "Ok: FDD Disable - Ok",
                        "Ok: computer restart - Ok",
                        fin("OK-PC"),
                        dashes,
                        ok("TE-PC"),
                        mac} +
            allOk +
            QStringList{"ERROR: Synchronize TIME",
                        "Ok: FDD Disable - Ok",
                        "ERROR: computer restart",
                        fin("TE-PC"),
                        dashes,
                        ok("DROP-PC"),
                        mac,
                        "Ok: CD-ROM Disable - Ok",
                        "ERROR: FLASH DEVICE Enable",
                        "ERROR: FLASH WRITE Disable (flash read only)",
                        "ERROR: Synchronize TIME",
                        "ERROR: FLASH FDD Disable",
                        "ERROR: computer restart",
                        fin("DROP-PC"),
                        dashes,
                        ok("LAST-PC"),
                        mac} +
            allOk +
            QStringList{"Ok: Synchronize TIME - Ok",
                        "Last",
                        "Ok: FDD Disable - Ok",
                        "Ok: computer restart - Ok",
                        fin("LAST-PC"),
                        QString(38, '*'),
                        "************  FINISH !!!  ***********"};

        for (qsizetype i = 0; i < std::min(log.size(), expected.size()); ++i)
            QCOMPARE(QStringLiteral("%1: %2").arg(i).arg(log[i]), QStringLiteral("%1: %2").arg(i).arg(expected[i]));
        QCOMPARE(log.size(), expected.size());

        // The start, the refused password's connect, then five computers with every device step.
        QList<int> pauses = {500, 100};
        for (int computer = 0; computer < 5; ++computer)
            pauses << 100 << 2000 << 3000;
        QCOMPARE(sleeper.pauses, pauses);
        QVERIFY(!session.isConnected());
    }

    // Host c, two routed hops away, with an agent: unavailable under the ARP
    // proof; with the routed presence check its connect is the proof, its MAC
    // shows as NoMacText, and the on-link host keeps its ARP proof. A parallel
    // run over the same computers writes the same log.
    void computerBehindRouters()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        MessageTable::fill(MessageLanguage::English);
        ConnectionState::reset();
        lab::LabProcess far, near;
        QString error;
        QVERIFY2(lab::startAgentSimIn(far, "c", "10.77.2.1", kSim, 5720, {"--name", "FAR-PC"}, error),
                 qPrintable(error));
        QVERIFY2(startSim(near, 5721, {"--name", "NEAR-PC"}, error), qPrintable(error));
        const QList<PackRow> rows = {
            {true, "10.77.2.1", "", "5720", ""},  // the agent behind two routers
            {true, "", "host-c", "5729", ""},     // host c by name, nothing listening
            {true, "10.77.0.2", "", "5721", ""},  // on the link: the ARP proof as ever
            {true, "10.77.0.95", "", "5721", ""}, // absent on the link
        };
        PackOptions o;
        o.device(DeviceClass::Flash) = {true, false};

        AgentSession session;
        auto discovery = std::make_shared<AddressDiscovery>(systemNameResolver(), systemMacLookup());
        auto runLog = [&](int parallel) {
            SessionPackAgent agent(session, *discovery);
            test::RecordingSleeper sleeper; // only used one at a time
            SystemSleeper shared;
            QStringList log;
            PackRun run(agent, parallel > 1 ? static_cast<ISleeper&>(shared) : sleeper,
                        [&log](const LogLine& line) { log << line.text(); });
            run.setParallel(parallel, [discovery] { return SessionPackAgent::withOwnConnection(discovery); });
            run.run({rows, o});
            return log;
        };

        const QString dashes(35, '-');
        const QStringList opening = {QString(31, '*'), "PLEASE !!! WAIT FINISH !!!", QString(31, '*')};
        const QStringList closing = {QString(38, '*'), "************  FINISH !!!  ***********"};
        const QStringList nearBlock = {dashes, "Ok: NEAR-PC - 10.77.0.2 - connect - Ok",
                                       "MAC address - 02.77.0A.00.00.02", "Ok: FLASH DEVICE Disable - Ok",
                                       "PC - NEAR-PC - 10.77.0.2 - finish. Close connect."};
        const QStringList absent = {dashes, "ERROR:  - The computer is unavailable"};

        setPresenceCheckMode(PresenceCheck::Arp);
        const QStringList byArp = opening + absent +
                                  QStringList{dashes, "ERROR: host-c - The computer is unavailable"} + nearBlock +
                                  absent + closing;
        QCOMPARE(runLog(1), byArp);

        setPresenceCheckMode(PresenceCheck::RoutedByConnect);
        const QStringList routed = opening +
                                   QStringList{dashes,
                                               "Ok: FAR-PC - 10.77.2.1 - connect - Ok",
                                               "MAC address - 00.00.00.00.00.00",
                                               "Ok: FLASH DEVICE Disable - Ok",
                                               "PC - FAR-PC - 10.77.2.1 - finish. Close connect.",
                                               dashes,
                                               "ERROR: host-c - The computer is unavailable"} +
                                   nearBlock + absent + closing;
        QCOMPARE(runLog(1), routed);
        QCOMPARE(runLog(4), routed);
        setPresenceCheckMode(PresenceCheck::Arp);
        QVERIFY(!session.isConnected());
    }
};

QTEST_GUILESS_MAIN(TestPackLab)
#include "test_pack_lab.moc"
