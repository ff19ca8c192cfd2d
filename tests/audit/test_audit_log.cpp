// The audit journal's file side: entries as lines, the hash chain across
// rotated files, what verify finds in a tampered journal, and the entries a
// journal that cannot be written keeps for the next chance.

#include "audit/AuditChain.h"
#include "audit/AuditLog.h"
#include "audit/AuditTrail.h"
#include "base/Errors.h"
#include "platform/SystemJournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelmora;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeContent(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

QList<QByteArray> linesOf(const QString& path)
{
    QList<QByteArray> lines = contentOf(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

AuditIdentity testIdentity()
{
    AuditIdentity id;
    id.user = QStringLiteral("alice");
    id.uid = 1001;
    id.host = QStringLiteral("console1");
    id.program = QStringLiteral("zelmora-admin");
    id.pid = 4242;
    return id;
}

AuditEntry deviceEntry(int n)
{
    AuditEntry e;
    e.action = AuditAction::Device;
    e.address = QStringLiteral("10.0.0.%1").arg(n);
    e.name = QStringLiteral("pc%1").arg(n);
    e.port = 4000;
    e.device = QStringLiteral("CD-ROM");
    e.direction = QStringLiteral("disable");
    e.outcome = AuditEntry::okText();
    return e;
}

class FakeJournal : public ISystemJournal {
public:
    bool send(const QList<QByteArray>& fields) override
    {
        sent.append(fields);
        return true;
    }
    QList<QList<QByteArray>> sent;
};

// Holds the folder's lock as another console would.
class HeldLock {
public:
    explicit HeldLock(const QString& folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        ::flock(m_fd, LOCK_EX);
    }
    ~HeldLock() { ::close(m_fd); }

private:
    int m_fd;
};

} // namespace

class TestAuditLog : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_dir;

    std::unique_ptr<AuditTrail> trailHere(int lockWaitMs = 300)
    {
        auto trail = std::make_unique<AuditTrail>(m_dir);
        trail->setIdentity(testIdentity());
        trail->setLockWaitMs(lockWaitMs);
        return trail;
    }
    QString logPath() const { return m_dir + QStringLiteral("/audit.log"); }

private slots:
    void init()
    {
        m_dir = m_tmp.path() + QStringLiteral("/") + QString::fromLatin1(QTest::currentTestFunction());
        QDir(m_dir).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir));
    }

    // Every kind of action and field survives the line and comes back.
    void entryRoundTrip_data()
    {
        QTest::addColumn<int>("action");
        for (int a = static_cast<int>(AuditAction::Device); a <= static_cast<int>(AuditAction::ListImport); ++a)
            QTest::newRow(qPrintable(auditActionName(static_cast<AuditAction>(a)))) << a;
    }
    void entryRoundTrip()
    {
        QFETCH(int, action);
        AuditEntry e = deviceEntry(7);
        e.action = static_cast<AuditAction>(action);
        e.time = QDateTime(QDate(2026, 12, 21), QTime(17, 55, 20, 123), Qt::UTC);
        e.user = QStringLiteral("Пётр \"admin\"\t\\");
        e.uid = 1002;
        e.host = QStringLiteral("h");
        e.program = QStringLiteral("zelmora-batch");
        e.pid = 99;
        e.run = QStringLiteral("run-1");
        e.outcome = QStringLiteral("Connection refused\nsecond line");
        e.fields = {QStringLiteral("address"), QStringLiteral("password")};
        e.count = action == static_cast<int>(AuditAction::ListImport) ? 12 : -1;
        e.prev = QString(64, QLatin1Char('a'));
        const QByteArray line = e.toJsonLine();
        QVERIFY(!line.contains('\n'));
        QVERIFY(line.startsWith("{\"time\":\"2026-12-21T17:55:20.123Z\""));
        QString error;
        const auto back = AuditEntry::fromJsonLine(line, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(*back, e);
    }

    void journalFields()
    {
        AuditEntry e = deviceEntry(3);
        e.time = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
        e.run = QStringLiteral("r");
        const QList<QByteArray> f = e.journalFields();
        QVERIFY(f.contains(QByteArray("MESSAGE_ID=") + AuditMessageId));
        QVERIFY(f.contains("ZELMORA_ADDRESS=10.0.0.3"));
        QVERIFY(f.contains("ZELMORA_DEVICE=CD-ROM"));
        QVERIFY(f.contains("ZELMORA_DIRECTION=disable"));
        QVERIFY(f.contains("ZELMORA_RUN=r"));
        QVERIFY(f.contains("ZELMORA_TIME=2026-01-02T03:04:05.006Z"));
        for (const QByteArray& field : f) {
            const QByteArray name = field.left(field.indexOf('='));
            for (const char c : name)
                QVERIFY2((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_', field.constData());
        }
    }

    // The trail fills in who records, sends to the journal, and chains.
    void recordsAndChains()
    {
        auto trailOwner = trailHere();
        AuditTrail& trail = *trailOwner;
        auto journal = std::make_shared<FakeJournal>();
        trail.setJournal(journal);
        for (int n = 1; n <= 3; ++n)
            QVERIFY(trail.record(deviceEntry(n)).written);
        const QList<QByteArray> lines = linesOf(logPath());
        QCOMPARE(lines.size(), 3);
        QByteArray prev = AuditChain::zeroHash();
        for (const QByteArray& line : lines) {
            const auto e = AuditEntry::fromJsonLine(line);
            QVERIFY(e);
            QCOMPARE(e->prev.toLatin1(), prev);
            QCOMPARE(e->user, QStringLiteral("alice"));
            QCOMPARE(e->uid, 1001);
            QCOMPARE(e->pid, 4242);
            QVERIFY(e->time.isValid());
            prev = AuditChain::lineHash(line);
        }
        QCOMPARE(journal->sent.size(), 3);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(logPath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0660u);
        QVERIFY(AuditChain::verify(m_dir).ok);
    }

    // Created 0660 whatever the umask says.
    void modeWhateverTheUmask()
    {
        const mode_t old = ::umask(0077);
        auto trailOwner = trailHere();
        AuditTrail& trail = *trailOwner;
        const bool written = trail.record(deviceEntry(1)).written;
        ::umask(old);
        QVERIFY(written);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(logPath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0660u);
    }

    // Past the size the file is renamed with its date and the chain goes on.
    void rotation()
    {
        auto trailOwner = trailHere();
        AuditTrail& trail = *trailOwner;
        trail.setMaxBytes(AuditLog::MinMaxBytes);
        int n = 0;
        QDateTime now(QDate(2026, 12, 21), QTime(10, 0), Qt::UTC);
        trail.setClock([&now] { return now; });
        while (AuditChain::files(m_dir).size() < 3 && n < 500) {
            QVERIFY(trail.record(deviceEntry(++n)).written);
            now = now.addSecs(1);
        }
        const QStringList files = AuditChain::files(m_dir);
        QCOMPARE(files.size(), 3);
        QVERIFY(AuditChain::isRotatedName(files[0]));
        QCOMPARE(files.last(), QStringLiteral("audit.log"));
        qint64 total = 0;
        for (const QString& f : files) {
            QVERIFY2(QFileInfo(m_dir + QLatin1Char('/') + f).size() <= AuditLog::MinMaxBytes, qPrintable(f));
            total += linesOf(m_dir + QLatin1Char('/') + f).size();
        }
        QCOMPARE(total, n);
        const auto first = AuditEntry::fromJsonLine(linesOf(m_dir + QLatin1Char('/') + files[1]).first());
        QCOMPARE(first->prev.toLatin1(), AuditChain::lineHash(linesOf(m_dir + QLatin1Char('/') + files[0]).last()));
        const AuditChain::Verdict v = AuditChain::verify(m_dir);
        QVERIFY2(v.ok, qPrintable(v.problem));
        QCOMPARE(v.lines, n);
        QCOMPARE(v.fileCount, 3);
    }

    // Rotated files sort by their time, a second one of the same second after.
    void rotatedNamesSort()
    {
        const QDateTime t(QDate(2026, 12, 21), QTime(9, 5, 7), Qt::UTC);
        QCOMPARE(AuditChain::rotatedName(t), QStringLiteral("audit-20261221-090507.log"));
        QCOMPARE(AuditChain::rotatedName(t, 2), QStringLiteral("audit-20261221-090507-2.log"));
        for (const QString& name :
             {AuditChain::rotatedName(t, 10), AuditChain::rotatedName(t, 2), AuditChain::rotatedName(t),
              QStringLiteral("audit.log"), QStringLiteral("audit-x.log"), AuditChain::rotatedName(t.addDays(-1))})
            writeContent(m_dir + QLatin1Char('/') + name, {});
        QCOMPARE(AuditChain::files(m_dir), (QStringList{AuditChain::rotatedName(t.addDays(-1)),
                                                        AuditChain::rotatedName(t), AuditChain::rotatedName(t, 2),
                                                        AuditChain::rotatedName(t, 10), QStringLiteral("audit.log")}));
    }

    // What verify finds: the first line whose prev does not follow, or that is
    // no entry, by file and number.
    void verifyFinds_data()
    {
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<int>("file"); // index in files()
        QTest::addColumn<int>("line");
        QTest::newRow("changed line") << "change 2" << 1 << 3;
        QTest::newRow("inserted line") << "insert 2" << 1 << 3;
        QTest::newRow("removed line") << "remove 2" << 1 << 2;
        QTest::newRow("truncated line") << "truncate" << 1 << 5;
        QTest::newRow("rotated file's last line changed") << "rotated-last" << 1 << 1;
        QTest::newRow("rotated file removed") << "rotated-gone" << 0 << 1;
        QTest::newRow("first line not from zeros") << "first" << 0 << 1;
    }
    void verifyFinds()
    {
        QFETCH(QString, tamper);
        QFETCH(int, file);
        QFETCH(int, line);
        auto trailOwner = trailHere();
        AuditTrail& trail = *trailOwner;
        // Five lines in the rotated file, five in audit.log.
        for (int n = 1; n <= 5; ++n)
            QVERIFY(trail.record(deviceEntry(n)).written);
        const QString rotated = m_dir + QStringLiteral("/audit-20261221-100000.log");
        QVERIFY(QFile::rename(logPath(), rotated));
        for (int n = 6; n <= 10; ++n)
            QVERIFY(trail.record(deviceEntry(n)).written);
        QVERIFY(AuditChain::verify(m_dir).ok);

        QList<QByteArray> current = linesOf(logPath());
        QList<QByteArray> old = linesOf(rotated);
        auto join = [](const QList<QByteArray>& lines) { return lines.join('\n') + '\n'; };
        if (tamper == QLatin1String("change 2"))
            current[1].replace("disable", "enable!");
        else if (tamper == QLatin1String("insert 2"))
            current.insert(2, current[1]);
        else if (tamper == QLatin1String("remove 2"))
            current.removeAt(1);
        else if (tamper == QLatin1String("rotated-last"))
            old.last().replace("10.0.0.5", "10.0.0.9");
        else if (tamper == QLatin1String("rotated-gone"))
            old.clear();
        else if (tamper == QLatin1String("first"))
            old.removeFirst();
        if (tamper == QLatin1String("truncate")) {
            QByteArray data = join(current);
            data.chop(20);
            writeContent(logPath(), data);
        } else {
            writeContent(logPath(), join(current));
        }
        if (old.isEmpty())
            QVERIFY(QFile::remove(rotated));
        else
            writeContent(rotated, join(old));

        const AuditChain::Verdict v = AuditChain::verify(m_dir);
        QVERIFY(!v.ok);
        QCOMPARE(v.file, AuditChain::files(m_dir).at(file));
        QCOMPARE(v.line, line);
        QVERIFY(!v.problem.isEmpty());
    }

    // A cut-off last line (a crash elsewhere, or tampering) stays a line of its
    // own: the next entry begins a new line, and verify points at the cut one.
    void appendAfterCutLine()
    {
        auto trailOwner = trailHere();
        AuditTrail& trail = *trailOwner;
        QVERIFY(trail.record(deviceEntry(1)).written);
        QVERIFY(trail.record(deviceEntry(2)).written);
        QByteArray data = contentOf(logPath());
        data.chop(10);
        writeContent(logPath(), data);
        QVERIFY(trail.record(deviceEntry(3)).written);
        const QList<QByteArray> lines = linesOf(logPath());
        QCOMPARE(lines.size(), 3);
        QVERIFY(AuditEntry::fromJsonLine(lines[2]));
        QCOMPARE(AuditEntry::fromJsonLine(lines[2])->prev.toLatin1(), AuditChain::lineHash(lines[1]));
        const AuditChain::Verdict v = AuditChain::verify(m_dir);
        QVERIFY(!v.ok);
        QCOMPARE(v.line, 2);
    }

    // Another console holds the folder's lock past the wait: the entry is kept
    // with its time and written first at the next chance.
    void heldLockKeepsEntry()
    {
        auto trailOwner = trailHere(200);
        AuditTrail& trail = *trailOwner;
        QVERIFY(trail.record(deviceEntry(1)).written);
        const QDateTime heldAt = QDateTime::currentDateTimeUtc();
        AuditTrail::Recorded r;
        {
            HeldLock held(m_dir);
            AuditEntry e = deviceEntry(2);
            e.time = heldAt;
            r = trail.record(e);
        }
        QVERIFY(!r.written);
        QCOMPARE(r.pending, 1);
        QVERIFY2(r.error.contains(m_dir), qPrintable(r.error));
        QVERIFY(auditTroubleText(r).contains(r.error));
        QCOMPARE(linesOf(logPath()).size(), 1);
        QTest::qWait(20);
        const AuditTrail::Recorded next = trail.record(deviceEntry(3));
        QVERIFY(next.written);
        QCOMPARE(next.pending, 0);
        const QList<QByteArray> lines = linesOf(logPath());
        QCOMPARE(lines.size(), 3);
        const auto kept = AuditEntry::fromJsonLine(lines[1]);
        QCOMPARE(kept->address, QStringLiteral("10.0.0.2"));
        QCOMPARE(kept->time, heldAt);
        QVERIFY(AuditChain::verify(m_dir).ok);
    }

    // A file that may not be used (a folder in its place) fails as the other
    // data files do, and nothing is lost.
    void unusableFileKeepsEntry()
    {
        QVERIFY(QDir().mkpath(logPath()));
        auto trailOwner = trailHere();
        AuditTrail& trail = *trailOwner;
        const AuditTrail::Recorded r = trail.record(deviceEntry(1));
        QVERIFY(!r.written);
        QCOMPARE(trail.pending(), 1);
        QVERIFY(QDir(logPath()).removeRecursively());
        QVERIFY(trail.flush().written);
        QCOMPARE(linesOf(logPath()).size(), 1);
    }

    // audit.log goes through the data folder's file layer: a link planted by
    // another user is never followed, and the entry is kept.
    void plantedLinkRefused()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to plant a link owned by another user");
        const QString target = m_dir + QStringLiteral("/elsewhere");
        writeContent(target, "x\n");
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(logPath()).constData()), 0);
        QCOMPARE(::lchown(QFile::encodeName(logPath()).constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_dir).constData(), 01777), 0);
        QCOMPARE(::chown(QFile::encodeName(m_dir).constData(), 1234, 1234), 0);
        auto trailOwner = trailHere();
        AuditTrail& trail = *trailOwner;
        const AuditTrail::Recorded r = trail.record(deviceEntry(1));
        QVERIFY(!r.written);
        QCOMPARE(r.pending, 1);
        QCOMPARE(contentOf(target), QByteArray("x\n"));
    }

    // A missing audit.log after a rotation (its new file could not be made)
    // chains to the newest rotated file, not to zeros.
    void newFileChainsToRotated()
    {
        auto trailOwner = trailHere();
        AuditTrail& trail = *trailOwner;
        QVERIFY(trail.record(deviceEntry(1)).written);
        QVERIFY(QFile::rename(logPath(), m_dir + QStringLiteral("/audit-20261221-100000.log")));
        QVERIFY(trail.record(deviceEntry(2)).written);
        QVERIFY(AuditChain::verify(m_dir).ok);
    }
};

QTEST_GUILESS_MAIN(TestAuditLog)
#include "test_audit_log.moc"
