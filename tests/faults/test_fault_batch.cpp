// The fault matrix in a batch run, in the network lab: one run of the batch
// core with the real agent session, the system's ARP lookup and one row per
// faulty simulator in host b, every option ticked, and a healthy agent last.
// Each agent operation is timed; the run must reach its FINISH line, every
// step of a faulty agent must end in an Ok or ERROR line, and the healthy
// computer must be served in full. The mandated pauses are recorded, not
// waited. Skips when not root.
#include "FaultCases.h"
#include "LabSupport.h"
#include "agent/AddressDiscovery.h"
#include "agent/AgentSession.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/PackRun.h"
#include "batch/SessionPackAgent.h"
#include "platform/MacLookup.h"
#include "platform/Resolver.h"

#include <QElapsedTimer>
#include <QMap>
#include <QTest>

#include <memory>
#include <vector>

using namespace zelmora;
using namespace zelmora::faults;

namespace {

constexpr int kFirstPort = 6001;

struct NoWait : ISleeper {
    bool sleepMs(int ms, const std::atomic<bool>* = nullptr) override
    {
        pauses << ms;
        return true;
    }
    QList<int> pauses;
};

// Times every call of the real agent and remembers the longest one per row.
class TimedAgent : public IPackAgent {
public:
    explicit TimedAgent(IPackAgent& inner) : m_inner(inner) {}

    bool ResolveHostAddress(const QString& n, QString& a) override
    {
        return timed("resolve", [&] { return m_inner.ResolveHostAddress(n, a); });
    }
    bool Opr_MAC(QString& mac) override
    {
        ++m_row; // once for every row (all are given by address)
        return timed("Opr_MAC", [&] { return m_inner.Opr_MAC(mac); });
    }
    bool ASer_Connect() override
    {
        return timed("ASer_Connect", [&] { return m_inner.ASer_Connect(); });
    }
    bool PasTest_packworks(const QString& p) override
    {
        return timed("PasTest_packworks", [&] { return m_inner.PasTest_packworks(p); });
    }
    bool EnableDev_pack(int code) override
    {
        return timed("EnableDev_pack", [&] { return m_inner.EnableDev_pack(code); });
    }
    bool Timework_pack(QString& r) override
    {
        return timed("Timework_pack", [&] { return m_inner.Timework_pack(r); });
    }
    bool Restart_Packwork() override
    {
        return timed("Restart_Packwork", [&] { return m_inner.Restart_Packwork(); });
    }
    bool TURNOFF_Packwork() override
    {
        return timed("TURNOFF_Packwork", [&] { return m_inner.TURNOFF_Packwork(); });
    }
    bool CloseConnect_Packwork() override
    {
        return timed("CloseConnect_Packwork", [&] { return m_inner.CloseConnect_Packwork(); });
    }
    void Close_Connect() override
    {
        timed("Close_Connect", [&] {
            m_inner.Close_Connect();
            return true;
        });
    }

    QStringList tooLong;
    qint64 longest = 0;
    QList<int> limitOfRow; // the longest wait allowed, by row
    QMap<int, qint64> longestOfRow;

private:
    template <class F>
    bool timed(const char* what, F&& f)
    {
        QElapsedTimer t;
        t.start();
        struct Measure {
            TimedAgent* self;
            const char* what;
            QElapsedTimer& t;
            ~Measure()
            {
                const qint64 ms = t.elapsed();
                self->longest = qMax(self->longest, ms);
                self->longestOfRow[self->m_row] = qMax(self->longestOfRow.value(self->m_row), ms);
                if (ms > self->limitOfRow.value(self->m_row, kMaxWaitMs))
                    self->tooLong
                        << QStringLiteral("row %1: %2 took %3 ms").arg(self->m_row).arg(QLatin1String(what)).arg(ms);
            }
        } measure{this, what, t};
        return f();
    }
    IPackAgent& m_inner;
    int m_row = -1;
};

// Agents that answer in time every command they answer at all: exactly these
// steps fail, every other step is logged Ok. One unanswered line costs that
// step alone; a line sent ahead of every reply costs nothing.
const QMap<QString, QStringList>& onlyErrors()
{
    static const QMap<QString, QStringList> table = {
        {"none", {}},
        {"line-ahead", {}},
        {"unanswered-once", {"ERROR: FLASH DEVICE Enable"}}, // the fourth line
        {"unanswered-stopcd", {"ERROR: CD-ROM Disable"}},
        // Two replies, then the CD-ROM step; the flash step's reply drips and
        // is cut off by the reply deadline, which closes the connection.
        {"drip",
         {"ERROR: FLASH DEVICE Enable", "ERROR: FLASH WRITE Disable (flash read only)", "ERROR: Synchronize TIME",
          "ERROR: FDD Enable", "ERROR: computer restart"}},
    };
    return table;
}

bool startLabSim(lab::LabProcess& process, int port, const QStringList& args, QString& error)
{
    return lab::startAgentSim(process, QStringLiteral(ZELMORA_AGENT_SIM), port, args, error);
}

} // namespace

