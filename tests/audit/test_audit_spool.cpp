// The user's spool of entries the journal could not take: they outlive the
// program that recorded them, a later program of the same user writes them
// with their original times and in order, never twice (a program that ends
// between writing the journal and clearing the spool included), and no one
// else may read them.

#include "audit/AuditChain.h"
#include "audit/AuditLog.h"
#include "audit/AuditSpool.h"
#include "audit/AuditTrail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelmora;

namespace {

QList<AuditEntry> journalOf(const QString& folder)
{
    QList<AuditEntry> entries;
    AuditChain::forEachLine(folder, [&](const QString&, qint64, const QByteArray& line, bool) {
        if (auto e = AuditEntry::fromJsonLine(line))
            entries.append(*e);
        return true;
    });
    return entries;
}

QStringList namesOf(const QList<AuditEntry>& entries)
{
    QStringList names;
    for (const AuditEntry& e : entries)
        names.append(e.name);
    return names;
}

AuditEntry entryNamed(const QString& name, const QDateTime& time = {})
{
    AuditEntry e;
    e.action = AuditAction::Device;
    e.address = QStringLiteral("10.0.0.9");
    e.name = name;
    e.port = 4000;
    e.device = QStringLiteral("cdrom");
    e.direction = QStringLiteral("disable");
    e.outcome = AuditEntry::okText();
    e.time = time;
    return e;
}

AuditIdentity identity(qint64 pid)
{
    AuditIdentity id;
    id.user = QStringLiteral("alice");
    id.uid = 1001;
    id.host = QStringLiteral("console1");
    id.program = QStringLiteral("zelmora-admin");
    id.pid = pid;
    return id;
}

// Holds the data folder's lock as another console would.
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

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

class TestAuditSpool : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_data;
    QString m_state;

    // A program of the user: a trail of its own over the same folders.
    std::unique_ptr<AuditTrail> program(qint64 pid, int lockWaitMs = 200)
    {
        auto trail = std::make_unique<AuditTrail>(m_data);
        trail->setIdentity(identity(pid));
        trail->setSpoolFolder(m_state);
        trail->setLockWaitMs(lockWaitMs);
        return trail;
    }
    // Entries recorded while another console holds the journal's lock.
    void recordHeld(AuditTrail& trail, const QStringList& names, const QDateTime& from)
    {
        HeldLock held(m_data);
        for (int i = 0; i < names.size(); ++i) {
            const AuditTrail::Recorded r = trail.record(entryNamed(names[i], from.addMSecs(i)));
            QVERIFY(!r.written);
            QCOMPARE(r.spooled, i + 1);
            QCOMPARE(r.pending, i + 1);
        }
    }

private slots:
    void init()
    {
        const QString base = m_tmp.path() + QLatin1Char('/') + QString::fromLatin1(QTest::currentTestFunction());
        QDir(base).removeRecursively();
        m_data = base + QStringLiteral("/data");
        m_state = base + QStringLiteral("/home/.local/state/Zelmora");
        QVERIFY(QDir().mkpath(m_data));
    }

    // Kept entries outlive their program: the next program of the user
    // writes them first, with their own times and who recorded them, then
    // its own; the spool is private while it exists and gone afterwards.
    void laterProgramWritesThem()
    {
        const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-60);
        {
            auto first = program(100);
            QVERIFY(first->record(entryNamed(QStringLiteral("before"))).written);
            const mode_t umaskWas = ::umask(0);
            auto restore = qScopeGuard([&] { ::umask(umaskWas); });
            recordHeld(*first, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, at);
            QCOMPARE(first->pending(), 3);
            const AuditSpool spool(m_state, m_data);
            QVERIFY(spool.present());
            QCOMPARE(modeOf(m_state), mode_t(0700));
            QCOMPARE(modeOf(spool.path()), mode_t(0600));
            QCOMPARE(namesOf(spool.peek()), (QStringList{"a", "b", "c"}));
        } // the first program ends here with its entries unwritten

