// Several consoles writing one journal at once: three processes, two of them
// as another user (root's tests; as one user otherwise), each appending many
// entries. Every line is kept whole, none lost or doubled, and the chain
// holds. Then the journal on a full disk (a small tmpfs): the entry is kept,
// the file left without half a line, and written once space is free.

#include "audit/AuditChain.h"
#include "audit/AuditTrail.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelmora;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

} // namespace

class TestAuditWriters : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;

private slots:
    void threeProcessesTwoUsers()
    {
        const bool root = ::geteuid() == 0;
        const QString dir = m_tmp.path() + QStringLiteral("/shared");
        QVERIFY(QDir().mkpath(dir));
        if (root) {
            // The administrators' folder: the group writes, files stay in it.
            QCOMPARE(::chown(QFile::encodeName(m_tmp.path()).constData(), 0, kNogroup), 0);
            QCOMPARE(::chmod(QFile::encodeName(m_tmp.path()).constData(), 0750), 0);
            QCOMPARE(::chown(QFile::encodeName(dir).constData(), 0, kNogroup), 0);
            QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 02770), 0);
        }
        constexpr int kEach = 300;
        const QStringList tags{"a", "b", "c"};
        QList<QProcess*> writers;
        for (const QString& tag : tags) {
            auto* p = new QProcess(this);
            QStringList args{dir, tag, QString::number(kEach)};
            if (root && tag != QLatin1String("a"))
                args << QString::number(kNobody) << QString::number(kNogroup);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QStringLiteral(ZELMORA_AUDIT_WRITER), args);
            writers << p;
        }
        for (QProcess* p : writers) {
            QVERIFY(p->waitForFinished(90000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }

        QFile file(dir + QStringLiteral("/audit.log"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        QVERIFY(data.endsWith('\n'));
        const QList<QByteArray> lines = data.left(data.size() - 1).split('\n');
        QCOMPARE(lines.size(), kEach * 3);
        QSet<QString> seen;
        QSet<qint64> uids;
        QMap<QString, int> lastOf;
        for (const QByteArray& line : lines) {
            const auto e = AuditEntry::fromJsonLine(line);
            QVERIFY2(e, line.constData());
            QVERIFY(!seen.contains(e->name));
            seen.insert(e->name);
            uids.insert(e->uid);
            // One writer's entries keep their order.
            const QString tag = e->name.section(QLatin1Char('-'), 0, 0);
            const int n = e->name.section(QLatin1Char('-'), 1).toInt();
            QVERIFY(n > lastOf.value(tag, -1));
            lastOf[tag] = n;
        }
        QCOMPARE(seen.size(), kEach * 3);
        if (root)
            QCOMPARE(uids, (QSet<qint64>{0, kNobody}));
        const AuditChain::Verdict v = AuditChain::verify(dir);
        QVERIFY2(v.ok, qPrintable(v.problem));
        QCOMPARE(v.lines, kEach * 3);
    }

    void fullDisk()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to mount a small tmpfs");
        const QString dir = m_tmp.path() + QStringLiteral("/small");
        QVERIFY(QDir().mkpath(dir));
        if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
            QSKIP("no tmpfs may be mounted here");
        auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH); });
        AuditTrail trail(dir);
        AuditEntry e;
        e.address = QStringLiteral("10.0.0.1");
        e.device = QStringLiteral("cdrom");
        e.direction = QStringLiteral("enable");
        e.outcome = AuditEntry::okText();
        QVERIFY(trail.record(e).written);
        // Fill the disk to its last bytes.
        {
            QFile filler(dir + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(512, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            filler.close();
        }
        // What is left of the file's last page still takes lines; then one fails.
        const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-5);
        int n = 0;
        AuditTrail::Recorded r;
        for (; n < 500; ++n) {
            e.time = at.addMSecs(n);
            e.name = QStringLiteral("pc-%1").arg(n);
            r = trail.record(e);
            if (!r.written)
                break;
        }
        QVERIFY(!r.written);
        QVERIFY(!r.error.isEmpty());
        const int firstKept = n;
        QFile log(dir + QStringLiteral("/audit.log"));
        const qint64 sizeAtFailure = QFileInfo(log.fileName()).size();
        for (int more = 0; more < 5; ++more) {
            ++n;
            e.time = at.addMSecs(n);
            e.name = QStringLiteral("pc-%1").arg(n);
            QVERIFY(!trail.record(e).written);
        }
        QCOMPARE(trail.pending(), 6);
        // Whatever the disk took in part was cut back: the file holds whole lines only.
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray data = log.readAll();
        log.close();
        QCOMPARE(data.size(), sizeAtFailure);
        QVERIFY(data.endsWith('\n'));
        QVERIFY(AuditChain::verify(dir).ok);

        QVERIFY(QFile::remove(dir + QStringLiteral("/filler")));
        QVERIFY(trail.flush().written);
        QCOMPARE(trail.pending(), 0);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = log.readAll().split('\n');
        lines.removeLast();
        QCOMPARE(lines.size(), n + 2); // the first entry, and pc-0 .. pc-n
        for (int i = firstKept; i <= n; ++i) {
            const auto kept = AuditEntry::fromJsonLine(lines[i + 1]);
            QCOMPARE(kept->name, QStringLiteral("pc-%1").arg(i));
            QCOMPARE(kept->time, at.addMSecs(i));
        }
        QVERIFY(AuditChain::verify(dir).ok);
    }
};

QTEST_GUILESS_MAIN(TestAuditWriters)
#include "test_audit_writers.moc"
