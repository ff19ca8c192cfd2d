// Start in the batch window against the device window's own agent connection
// and the simulator on loopback, in real time: the run and an interactive
// connect take turns on the one client.
#include "BatchFixture.h"
#include "SimProcess.h"
#include "agent/ui/DeviceWindow.h"
#include "batch/ui/BatchLogWindow.h"
#include "platform/IMacLookup.h"
#include "platform/Resolver.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>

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
};

QTEST_MAIN(TestBatchSession)
#include "test_batch_session.moc"
