// Finding agents between the lab's hosts, from host a (10.77.0.1): on
// 10.77.0.0/24 an agent on b (10.77.0.2) greets, the router (10.77.0.254)
// runs an agent that never greets, a itself has the port closed, and the
// other 251 addresses are absent (10.77.0.99 among them). Only b is found;
// each agent's transcript holds "Hello" and "QUIT" and nothing else; the same
// through zelmora-list scan, in text and JSON, and in the Find computers
// window (with its screenshots in both languages).
#include "LabSupport.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "base/UiPost.h"
#include "enrol/AgentScan.h"
#include "enrol/ScanRange.h"
#include "enrol/ui/ScanWindow.h"
#include "widgets/MessageBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace zelmora;

namespace {

const QString kSim = QStringLiteral(ZELMORA_AGENT_SIM);
const QString kList = QStringLiteral(ZELMORA_LIST_PROGRAM);
const QString kPort = QStringLiteral("5731");

QList<QByteArray> lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> out = f.readAll().split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

} // namespace

class TestScanLab : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    lab::LabProcess m_agent, m_silent;

    QString transcript(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        MessageTable::fill(MessageLanguage::English);
        UiPost::install();
        if (!lab::unavailableReason(true).isEmpty())
            return;
        // The transcripts are written by root's simulators in other hosts.
        QVERIFY(m_agent.start("b", kSim,
                              {"--bind", "10.77.0.2", "--port", kPort, "--name", "HOST-B", "--password", "pw",
                               "--transcript", transcript("b.txt")}));
        QVERIFY(m_silent.start(
            "r1", kSim,
            {"--bind", "10.77.0.254", "--port", kPort, "--silent-greeting", "--transcript", transcript("r1.txt")}));
        QTest::qWait(300); // both listening
    }

    void scanTheSubnet()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        // The simulators keep their transcripts open: what a search adds is
        // what comes after the lines already there.
        const QList<QByteArray> b = lines(transcript("b.txt"));
        const QList<QByteArray> r1 = lines(transcript("r1.txt"));
        const ScanRange range = parseScanRange(QStringLiteral("10.77.0.0/24"));
        QCOMPARE(range.addresses.size(), 254);
        QVERIFY(range.addresses.contains(0x0A4D0063)); // the absent 10.77.0.99
        AgentScan scan;
        int lastDone = 0;
        QElapsedTimer t;
        t.start();
        const ScanResult r = scan.run(range.addresses, kPort.toInt(), [&](int done, int) { lastDone = done; });
        QCOMPARE(lastDone, 254);
        QCOMPARE(r.found.size(), 1);
        QCOMPARE(r.found.front().address, QStringLiteral("10.77.0.2"));
        QCOMPARE(r.found.front().name, QStringLiteral("HOST-B"));
        QVERIFY(r.found.front().password);
        QCOMPARE(r.refused, 1);    // a's own closed port
        QCOMPARE(r.noGreeting, 1); // the silent router
        QCOMPARE(r.noAnswer, 251);
        // 254 starts at 200 a second cannot take less than 1.26 s.
        QVERIFY(t.elapsed() >= 1260);
        QTRY_COMPARE(lines(transcript("b.txt")), (b + QList<QByteArray>{"Hello", "QUIT"}));
        QTRY_COMPARE(lines(transcript("r1.txt")), (r1 + QList<QByteArray>{"Hello", "QUIT"}));
    }

    void throughTheCommand()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        const QList<QByteArray> b = lines(transcript("b.txt"));
        QTemporaryDir home;
        QDir().mkpath(home.filePath("config"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_CONFIG_DIRS", home.filePath("xdg"));
        for (bool json : {false, true}) {
            QProcess p;
            p.setProcessEnvironment(env);
            QStringList args{"scan", "10.77.0.1-10.77.0.3", "--port", kPort};
            if (json)
                args << "--json";
            p.start(kList, args);
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 0);
            const QByteArray out = p.readAllStandardOutput();
            if (json) {
                const QJsonObject o = QJsonDocument::fromJson(out.trimmed()).object();
                QCOMPARE(o.value("address").toString(), QStringLiteral("10.77.0.2"));
                QCOMPARE(o.value("port").toInt(), kPort.toInt());
                QCOMPARE(o.value("name").toString(), QStringLiteral("HOST-B"));
                QCOMPARE(o.value("password").toBool(), true);
            } else {
                QCOMPARE(out, "10.77.0.2\t" + kPort.toUtf8() + "\tHOST-B\tpassword\n");
            }
            QVERIFY(p.readAllStandardError().contains("Agents found: 1, refused: 1, no answer: 1, no greeting: 0"));
        }
        // Nothing found: exit 1.
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(kList, {"scan", "10.77.0.1", "--port", kPort});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QTRY_COMPARE(lines(transcript("b.txt")), (b + QList<QByteArray>{"Hello", "QUIT", "Hello", "QUIT"}));
    }

    void findWindow()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        const QString shots = qEnvironmentVariable("ZELMORA_SCREENSHOT_DIR");
        for (bool russian : {false, true}) {
            setLanguageIndex(russian ? 1 : 0);
            MessageTable::fill(russian ? MessageLanguage::Russian : MessageLanguage::English);
            ScanWindow w;
            w.show();
            QCOMPARE(w.windowTitle(), russian ? QStringLiteral("Поиск компьютеров") : QStringLiteral("Find computers"));
            QVERIFY(!w.ButtonImport->isEnabled());
            w.EditRange->setText(QStringLiteral("10.77.0.1-10.77.0.3"));
            w.EditPort->setText(kPort);
            QSignalSpy ended(&w, &ScanWindow::searchEnded);
            w.ButtonStart->click();
            QVERIFY(w.running());
            QVERIFY(!w.ButtonStart->isEnabled());
            QVERIFY(ended.wait(20000));
            QCOMPARE(w.ListFound->model()->rowCount(), 1);
            QCOMPARE(w.ListFound->model()->index(0, 0).data().toString(), QStringLiteral("10.77.0.2"));
            QCOMPARE(w.ListFound->model()->index(0, 2).data().toString(), QStringLiteral("HOST-B"));
            QVERIFY(w.ButtonImport->isEnabled());
            const QList<ImportRow> rows = w.chosenRows();
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.front().entry.ip, QStringLiteral("10.77.0.2"));
            QCOMPARE(rows.front().entry.port, kPort);
            QCOMPARE(rows.front().entry.comment, QStringLiteral("HOST-B"));
            QCOMPARE(w.LabelSummary->text(),
                     russian ? QString::fromUtf8("Найдено агентов: 1, отказ: 1, нет ответа: 1, нет приветствия: 0")
                             : QStringLiteral("Agents found: 1, refused: 1, no answer: 1, no greeting: 0"));
            for (QPushButton* b : {w.ButtonStart, w.ButtonStop, w.ButtonImport, w.ButtonClose})
                QVERIFY(b->sizeHint().width() <= b->width());
            if (!shots.isEmpty())
                QVERIFY(w.grab().save(shots + QStringLiteral("/find-%1.png").arg(russian ? "ru" : "en")));
        }
        setLanguageIndex(0);
        MessageTable::fill(MessageLanguage::English);
    }

    void findWindowRefusesBadRange()
    {
        ScanWindow w;
        QList<QString> shown;
        w.EditRange->setText(QStringLiteral("127.0.0.0/24"));
        setMessageHook([&](const ShownMessage& m) {
            shown << m.text;
            return MsgResult::Ok;
        });
        w.ButtonStart->click();
        setMessageHook({});
        QCOMPARE(shown, QList<QString>{QStringLiteral("The range holds loopback addresses (127.x.x.x)")});
        QVERIFY(!w.running());
    }
};

QTEST_MAIN(TestScanLab)
#include "test_scan_lab.moc"
