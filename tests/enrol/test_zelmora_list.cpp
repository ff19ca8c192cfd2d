// zelmora-list, the real program over a data folder and settings file of the
// test's own: its arguments (help, version, unknown options), import with its
// verdicts and exit status (bad rows refuse the file, --skip-bad, --dry-run,
// --update), export read back adding nothing, show, the reasons in the
// settings' language, and two imports at once losing nothing.
#include "SimProcess.h"
#include "TlsTunnel.h"
#include "records/ComputerFile.h"
#include "records/ComputerRecord.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace zelmora;

namespace {

const QString kProgram = QStringLiteral(ZELMORA_LIST_PROGRAM);

struct Setting {
    QTemporaryDir dir;
    QString data = dir.filePath("data");

    explicit Setting(int language = 0)
    {
        QDir().mkpath(data);
        QDir().mkpath(dir.filePath("config/Zelmora"));
        QDir().mkpath(dir.filePath("xdg"));
        QFile(list()).open(QIODevice::WriteOnly);
        QFile f(dir.filePath("config/Zelmora/Zelmora.conf"));
        f.open(QIODevice::WriteOnly);
        f.write("[General]\nDirAdmin=" + data.toUtf8() + "\nLangAdmin=" + QByteArray::number(language) + "\n");
    }
    QString list() const { return data + "/pcdata.dt"; }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        e.insert("XDG_CONFIG_DIRS", dir.filePath("xdg"));
        return e;
    }
};

struct Result {
    int status = -1;
    QByteArray out, err;
};

