// The fleet window over agent simulators on loopback: one simulator per
// state through the window's table and summary, the filters, drift from a
// wanted selection and "Apply to drifted" running only the drifted computers
// (the others' transcripts hold nothing but the sweep's lines), Stop leaving
// no connection open, the CSV export, and screenshots in both languages.
#include "ModalWait.h"
#include "SimProcess.h"
#include "TestDataDir.h"
#include "agent/ConnectionOwner.h"
#include "agent/ui/DeviceWindow.h"
#include "app/AppWindows.h"
#include "base/ProgramState.h"
#include "batch/SelectionFile.h"
#include "batch/ui/BatchLogWindow.h"
#include "batch/ui/BatchWindow.h"
#include "fleet/FleetCsv.h"
#include "fleet/ui/ClassBar.h"
#include "fleet/ui/FleetTableModel.h"
#include "fleet/ui/FleetWindow.h"
#include "platform/Clock.h"
#include "widgets/MessageBox.h"
#include "widgets/PackFileDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace zelmora;
using namespace zelmora::test;
using zelmora::testing::SimProcess;

namespace {

struct LoopbackMac : IMacLookup {
    QByteArray hardwareAddress(const QString& address) override
    {
        return address == QLatin1String("127.0.0.1") ? QByteArray::fromHex("02770a000002") : QByteArray();
    }
};

struct NoWait : ISleeper {
    bool sleepMs(int, const std::atomic<bool>* cancel) override { return !(cancel && cancel->load()); }
};

struct ListRow {
    QString ip, name, port, password;
};

QString outDir()
{
    const QString dir = QStringLiteral(ZELMORA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// A data folder whose list holds `rows`, every window, loopback presence.
struct Fixture {
    QTemporaryDir dir;
    QString dataDir;
    std::shared_ptr<FileSettingsStore> store;
    QList<ShownMessage> messages;

    explicit Fixture(const QList<ListRow>& rows, int language = 0)
    {
        dataDir = makeDataDir(dir.path(), rows);
        store = installSettings(dir.path(), dataDir, language);
        setDataDir(dataDir);
        setLanguageIndex(static_cast<std::uint8_t>(language));
        setDefaultSleeper(std::make_shared<NoWait>());
        setBatchParallel(4);
        setMessageHook([this](const ShownMessage& m) {
            messages << m;
            return m.buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Yes;
        });
        PackFileDialog::clearNextFileNames();
        createAllWindows();
        FormConnect->setAddressDiscovery(nullptr, std::make_shared<LoopbackMac>());
        FormFleet->setSleeper(std::make_shared<NoWait>());
    }
    ~Fixture()
    {
        FormFleet->waitForSweep(20000);
        spinUntil([] { return ConnectionOwner::isFree(); }, 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        destroyAllWindows();
        setMessageHook({});
        PackFileDialog::clearNextFileNames();
        setDefaultSleeper(std::make_shared<SystemSleeper>());
        setBatchParallel(1);
        ConnectionState::reset();
    }

    // Refresh, and wait until the table shows the sweep's end.
    static bool refresh()
    {
        FormFleet->btnRefresh->click();
        return spinUntil([] { return !FormFleet->sweepRunning() && FormFleet->btnRefresh->isEnabled(); }, 20000);
    }
    static QStringList states()
    {
        QStringList out;
        for (int i = 0; i < FormFleet->model()->rowCount(); ++i) {
            const FleetRow& r = FormFleet->model()->row(i);
            out << (r.status ? fleetStateKey(r.status->state) : QStringLiteral("-"));
        }
        return out;
    }
};

ListRow at(const SimProcess& sim, const QString& password = {})
{
    return ListRow{"127.0.0.1", "pc", QString::number(sim.port()), password};
}

int openConnections(int port)
{
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray hexPort = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int open = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> cols = line.simplified().split(' ');
        if (cols.size() > 3 && cols[2].endsWith(":" + hexPort) && cols[3] == "01")
            ++open;
    }
    return open;
}

} // namespace

class TestFleetWindow : public QObject {
    Q_OBJECT
private slots:
    void statesSummaryAndFilters()
    {
        SimProcess ok, password, garbage, drip;
        QVERIFY2(ok.start({"--name", "OK-PC", "--status", "0101"}), qPrintable(ok.error()));
        QVERIFY2(password.start({"--password", "pw"}), qPrintable(password.error()));
        QVERIFY2(garbage.start({"--all-bytes"}), qPrintable(garbage.error()));
        QVERIFY2(drip.start({"--drip-after", "1", "--drip-ms", "50"}), qPrintable(drip.error()));
        SimProcess gone;
        QVERIFY(gone.start({}));
        const int closed = gone.port();
        gone.stop();
        Fixture f({at(ok), at(password), at(password, "wrong"), at(garbage), at(drip),
                   ListRow{"127.0.0.1", "closed", QString::number(closed), ""},
                   ListRow{"127.0.0.2", "absent", "2046", ""}});
        FormFleet->FormShow();
        QCOMPARE(FormFleet->model()->rowCount(), 7);
        QVERIFY(Fixture::refresh());
        QCOMPARE(Fixture::states(), (QStringList{"ok", "password-needed", "password-refused", "no-status", "no-status",
                                                 "no-agent", "unavailable"}));
        const FleetRow& first = FormFleet->model()->row(0);
        QCOMPARE(first.status->agentName, QStringLiteral("OK-PC"));
        QCOMPARE(FormFleet->model()->index(0, FleetTableModel::State).data().toString(), QStringLiteral("OK"));
        QVERIFY(!FormFleet->model()->index(0, FleetTableModel::State).data(Qt::DecorationRole).isNull());
        QCOMPARE(FormFleet->model()->index(0, FleetTableModel::FirstClass).data().toString(),
                 QStringLiteral("blocked")); // CD-ROM is the status's second character
        QVERIFY(FormFleet->sLabelSummary->text().contains(QStringLiteral("No status: 2")));

        FormFleet->chkProblems->setChecked(true);
        QCOMPARE(FormFleet->filter()->rowCount(), 6);
        FormFleet->chkProblems->setChecked(false);
        FormFleet->filter()->setText(QStringLiteral("OK-PC"));
        QCOMPARE(FormFleet->filter()->rowCount(), 1);
        FormFleet->filter()->setText({});
        // The CD-ROM bar: one computer, blocked; a click on its segment
        // shows only that row, a second click every row again.
        ClassBar* cd = FormFleet->bars[0];
        QCOMPARE(cd->accessibleName(), QStringLiteral("CD-ROM: 0 enabled, 1 blocked, 0 drifted"));
        cd->resize(200, 40);
        const QPoint middle(100, 30);
        QCOMPARE(cd->segmentAt(middle), std::optional(FleetFilterModel::Segment::Blocked));
        QTest::mouseClick(cd, Qt::LeftButton, {}, middle);
        QCOMPARE(FormFleet->filter()->rowCount(), 1);
        QTest::mouseClick(cd, Qt::LeftButton, {}, middle);
        QCOMPARE(FormFleet->filter()->rowCount(), 7);

        // Sorted by state: the table's order of the states.
        FormFleet->ListFleet->sortByColumn(FleetTableModel::State, Qt::AscendingOrder);
        QCOMPARE(FormFleet->filter()->index(0, FleetTableModel::Who).data().toString(), QStringLiteral("127.0.0.2"));
    }

    // Drift, then "Apply to drifted": the batch run reaches the drifted
    // computer only.
    void applyToDriftedRunsOnlyTheDrifted()
    {
        SimProcess drifted, fine;
        QVERIFY2(drifted.start({"--status", "0000"}), qPrintable(drifted.error()));
        QVERIFY2(fine.start({"--status", "0100"}), qPrintable(fine.error()));
        Fixture f({at(drifted), at(fine)});
        PackOptions wanted;
        wanted.device(DeviceClass::CdRom) = {true, false}; // CD-ROM blocked
        const QString policy = f.dataDir + QStringLiteral("/FILES/policy.pac");
        SelectionFile::save(policy, {PackRow{true, "10.0.0.1", "", "1", ""}}, wanted);
        FormFleet->FormShow();
        QVERIFY(Fixture::refresh());
        PackFileDialog::setNextFileName(policy);
        FormFleet->btnWanted->click();
        QCOMPARE(FormFleet->model()->row(0).drift, QList<DeviceClass>{DeviceClass::CdRom});
        QVERIFY(FormFleet->model()->row(1).drift.isEmpty());
        QVERIFY(FormFleet->btnApply->isEnabled());
        FormFleet->chkDrifted->setChecked(true);
        QCOMPARE(FormFleet->filter()->rowCount(), 1);

        auto closed = armModalWait(
            QStringLiteral("FormPackCom"),
            [](QWidget* log) {
                spinUntil([] { return ConnectionOwner::isFree(); }, 15000);
                static_cast<QDialog*>(log)->reject();
            },
            15000, 20000);
        FormFleet->btnApply->click();
        QVERIFY(*closed);
        QTRY_VERIFY(drifted.transcript().contains("3#StopCD"));
        for (const QByteArray& line : fine.transcript())
            QVERIFY2(line == "Hello" || line == "4#status" || line == "QUIT", line.constData());
        // The batch window's list is empty again, as after a macro.
        QCOMPARE(FormPack->rows().size(), 0);
        // After it, a refresh finds no drift left.
        QVERIFY(Fixture::refresh());
        QVERIFY(FormFleet->model()->row(0).drift.isEmpty());
    }

    void stopLeavesNoConnectionOpen()
    {
        SimProcess slow;
        QVERIFY2(slow.start({"--delay-ms", "200"}), qPrintable(slow.error()));
        QList<ListRow> rows;
        for (int i = 0; i < 60; ++i)
            rows << at(slow);
        Fixture f(rows);
        FormFleet->FormShow();
        FormFleet->btnRefresh->click();
        QVERIFY(
            spinUntil([] { return FormFleet->model()->stateCounts()[fleetStateIndex(FleetState::Ok)] >= 2; }, 10000));
        FormFleet->btnStop->click();
        QVERIFY(spinUntil([] { return FormFleet->btnRefresh->isEnabled(); }, 15000));
        QVERIFY(Fixture::states().contains(QStringLiteral("-")));
        QTRY_COMPARE(openConnections(slow.port()), 0);
    }

    void exportCsvByteForByte()
    {
        SimProcess ok;
        QVERIFY2(ok.start({"--status", "1111"}), qPrintable(ok.error()));
        Fixture f({at(ok, "secret"), ListRow{"127.0.0.2", "away", "2046", ""}});
        FormFleet->FormShow();
        QVERIFY(Fixture::refresh());
        const QString path = f.dir.filePath(QStringLiteral("fleet.csv"));
        PackFileDialog::setNextFileName(path);
        FormFleet->btnExport->click();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes, FleetCsv::document(FormFleet->model()->rows()));
        QVERIFY(bytes.startsWith("address,name,port,comment,state,cdrom,floppy,flash,flash_write,"));
        QVERIFY(bytes.contains(",ok,blocked,blocked,blocked,blocked,SIM-PC,"));
        QVERIFY(!bytes.contains("secret"));
    }

    void screenshotsInBothLanguages_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("en") << 0;
        QTest::newRow("ru") << 1;
    }
    void screenshotsInBothLanguages()
    {
        QFETCH(int, language);
        SimProcess a, b, c;
        QVERIFY(a.start({"--name", "ACCOUNTS-01", "--status", "0101"}));
        QVERIFY(b.start({"--name", "ACCOUNTS-02", "--status", "0000"}));
        QVERIFY(c.start({"--password", "pw"}));
        Fixture f({at(a), at(b), at(c), ListRow{"127.0.0.2", "store-room", "2046", ""}}, language);
        PackOptions wanted;
        wanted.device(DeviceClass::Flash) = {true, false};
        const QString policy = f.dataDir + QStringLiteral("/FILES/usb-off.pac");
        SelectionFile::save(policy, {PackRow{true, "10.0.0.1", "", "1", ""}}, wanted);
        FormFleet->FormShow();
        FormFleet->show();
        QVERIFY(Fixture::refresh());
        QVERIFY(FormFleet->setWantedFile(policy));
        QCoreApplication::processEvents();
        const QString name = language ? QStringLiteral("ru") : QStringLiteral("en");
        QVERIFY(FormFleet->grab().save(outDir() + QStringLiteral("/fleet-") + name + QStringLiteral(".png")));
        // No caption cut short.
        for (QAbstractButton* button : FormFleet->findChildren<QAbstractButton*>()) {
            if (button->objectName().isEmpty())
                continue; // the filter's clear button
            QVERIFY2(button->sizeHint().width() <= button->width() + 1, qPrintable(button->objectName()));
        }
        FormFleet->hide();
    }
};

QTEST_MAIN(TestFleetWindow)
#include "test_fleet_window.moc"