class TestFaultBatch : public QObject {
    Q_OBJECT
private slots:
    void runOverEveryFault()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        MessageTable::fill(MessageLanguage::English);
        ConnectionState::reset();

        const QList<FaultCase> cases = faultCases();
        std::vector<std::unique_ptr<lab::LabProcess>> sims;
        QList<PackRow> rows;
        for (qsizetype i = 0; i < cases.size(); ++i) {
            sims.push_back(std::make_unique<lab::LabProcess>());
            QString error;
            QVERIFY2(startLabSim(*sims.back(), kFirstPort + int(i),
                                 QStringList{"--name", cases[i].id.toUpper(), "--password", kPassword} + cases[i].args,
                                 error),
                     qPrintable(error));
            rows << PackRow{true, "10.77.0.2", "", QString::number(kFirstPort + int(i)), kPassword};
        }
        sims.push_back(std::make_unique<lab::LabProcess>());
        QString error;
        const int healthyPort = kFirstPort + int(cases.size());
        QVERIFY2(startLabSim(*sims.back(), healthyPort, {"--name", "HEALTHY"}, error), qPrintable(error));
        rows << PackRow{true, "10.77.0.2", "", QString::number(healthyPort), ""};

        PackOptions o;
        o.device(DeviceClass::CdRom) = {true, false};
        o.device(DeviceClass::Flash) = {true, true};
        o.device(DeviceClass::FlashWrite) = {true, false};
        o.syncTime = true;
        o.device(DeviceClass::Fdd) = {true, true};
        o.computer = {true, true};

        AgentSession session;
        AddressDiscovery discovery(systemNameResolver(), systemMacLookup());
        SessionPackAgent real(session, discovery);
        TimedAgent agent(real);
        for (const FaultCase& c : cases)
            agent.limitOfRow << c.maxWaitMs;
        NoWait sleeper;
        QStringList log;
        QElapsedTimer wall;
        wall.start();
        PackRun(agent, sleeper, [&log](const LogLine& line) { log << line.text(); }).run({rows, o});
        const qint64 wallMs = wall.elapsed();

        QCOMPARE(log.value(log.size() - 1), QStringLiteral("************  FINISH !!!  ***********"));
        QCOMPARE(log.count(QString(35, '-')), rows.size());
        QVERIFY2(agent.tooLong.isEmpty(), qPrintable(agent.tooLong.join('\n')));
        QVERIFY(!session.isConnected());
        for (const QString& line : log)
            QVERIFY2(!line.contains(kPassword), "a password reached the log");

        // Each computer's block, in order, printed for the matrix.
        QList<QStringList> blocks;
        for (const QString& line : log) {
            if (line == QString(35, '-'))
                blocks << QStringList();
            else if (!blocks.isEmpty())
                blocks.last() << line;
        }
        blocks.last() = blocks.last().mid(0, blocks.last().size() - 2); // the closing banner
        for (qsizetype i = 0; i < cases.size(); ++i)
            qInfo("%-22s longest %lld ms: %s", qPrintable(cases[i].id), agent.longestOfRow.value(int(i)),
                  qPrintable(blocks[i].join(" | ").replace('\r', ' ')));

        // A connected computer ends with its closing line (or the refused
        // password's two lines); every step in between is an Ok or ERROR line.
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const QStringList& b = blocks[i];
            QVERIFY2(!b.isEmpty(), qPrintable(cases[i].id));
            if (b.first().startsWith("ERROR: "))
                continue; // not reached at all
            const bool refused = b.last() == u"! - Connect close";
            QVERIFY2(refused || b.last().startsWith("PC - "), qPrintable(cases[i].id + ": " + b.last()));
        }
        for (qsizetype i = 0; i < cases.size(); ++i) {
            if (!onlyErrors().contains(cases[i].id))
                continue;
            QStringList errors;
            for (const QString& line : blocks[i])
                if (line.startsWith(u"ERROR"))
                    errors << line;
            QVERIFY2(errors == onlyErrors().value(cases[i].id),
                     qPrintable(cases[i].id + ": " + blocks[i].join(" | ").replace('\r', ' ')));
            QVERIFY2(blocks[i].last().startsWith(u"PC - "), qPrintable(cases[i].id));
        }
        const QStringList healthy = blocks.last();
        QCOMPARE(healthy, (QStringList{"Ok: HEALTHY - 10.77.0.2 - connect - Ok", "MAC address - 02.77.0A.00.00.02",
                                       "Ok: CD-ROM Disable - Ok", "Ok: FLASH DEVICE Enable - Ok",
                                       "Ok: FLASH WRITE Disable (flash read only) - Ok", "Ok: Synchronize TIME - Ok",
                                       healthy.value(6), "Ok: FDD Enable - Ok", "Ok: computer restart - Ok",
                                       "PC - HEALTHY - 10.77.0.2 - finish. Close connect."}));
        qInfo("batch run over %d faulty agents and one healthy: %lld ms without the mandated pauses, longest "
              "operation %lld ms",
              int(cases.size()), wallMs, agent.longest);
    }
};

QTEST_GUILESS_MAIN(TestFaultBatch)
#include "test_fault_batch.moc"