Result finish(QProcess& p)
{
    Result r;
    if (!p.waitForFinished(60000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

Result run(const Setting& s, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(s.env());
    p.start(kProgram, args);
    return finish(p);
}

QStringList listed(const Setting& s)
{
    QStringList out;
    for (const ComputerRecord& r : ComputerFile(s.list()).readAll())
        out << (r.IpAddress.isEmpty() ? r.ComputerName : r.IpAddress) + ':' + r.PortText + ':' + r.Comment;
    return out;
}

} // namespace

class TestZelmoraList : public QObject {
    Q_OBJECT
private slots:
    void arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("Usage: zelmora-list") << QByteArray();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << QByteArray("import FILE") << QByteArray();
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QByteArray("zelmora-list 1.") << QByteArray();
        QTest::newRow("unknown option") << QStringList{"show", "--bogus"} << 2 << QByteArray()
                                        << QByteArray("zelmora-list: Unknown option 'bogus'.\nTry 'zelmora-list "
                                                      "--help' for more information.\n");
        QTest::newRow("no command") << QStringList{} << 2 << QByteArray() << QByteArray("no command given");
        QTest::newRow("unknown command") << QStringList{"frob"} << 2 << QByteArray() << QByteArray("unknown command");
        QTest::newRow("import without file")
            << QStringList{"import"} << 2 << QByteArray() << QByteArray("import needs the CSV file");
        QTest::newRow("option of another command")
            << QStringList{"show", "--update"} << 2 << QByteArray() << QByteArray("--update is an option of import");
        QTest::newRow("missing file") << QStringList{"import", "/nonexistent/x.csv"} << 2 << QByteArray()
                                      << QByteArray("no such file");
    }
    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        Setting s;
        const Result r = run(s, args);
        QCOMPARE(r.status, status);
        if (out.isEmpty())
            QVERIFY(r.out.isEmpty());
        else
            QVERIFY2(r.out.contains(out), r.out.constData());
        if (err.isEmpty())
            QVERIFY(r.err.isEmpty());
        else
            QVERIFY2(r.err.contains(err), r.err.constData());
    }

    void importRefusesBadRowsUnlessSkipped()
    {
        Setting s;
        const QString csv = s.write("in.csv", "address,port,comment\n10.0.0.1,2046,one\n1.2.3,2046,bad\n"
                                              "pc-two,2046,two\n10.0.0.4,99x\n");
        Result r = run(s, {"import", csv});
        QCOMPARE(r.status, 2);
        QCOMPARE(r.err, (csv + ":3: Not correct IP\n" + csv +
                         ":5: The port must be digits only, at most 6 of them\nzelmora-list: 2 rows have errors: "
                         "nothing was imported\n")
                            .toUtf8());
        QVERIFY(listed(s).isEmpty());

        r = run(s, {"import", csv, "--dry-run", "--skip-bad"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.contains(csv.toUtf8() + ":2: Add 10.0.0.1:2046\n"), r.out.constData());
        QVERIFY(r.out.contains(csv.toUtf8() + ":3: Error 1.2.3:2046 (Not correct IP)\n"));
        QVERIFY(listed(s).isEmpty());

        QVERIFY(!QFile::exists(s.data + "/audit.log")); // nothing written, nothing to record

        r = run(s, {"import", "--skip-bad", csv});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.out, QByteArray("Added: 2, updated: 0, duplicates skipped: 0, rows with errors: 2\n"));
        QCOMPARE(listed(s), (QStringList{"10.0.0.1:2046:one", "pc-two:2046:two"}));
        // The import is one entry of the audit journal, with its count.
        QFile audit(s.data + "/audit.log");
        QVERIFY(audit.open(QIODevice::ReadOnly));
        const QList<QByteArray> entries = audit.readAll().trimmed().split('\n');
        QCOMPARE(entries.size(), 1);
        const QJsonObject entry = QJsonDocument::fromJson(entries.front()).object();
        QCOMPARE(entry.value("action").toString(), QStringLiteral("list-import"));
        QCOMPARE(entry.value("count").toInt(), 2);
    }

    void duplicatesSkippedOrUpdated()
    {
        Setting s;
        QCOMPARE(run(s, {"import", s.write("a.csv", "10.0.0.1,2046,one\n")}).status, 0);
        const QString again = s.write("b.csv", "10.0.0.1,2046,changed\n10.0.0.2\n");
        Result r = run(s, {"import", again});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QByteArray("Added: 1, updated: 0, duplicates skipped: 1, rows with errors: 0\n"));
        QCOMPARE(listed(s), (QStringList{"10.0.0.1:2046:one", "10.0.0.2:2046:"}));
        r = run(s, {"import", "--update", again});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QByteArray("Added: 0, updated: 2, duplicates skipped: 0, rows with errors: 0\n"));
        QCOMPARE(listed(s), (QStringList{"10.0.0.1:2046:changed", "10.0.0.2:2046:"}));
    }

    void exportShowAndReadBack()
    {
        Setting s;
        QCOMPARE(run(s, {"show"}).status, 1); // nothing there
        QCOMPARE(
            run(s, {"import", s.write("a.csv", "10.0.0.1,2046,\"one, two\",secret\npc-x,7,\"line\nbreak\"\n")}).status,
            0);
        Result r = run(s, {"export"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QByteArray("address,port,comment\r\n10.0.0.1,2046,\"one, two\"\r\npc-x,7,\"line\nbreak\"\r\n"));
        const QString file = s.dir.filePath("out.csv");
        QCOMPARE(run(s, {"export", file}).status, 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), r.out);
        r = run(s, {"import", file});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QByteArray("Added: 0, updated: 0, duplicates skipped: 2, rows with errors: 0\n"));
        QCOMPARE(listed(s).size(), 2);

        r = run(s, {"show"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QByteArray("1\t10.0.0.1\t\t2046\tone, two\tpassword\n2\t\tpc-x\t7\tline break\t-\n"));
        r = run(s, {"show", "--json"});
        QCOMPARE(r.status, 0);
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        const QJsonObject o = QJsonDocument::fromJson(lines.at(0)).object();
        QCOMPARE(o.value("address").toString(), QStringLiteral("10.0.0.1"));
        QCOMPARE(o.value("port").toString(), QStringLiteral("2046"));
        QCOMPARE(o.value("password").toBool(), true);
        QCOMPARE(QJsonDocument::fromJson(lines.at(1)).object().value("name").toString(), QStringLiteral("pc-x"));
    }

    void reasonsInTheSettingsLanguage()
    {
        Setting s(1);
        const Result r = run(s, {"import", s.write("a.csv", "1.2.3\n,5\n")});
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(QString::fromUtf8(":1: Не корректный IP\n").toUtf8()), r.err.constData());
        QVERIFY(r.err.contains(QString::fromUtf8(":2: Не задано имя компьютера\n").toUtf8()));
    }

    void emptyFileIsNothingFound()
    {
        Setting s;
        const Result r = run(s, {"import", s.write("a.csv", "address,port\n\n")});
        QCOMPARE(r.status, 1);
        QVERIFY(r.err.contains("The file holds no computers"));
    }

    // Two consoles' imports at the same moment: each is one change under the
    // folder's lock on the list as it then is, so every computer of both
    // files ends up in the list once.
    void twoImportsAtOnceLoseNothing()
    {
        Setting s;
        for (int round = 0; round < 3; ++round) {
            QByteArray a, b;
            for (int i = 0; i < 300; ++i) {
                a += QByteArray("10.") + QByteArray::number(round) + ".1." + QByteArray::number(i % 250) + "," +
                     QByteArray::number(2000 + i / 250) + "\n";
                b += QByteArray("10.") + QByteArray::number(round) + ".2." + QByteArray::number(i % 250) + "," +
                     QByteArray::number(2000 + i / 250) + "\n";
            }
            // One row both files hold: added once, skipped by the other.
            a += "pc-shared-" + QByteArray::number(round) + "\n";
            b += "pc-shared-" + QByteArray::number(round) + "\n";
            QProcess p1, p2;
            p1.setProcessEnvironment(s.env());
            p2.setProcessEnvironment(s.env());
            p1.start(kProgram, {"import", s.write("a.csv", a)});
            p2.start(kProgram, {"import", s.write("b.csv", b)});
            const Result r1 = finish(p1);
            const Result r2 = finish(p2);
            QCOMPARE(r1.status, 0);
            QCOMPARE(r2.status, 0);
            QVERIFY(r1.out.contains("duplicates skipped: 1") != r2.out.contains("duplicates skipped: 1"));
        }
        const QStringList all = listed(s);
        QCOMPARE(all.size(), 3 * 601);
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), all.size());
    }

    // trust and untrust: the key read without a line of the protocol, pinned
    // only when confirmed, and a port without TLS refused.
    void trustAndUntrust()
    {
        if (zelmora::testing::stunnelProgram().isEmpty())
            QSKIP("stunnel4 is not installed (scripts/deps.sh installs it)");
        zelmora::testing::SimProcess sim;
        QVERIFY2(sim.start({}, QStringLiteral(ZELMORA_AGENT_SIM)), qPrintable(sim.error()));
        zelmora::testing::TestKey key;
        zelmora::testing::StunnelProcess tunnel;
        QVERIFY2(tunnel.start(key, sim.port()), qPrintable(tunnel.error()));
        Setting s;
        const QString target = QStringLiteral("127.0.0.1:%1").arg(tunnel.port());
        const QString pins = s.data + "/tlspins.txt";
        auto pinFile = [&] {
            QFile f(pins);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };

        QProcess asked;
        asked.setProcessEnvironment(s.env());
        asked.start(kProgram, {"trust", target});
        asked.write("n\n");
        asked.closeWriteChannel();
        Result r = finish(asked);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.contains(key.fingerprint()), r.out.constData());
        QVERIFY(pinFile().isEmpty());

        r = run(s, {"trust", target, "--yes"});
        QCOMPARE(r.status, 0);
        QCOMPARE(pinFile(), target.toLatin1() + ' ' + key.fingerprint() + '\n');
        r = run(s, {"untrust", target});
        QCOMPARE(r.status, 0);
        QVERIFY(pinFile().isEmpty());
        r = run(s, {"untrust", target});
        QCOMPARE(r.status, 1);

        r = run(s, {"trust", QStringLiteral("127.0.0.1:%1").arg(sim.port()), "--yes"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("TLS"), r.err.constData());
        r = run(s, {"trust", "pc 7", "--yes"});
        QCOMPARE(r.status, 2);
        // The probe of the plain port sent a TLS hello and not a line of the protocol.
        for (const QByteArray& l : sim.transcript())
            QVERIFY2(l != "Hello" && l != "QUIT", l.constData());
    }
};

QTEST_GUILESS_MAIN(TestZelmoraList)
#include "test_zelmora_list.moc"
