// Start in the batch window against the device window's own agent connection
// and the simulator on loopback, in real time: the run and an interactive
// connect take turns on the one client; Stop over slow agents.
#include "BatchFixture.h"
#include "SimProcess.h"
#include "agent/ui/DeviceWindow.h"
#include "batch/ui/BatchLogWindow.h"
#include "platform/IMacLookup.h"
#include "platform/Resolver.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include <memory>
#include <vector>

using namespace zelmora;
using namespace zelmora::test;

namespace {

// Loopback has no hardware address; every address answers with one here.
struct AnyMac : IMacLookup {
    QByteArray hardwareAddress(const QString& address) override
    {
        return address.isEmpty() ? QByteArray() : QByteArray::fromHex("02770a000002");
    }
};

} // namespace

class TestBatchSession : public QObject {
    Q_OBJECT
private slots:
    void realRunOnTheSharedConnection()
    {
        zelmora::testing::SimProcess sim;
        QVERIFY2(sim.start({"--name", "SIM-1", "--password", "pw-1"}), qPrintable(sim.error()));
        const QString port = QString::number(sim.port());
        BatchFixture f({{"127.0.0.1", "", port, "pw-1"}, {"", "localhost", port, "wrong"}});
        setDefaultSleeper(std::make_shared<SystemSleeper>()); // the real pauses
        FormPack->setPackAgent(nullptr);                      // the device window's client
        FormConnect->setAddressDiscovery(systemNameResolver(), std::make_shared<AnyMac>());
        FormPack->pack_readfile();
        QAbstractItemModel* list = FormPack->ListPack->model();
        list->setData(list->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        list->setData(list->index(1, 0), Qt::Checked, Qt::CheckStateRole);
        FormPack->sCheckBox6->click();

        QStringList seen;
        whenModal(
            "FormPackCom",
            [&seen](QWidget*) {
                QVERIFY(waitUntil([] { return FormPackCom->lines().contains("************  FINISH !!!  ***********"); },
                                  15000));
                seen = FormPackCom->lines();
                FormPackCom->sButton1->click();
            },
            15000);
        QElapsedTimer t;
        t.start();
        FormPack->sBitBtn4->click();
        QVERIFY(BatchFixture::waitRunEnded());
        QVERIFY(t.elapsed() >= 500 + 100 + 100);

        QCOMPARE(
            seen.mid(3, 6),
            (QStringList{QString(35, '-'), "Ok: SIM-1 - 127.0.0.1 - connect - Ok", "MAC address - 02.77.0A.00.00.02",
                         "Ok: SIM-1 - 127.0.0.1 - password - Ok", "Ok: Synchronize TIME - Ok", seen.value(8)}));
        QVERIFY(seen.at(8).startsWith("Time set to "));
        QCOMPARE(seen.mid(9, 6), (QStringList{"PC - SIM-1 - 127.0.0.1 - finish. Close connect.", QString(35, '-'),
                                              "Ok: SIM-1 - 127.0.0.1 - connect - Ok", "MAC address - 02.77.0A.00.00.02",
                                              "ERROR: SIM-1 - 127.0.0.1 - The access password to a server is not true",
                                              "! - Connect close"}));
        QVERIFY(!FormConnect->IdTCPClient1.isConnected());
        const QList<QByteArray> received = sim.transcript();
        QVERIFY(received.contains("QUIT"));
        for (const QString& line : seen)
            QVERIFY(!line.contains("pw-1") && !line.contains("wrong"));

        // The client is free again: an interactive connect works at once.
        ConnectionState::update([&](ConnectionValues& v) {
            v.CurrentIP = "127.0.0.1";
            v.CurrentPort = sim.port();
        });
        QVERIFY(FormConnect->ASer_Connect());
        FormConnect->Close_Connect();
    }

    void stopClosesTheComputersUnderWayAndReachesNoOther_data();
    void stopClosesTheComputersUnderWayAndReachesNoOther();
};

// Stop over real agents: eight simulators on loopback, each answering slowly.
// Stop comes while the third computer is under way; every simulator that was
// reached got its commands and a QUIT, and none of the rest got a byte.
void TestBatchSession::stopClosesTheComputersUnderWayAndReachesNoOther_data()
{
    QTest::addColumn<int>("parallel");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("3 at once") << 3;
}

void TestBatchSession::stopClosesTheComputersUnderWayAndReachesNoOther()
{
    QFETCH(int, parallel);
    constexpr int kSims = 8;
    std::vector<std::unique_ptr<zelmora::testing::SimProcess>> sims;
    QList<ListRow> list;
    for (int i = 1; i <= kSims; ++i) {
        sims.push_back(std::make_unique<zelmora::testing::SimProcess>());
        QVERIFY2(sims.back()->start({"--name", QStringLiteral("SIM-%1").arg(i), "--delay-ms", "60"}),
                 qPrintable(sims.back()->error()));
        list.append({"127.0.0.1", "", QString::number(sims.back()->port()), ""});
    }
    BatchFixture f(list);
    FormPack->setPackAgent(nullptr); // the device window's client, and workers of their own
    FormConnect->setAddressDiscovery(systemNameResolver(), std::make_shared<AnyMac>());
    FormPack->pack_readfile();
    for (int i = 0; i < kSims; ++i)
        FormPack->ListPack->model()->setData(FormPack->ListPack->model()->index(i, 0), Qt::Checked, Qt::CheckStateRole);
    FormPack->sCheckBox1->click(); // CD-ROM Enable
    FormPack->sCheckBox3->click(); // Flash drive Enable
    FormPack->sSpinEdit1->setValue(parallel);

    QStringList seen;
    whenModal(
        "FormPackCom",
        [&seen](QWidget*) {
            QVERIFY(
                waitUntil([] { return FormPackCom->lines().contains("Ok: SIM-3 - 127.0.0.1 - connect - Ok"); }, 20000));
            FormPackCom->sButton2->click();
            QVERIFY(waitUntil([] { return !FormPackCom->running(); }, 20000));
            seen = FormPackCom->lines();
            FormPackCom->sButton1->click();
        },
        30000);
    FormPack->sBitBtn4->click();
    QVERIFY(BatchFixture::waitRunEnded(20000));
    FormPack->sSpinEdit1->setValue(1);
    setBatchParallel(1);

    int reached = 0;
    for (int i = 0; i < kSims; ++i) {
        const QList<QByteArray> received = sims[size_t(i)]->transcript();
        if (received.isEmpty())
            continue;
        ++reached;
        const QString who = QStringLiteral("SIM-%1").arg(i + 1);
        QVERIFY2(received.last() == "QUIT", qPrintable(who + ": " + QString::fromLatin1(received.join(' '))));
        QVERIFY2(received.size() >= 4, qPrintable(who)); // greeting, the two commands, QUIT
        QVERIFY(seen.contains("PC - " + who + " - 127.0.0.1 - finish. Close connect."));
    }
    // One at a time: the first three. Three at once: the third ran beside
    // the first two, so when its line shows the next three may have begun;
    // the seventh waits for one of them and is never reached.
    if (parallel == 1)
        QCOMPARE(reached, 3);
    else
        QVERIFY2(reached >= 3 && reached <= 6, qPrintable(QString::number(reached)));
    QVERIFY(sims[kSims - 2]->transcript().isEmpty());
    QVERIFY(sims[kSims - 1]->transcript().isEmpty());
    QCOMPARE(seen.filter("finish. Close connect.").size(), reached);
    QCOMPARE(seen.mid(seen.size() - 2), (QStringList{QString(38, '*'), "************  FINISH !!!  ***********"}));
    QCOMPARE(FormPackCom->okCount(), reached);
    QVERIFY(!FormConnect->IdTCPClient1.isConnected());
}

QTEST_MAIN(TestBatchSession)
#include "test_batch_session.moc"
