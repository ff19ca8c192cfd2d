// zelmora-audit's two commands over a journal of the test's own: what show
// prints under each filter, what verify says of a good and a broken chain,
// and the exit status of bad input.

#include "audit/AuditCommand.h"
#include "audit/AuditFilter.h"
#include "audit/AuditTrail.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace zelmora;

namespace {

struct Ran {
    int exit = -1;
    QByteArray out;
    QByteArray err;
};

class MemoryStore : public ISettingsStore {
public:
    QString dir;
    QString readString(const QString&) override { return dir; }
    std::int32_t readInteger(const QString&) override { return 0; }
    void writeInteger(const QString&, std::int32_t) override {}
    void writeString(const QString&, const QString&) override {}
    bool contains(const QString&) override { return true; }
};

} // namespace

class TestAuditCommand : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_dir;
    MemoryStore m_store;

    Ran run(const QStringList& args)
    {
        Ran r;
        r.exit = AuditCommand::run(
            QStringList{QStringLiteral("zelmora-audit")} + args, m_store, [&r](const QByteArray& b) { r.out += b; },
            [&r](const QByteArray& b) { r.err += b; });
        return r;
    }

private slots:
    void initTestCase()
    {
        m_dir = m_tmp.path() + QStringLiteral("/data");
        QVERIFY(QDir().mkpath(m_dir));
        m_store.dir = m_dir;
        AuditTrail trail(m_dir);
        const struct {
            const char* user;
            qint64 uid;
            const char* address;
            const char* name;
            const char* time;
        } rows[] = {
            {"alice", 1001, "10.0.0.1", "PC-1", "2026-12-20T09:00:00.000Z"},
            {"bob", 1002, "10.0.0.2", "PC-2", "2026-12-21T10:00:00.000Z"},
            {"alice", 1001, "10.0.0.2", "PC-2", "2026-12-21T23:30:00.000Z"},
            {"bob", 1002, "10.0.0.1", "PC-1", "2026-12-22T08:00:00.000Z"},
        };
        for (const auto& r : rows) {
            AuditEntry e;
            e.user = QString::fromLatin1(r.user);
            e.uid = r.uid;
            e.address = QString::fromLatin1(r.address);
            e.name = QString::fromLatin1(r.name);
            e.time = QDateTime::fromString(QString::fromLatin1(r.time), Qt::ISODateWithMs);
            e.device = QStringLiteral("cdrom");
            e.direction = QStringLiteral("disable");
            e.outcome = AuditEntry::okText();
            QVERIFY(trail.record(e).written);
        }
    }

    void show_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QList<int>>("rows"); // the entries printed, by their order above
        QTest::newRow("all") << QStringList{"show"} << QList<int>{0, 1, 2, 3};
        QTest::newRow("by address") << QStringList{"show", "--computer", "10.0.0.1"} << QList<int>{0, 3};
        QTest::newRow("by name, any case") << QStringList{"show", "--computer", "pc-2"} << QList<int>{1, 2};
        QTest::newRow("by user") << QStringList{"show", "--user", "alice"} << QList<int>{0, 2};
        QTest::newRow("by uid") << QStringList{"show", "--user", "1002"} << QList<int>{1, 3};
        QTest::newRow("since a UTC time") << QStringList{"show", "--since", "2026-12-21T10:00Z"} << QList<int>{1, 2, 3};
        QTest::newRow("until a UTC time")
            << QStringList{"show", "--until", "2026-12-21 10:00:00+00:00"} << QList<int>{0};
        QTest::newRow("both, and a user")
            << QStringList{"show", "--since", "2026-12-20T12:00Z", "--until", "2026-12-22T12:00Z", "--user", "bob"}
            << QList<int>{1, 3};
        QTest::newRow("nothing matches") << QStringList{"show", "--computer", "10.9.9.9"} << QList<int>{};
    }
    void show()
    {
        QFETCH(QStringList, args);
        QFETCH(QList<int>, rows);
        const QStringList times{"2026-12-20 09:00", "2026-12-21 10:00", "2026-12-21 23:30", "2026-12-22 08:00"};
        const Ran r = run(args);
        QCOMPARE(r.exit, 0);
        QVERIFY(r.err.isEmpty());
        QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i)
            QVERIFY2(lines[i].startsWith(times[rows[i]]), qPrintable(lines[i]));
    }

    // --json prints the stored lines, chain and all.
    void showJson()
    {
        const Ran r = run({"show", "--json", "--user", "bob"});
        QCOMPARE(r.exit, 0);
        QFile file(m_dir + QStringLiteral("/audit.log"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> stored = file.readAll().split('\n');
        QCOMPARE(r.out, stored[1] + '\n' + stored[3] + '\n');
    }

    // A date alone given to --until takes in the whole day (local time).
    void untilADateTakesTheDay()
    {
        const auto end = AuditFilter::parseTime(QStringLiteral("2026-12-21"), true);
        QVERIFY(end);
        QCOMPARE(*end, QDateTime(QDate(2026, 12, 22), QTime(0, 0), Qt::LocalTime));
        QCOMPARE(*AuditFilter::parseTime(QStringLiteral("2026-12-21")),
                 QDateTime(QDate(2026, 12, 21), QTime(0, 0), Qt::LocalTime));
    }

    void verifyGoodAndBroken()
    {
        Ran r = run({"verify"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.startsWith("ok: 4 entries in 1 files"), r.out.constData());

        const QString copy = m_tmp.path() + QStringLiteral("/broken");
        QVERIFY(QDir().mkpath(copy));
        QFile in(m_dir + QStringLiteral("/audit.log"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray data = in.readAll();
        data.replace("PC-2", "PC-9");
        QFile out(copy + QStringLiteral("/audit.log"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(data);
        out.close();
        r = run({"verify", "--folder", copy});
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.out.startsWith("audit.log:3: does not follow line 2"), r.out.constData());
    }

    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("no command") << QStringList{} << "no command";
        QTest::newRow("unknown command") << QStringList{"list"} << "unknown command";
        QTest::newRow("two commands") << QStringList{"show", "verify"} << "one command";
        QTest::newRow("unknown option") << QStringList{"show", "--nope"} << "nope";
        QTest::newRow("bad since") << QStringList{"show", "--since", "yesterday"} << "--since";
        QTest::newRow("bad until") << QStringList{"show", "--until", "2026-13-01"} << "--until";
        QTest::newRow("filter on verify") << QStringList{"verify", "--user", "bob"} << "show only";
        QTest::newRow("missing value") << QStringList{"show", "--computer"} << "computer";
    }
    void badInput()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        const Ran r = run(args);
        QCOMPARE(r.exit, 2);
        QVERIFY(r.out.isEmpty());
        const QList<QByteArray> lines = r.err.split('\n');
        QVERIFY2(lines.value(0).startsWith("zelmora-audit: ") && lines.value(0).contains(says.toUtf8()),
                 r.err.constData());
        QCOMPARE(lines.value(1), QByteArray("Try 'zelmora-audit --help' for more information."));
    }

    void noDataFolder()
    {
        const QString saved = m_store.dir;
        m_store.dir.clear();
        const Ran r = run({"verify"});
        m_store.dir = saved;
        QCOMPARE(r.exit, 2);
        QVERIFY(r.err.contains("DirAdmin"));
    }

    void unreadableJournal()
    {
        const Ran r = run({"show", "--folder", m_tmp.path() + QStringLiteral("/no-such-folder")});
        QCOMPARE(r.exit, 1);
        QVERIFY(r.err.startsWith("zelmora-audit: "));
    }
};

QTEST_GUILESS_MAIN(TestAuditCommand)
#include "test_audit_command.moc"