        auto second = program(200);
        QVERIFY(second->record(entryNamed(QStringLiteral("d"))).written);
        const QList<AuditEntry> journal = journalOf(m_data);
        QCOMPARE(namesOf(journal), (QStringList{"before", "a", "b", "c", "d"}));
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(journal[i].time, at.addMSecs(i - 1));
            QCOMPARE(journal[i].pid, qint64(100));
        }
        QCOMPARE(journal[4].pid, qint64(200));
        QVERIFY(!AuditSpool(m_state, m_data).present());
        QCOMPARE(second->pending(), 0);
        QVERIFY(AuditChain::verify(m_data).ok);
        // A later chance finds nothing more to write.
        QVERIFY(program(300)->flush().written);
        QCOMPARE(journalOf(m_data).size(), 5);
    }

    // A program that only starts (or a timer) writes what waits, with no
    // action of its own; a spool of another data folder is left alone.
    void flushAloneWritesThem()
    {
        const QString other = m_data + QStringLiteral("-other");
        QVERIFY(QDir().mkpath(other));
        {
            auto first = program(100);
            recordHeld(*first, {QStringLiteral("a"), QStringLiteral("b")}, QDateTime::currentDateTimeUtc());
        }
        auto elsewhere = std::make_unique<AuditTrail>(other);
        elsewhere->setSpoolFolder(m_state);
        QVERIFY(elsewhere->flush(AuditTrail::RetryLockWaitMs).written);
        QVERIFY(!QFile::exists(other + QStringLiteral("/audit.log")));
        QVERIFY(AuditSpool(m_state, m_data).present());

        QVERIFY(program(200)->flush(AuditTrail::RetryLockWaitMs).written);
        QCOMPARE(namesOf(journalOf(m_data)), (QStringList{"a", "b"}));
        QVERIFY(!AuditSpool(m_state, m_data).present());
    }

    // A program ends between writing the journal and clearing the spool, or
    // just before the write, with lines of other consoles and a rotation
    // between that and the next chance: every entry is in the journal once.
    void endedMidWay_data()
    {
        QTest::addColumn<bool>("journalWritten");
        QTest::addColumn<int>("othersAfter");
        QTest::addColumn<bool>("rotateAfter");
        QTest::newRow("written, nothing since") << true << 0 << false;
        QTest::newRow("written, other lines since") << true << 3 << false;
        QTest::newRow("written, then the journal rotated") << true << 40 << true;
        QTest::newRow("not written") << false << 2 << false;
    }
    void endedMidWay()
    {
        QFETCH(bool, journalWritten);
        QFETCH(int, othersAfter);
        QFETCH(bool, rotateAfter);
        const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-30);
        {
            auto first = program(100);
            recordHeld(*first, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, at);
        }
        // The next program's attempt, stopped where an ending would stop it.
        {
            const AuditSpool spool(m_state, m_data);
            AuditSpool::Session session = spool.open(1000);
            QCOMPARE(session.entries().size(), 3);
            AuditLog log(m_data);
            AuditLog::Hooks hooks;
            hooks.underLock = [&](QList<AuditEntry>&) { session.dropWritten(log); };
            hooks.beforeWrite = [&](const AuditLog::Placement& placement) {
                session.notePlacement(placement);
                if (!journalWritten)
                    throw IoError(QStringLiteral("ended before the write"));
            };
            QList<AuditEntry> entries = session.entries();
            try {
                log.append(entries, QDateTime::currentDateTimeUtc(), hooks);
                QVERIFY(journalWritten);
            } catch (const IoError&) {
                QVERIFY(!journalWritten);
            }
        } // no cleared(): the spool stays as the ended program left it
        QVERIFY(AuditSpool(m_state, m_data).present());

        AuditTrail others(m_data);
        others.setMaxBytes(rotateAfter ? AuditLog::MinMaxBytes : AuditLog::DefaultMaxBytes);
        for (int i = 0; i < othersAfter; ++i)
            QVERIFY(others.record(entryNamed(QStringLiteral("other-%1").arg(i))).written);
        if (rotateAfter)
            QVERIFY(AuditChain::files(m_data).size() > 1);

        auto next = program(200);
        next->setMaxBytes(rotateAfter ? AuditLog::MinMaxBytes : AuditLog::DefaultMaxBytes);
        QVERIFY(next->record(entryNamed(QStringLiteral("d"))).written);
        QVERIFY(!AuditSpool(m_state, m_data).present());

        const QStringList names = namesOf(journalOf(m_data));
        for (const char* name : {"a", "b", "c", "d"})
            QVERIFY2(names.count(QLatin1String(name)) == 1, qPrintable(names.join(QLatin1Char(' '))));
        QCOMPARE(names.size(), 4 + othersAfter);
        // In order: the waiting ones before the next program's own.
        QVERIFY(names.indexOf(QStringLiteral("a")) < names.indexOf(QStringLiteral("b")));
        QVERIFY(names.indexOf(QStringLiteral("c")) < names.indexOf(QStringLiteral("d")));
        const AuditChain::Verdict v = AuditChain::verify(m_data);
        QVERIFY2(v.ok, qPrintable(v.problem));
    }

    // Two programs of the user try at once: the spool's lock lets one write
    // what waits, the other finds it gone; each entry once.
    void twoProgramsAtOnce()
    {
        {
            auto first = program(100);
            recordHeld(*first, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                       QDateTime::currentDateTimeUtc());
        }
        auto x = program(200, 5000);
        auto y = program(300, 5000);
        std::thread tx([&] {
            for (int i = 0; i < 20; ++i)
                x->record(entryNamed(QStringLiteral("x%1").arg(i)));
        });
        std::thread ty([&] {
            for (int i = 0; i < 20; ++i)
                y->record(entryNamed(QStringLiteral("y%1").arg(i)));
        });
        tx.join();
        ty.join();
        QCOMPARE(x->pending() + y->pending(), 0);
        const QStringList names = namesOf(journalOf(m_data));
        QCOMPARE(names.size(), 43);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 43);
        QVERIFY(AuditChain::verify(m_data).ok);
    }

    // Another program of the user holds the spool (or it cannot be read):
    // this program's own entries still go to the journal, and what waits is
    // written once the spool is free.
    void busySpoolKeepsNoOneWaiting()
    {
        {
            auto first = program(100);
            recordHeld(*first, {QStringLiteral("a")}, QDateTime::currentDateTimeUtc());
        }
        auto second = program(200);
        {
            const int fd = ::open(QFile::encodeName(m_state + QStringLiteral("/audit-spool.lock")).constData(),
                                  O_RDWR | O_CLOEXEC);
            QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX) == 0);
            const AuditTrail::Recorded r = second->record(entryNamed(QStringLiteral("b")));
            ::close(fd);
            QVERIFY(r.written);
            QCOMPARE(r.spooled, 1);
        }
        QCOMPARE(namesOf(journalOf(m_data)), QStringList{"b"});
        QVERIFY(second->flush().written);
        QCOMPARE(namesOf(journalOf(m_data)), (QStringList{"b", "a"}));
        QCOMPARE(second->pending(), 0);
    }

    // The journal on a full disk (a small tmpfs): the entries wait in the
    // spool, on another disk; and when the spool's disk is full too, in the
    // program's memory, never lost while it runs.
    void fullDisk_data()
    {
        QTest::addColumn<bool>("spoolOnFullDisk");
        QTest::newRow("spool on another disk") << false;
        QTest::newRow("spool on the full disk too") << true;
    }
    void fullDisk()
    {
        QFETCH(bool, spoolOnFullDisk);
        if (::geteuid() != 0)
            QSKIP("needs root to mount a small tmpfs");
        const QString small = m_data + QStringLiteral("/../small");
        QVERIFY(QDir().mkpath(small));
        if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
            QSKIP("no tmpfs may be mounted here");
        auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(small).constData(), MNT_DETACH); });
        m_data = QDir::cleanPath(small + QStringLiteral("/data"));
        QVERIFY(QDir().mkpath(m_data));
        if (spoolOnFullDisk)
            m_state = QDir::cleanPath(small + QStringLiteral("/state"));
        auto trail = program(100);
        QVERIFY(trail->record(entryNamed(QStringLiteral("first"))).written);
        {
            QFile filler(small + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(512, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-5);
        AuditTrail::Recorded r;
        int n = 0;
        for (; n < 200 && (n == 0 || r.written); ++n)
            r = trail->record(entryNamed(QStringLiteral("pc-%1").arg(n), at.addMSecs(n)));
        QVERIFY(!r.written);
        const int firstKept = n - 1;
        for (int more = 0; more < 3; ++more, ++n)
            r = trail->record(entryNamed(QStringLiteral("pc-%1").arg(n), at.addMSecs(n)));
        QCOMPARE(r.pending, 4);
        QCOMPARE(r.spooled, spoolOnFullDisk ? 0 : 4);
        QCOMPARE(AuditSpool(m_state, m_data).present(), !spoolOnFullDisk);

        QVERIFY(QFile::remove(small + QStringLiteral("/filler")));
        // Without the spool only this program can write them; with it, any.
        std::unique_ptr<AuditTrail> next = spoolOnFullDisk ? std::move(trail) : program(200);
        QVERIFY(next->flush().written);
        const QList<AuditEntry> journal = journalOf(m_data);
        QCOMPARE(journal.size(), n + 1);
        for (int i = firstKept; i < n; ++i) {
            QCOMPARE(journal[i + 1].name, QStringLiteral("pc-%1").arg(i));
            QCOMPARE(journal[i + 1].time, at.addMSecs(i));
        }
        QVERIFY(AuditChain::verify(m_data).ok);
        QVERIFY(!AuditSpool(m_state, m_data).present());
    }

    // A spool folder that is not the user's own is not used: the entries
    // wait in memory. A damaged spool keeps what can be read and is kept
    // aside for whoever looks.
    void unusableSpools()
    {
        if (::geteuid() == 0) {
            QVERIFY(QDir().mkpath(m_state));
            QVERIFY(::chown(QFile::encodeName(m_state).constData(), 65534, 65534) == 0);
            auto trail = program(100);
            AuditTrail::Recorded r;
            {
                HeldLock held(m_data);
                r = trail->record(entryNamed(QStringLiteral("a")));
            }
            QCOMPARE(r.spooled, 0);
            QCOMPARE(r.pending, 1);
            QVERIFY(trail->flush().written);
            QCOMPARE(namesOf(journalOf(m_data)), QStringList{"a"});
            QVERIFY(QDir(m_state).removeRecursively());
        }
        {
            auto first = program(100);
            recordHeld(*first, {QStringLiteral("b"), QStringLiteral("c")}, QDateTime::currentDateTimeUtc());
        }
        const AuditSpool spool(m_state, m_data);
        QFile file(spool.path());
        QVERIFY(file.open(QIODevice::Append));
        file.write("not an entry\n");
        file.close();
        QVERIFY(program(200)->flush().written);
        QCOMPARE(namesOf(journalOf(m_data)).mid(namesOf(journalOf(m_data)).size() - 2), (QStringList{"b", "c"}));
        const QStringList aside = QDir(m_state).entryList({QFileInfo(spool.path()).fileName() + "*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY(aside.first().contains(QStringLiteral(".damaged-")));
    }
};

QTEST_GUILESS_MAIN(TestAuditSpool)
#include "test_audit_spool.moc"
