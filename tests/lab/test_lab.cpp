// The lab itself: a test inside it really sits on host a, programs started in
// other hosts run there and die with their handle, and "down" removes even a
// lab that was only half built.
#include "LabSupport.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zelmora;

namespace {

bool canBind(const char* dotted)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, dotted, &sa.sin_addr);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
}

QString labScript() { return QStringLiteral(ZELMORA_LAB_DIR "/lab.sh"); }

int runLabScript(const QString& prefix, const QStringList& args, QByteArray* out = nullptr,
                 const QString& pathFirst = QString(), const QString& owner = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELMORA_LAB"), prefix);
    if (!owner.isEmpty())
        env.insert(QStringLiteral("ZELMORA_LAB_OWNER"), owner);
    if (!pathFirst.isEmpty())
        env.insert(QStringLiteral("PATH"), pathFirst + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{labScript()} + args);
    if (!p.waitForFinished(30000))
        return -1;
    if (out)
        *out = p.readAll();
    return p.exitCode();
}

} // namespace

class TestLab : public QObject {
    Q_OBJECT
private slots:
    void runsOnTheConsoleHost()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        QCOMPARE(lab::currentHost(), QStringLiteral("a"));
        QVERIFY(canBind("10.77.0.1"));
        QVERIFY(!canBind("10.77.0.2"));
    }

    void programInAnotherHostRunsThereAndStops()
    {
        ZELMORA_REQUIRE_LAB();
        qint64 pid = 0;
        {
            lab::LabProcess p;
            QVERIFY2(p.start(QStringLiteral("b"), QStringLiteral("sleep"), {QStringLiteral("60")}),
                     qPrintable(p.error()));
            QVERIFY(p.running());
            pid = p.process()->processId();
            QByteArray pids;
            QCOMPARE(lab::runInHost(QStringLiteral("b"), QStringLiteral("ip"),
                                    {QStringLiteral("netns"), QStringLiteral("pids"), lab::nsName(QStringLiteral("b"))},
                                    &pids),
                     0);
            QVERIFY2(pids.split('\n').contains(QByteArray::number(pid)), pids.constData());
        }
        // Killed and reaped when the handle went.
        QCOMPARE(::kill(static_cast<pid_t>(pid), 0), -1);
    }

    void startInMissingHostFailsWithReason()
    {
        ZELMORA_REQUIRE_LAB();
        lab::LabProcess p;
        QVERIFY(!p.start(QStringLiteral("nosuchhost"), QStringLiteral("true")));
        QVERIFY(p.error().contains(lab::nsName(QStringLiteral("nosuchhost"))));
    }

    void hostsSeeTheLabNamesOnly()
    {
        ZELMORA_REQUIRE_LAB();
        QByteArray out;
        QCOMPARE(lab::runInHost(QStringLiteral("c"), QStringLiteral("getent"),
                                {QStringLiteral("hosts"), QStringLiteral("router-2")}, &out),
                 0);
        QVERIFY2(out.startsWith("10.77.1.2 ") || out.startsWith("10.77.2.254 "), out.constData());
    }

    void downRemovesAHalfBuiltLab()
    {
        if (::geteuid() != 0)
            QSKIP("lab test skipped: building a lab needs root");
        // A lab of its own, so the shared one stays up for the other tests.
        const QString prefix = lab::labName() + QStringLiteral("h");
        const QString ns = prefix + QStringLiteral("-b");
        QProcess::execute(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), ns});
        QDir().mkpath(QStringLiteral("/etc/netns/") + ns);
        QProcess sleeper;
        sleeper.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), ns,
                                             QStringLiteral("sleep"), QStringLiteral("60")});
        QVERIFY(sleeper.waitForStarted());

        QByteArray out;
        QCOMPARE(runLabScript(prefix, {QStringLiteral("down")}, &out), 0);
        QVERIFY(sleeper.waitForFinished(5000));
        QVERIFY(!QFile::exists(QStringLiteral("/run/netns/") + ns));
        QVERIFY(!QFile::exists(QStringLiteral("/etc/netns/") + ns));
        QCOMPARE(runLabScript(prefix, {QStringLiteral("status")}), 1);
    }

    void failedUpLeavesNothingBehind()
    {
        if (::geteuid() != 0)
            QSKIP("lab test skipped: building a lab needs root");
        // A sysctl that fails makes "up" stop after the namespaces exist.
        QTemporaryDir fakes;
        QVERIFY(fakes.isValid());
        QFile fake(fakes.filePath(QStringLiteral("sysctl")));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/sh\nexit 1\n");
        fake.close();
        fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        const QString prefix = lab::labName() + QStringLiteral("f");
        QByteArray out;
        QVERIFY(runLabScript(prefix, {QStringLiteral("up")}, &out, fakes.path()) != 0);
        QVERIFY2(out.contains("up failed"), out.constData());
        for (const char* host : {"sw", "a", "b", "r1", "r2", "c"}) {
            const QString ns = prefix + QLatin1Char('-') + QLatin1String(host);
            QVERIFY2(!QFile::exists(QStringLiteral("/run/netns/") + ns), qPrintable(ns));
            QVERIFY2(!QFile::exists(QStringLiteral("/etc/netns/") + ns), qPrintable(ns));
        }
    }

    void anotherOwnersLabIsLeftAlone()
    {
        if (::geteuid() != 0)
            QSKIP("lab test skipped: building a lab needs root");
        // Two build trees that were given the same prefix.
        const QString prefix = lab::labName() + QStringLiteral("o");
        const QString mine = QStringLiteral("/tree/one/build");
        const QString theirs = QStringLiteral("/tree/two/build");
        const QString record = QStringLiteral("/run/zelmora-lab/") + prefix;
        auto owner = [&] {
            QFile f(record);
            return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().trimmed()) : QString();
        };
        const auto removeAtEnd = qScopeGuard([&] {
            runLabScript(prefix, {QStringLiteral("down"), QStringLiteral("--force")});
        });
        QByteArray out;
        QCOMPARE(runLabScript(prefix, {QStringLiteral("up")}, &out, {}, theirs), 0);
        QCOMPARE(owner(), theirs);

        struct Step {
            const char* what;
            QStringList args;
            int exitCode;
            const char* says;
        };
        const Step steps[] = {
            {"up refuses", {QStringLiteral("up")}, 1, "owned by /tree/two/build"},
            {"down refuses", {QStringLiteral("down"), QStringLiteral("--if-root")}, 1, "left alone"},
        };
        for (const Step& step : steps) {
            QCOMPARE(runLabScript(prefix, step.args, &out, {}, mine), step.exitCode);
            QVERIFY2(out.contains(step.says), qPrintable(QString::fromLatin1(step.what) + ": " + out));
            QVERIFY2(runLabScript(prefix, {QStringLiteral("status")}) == 0, step.what);
            QCOMPARE(owner(), theirs);
        }

        // The owner may bring its own lab up again over the old one.
        QCOMPARE(runLabScript(prefix, {QStringLiteral("up")}, &out, {}, theirs), 0);
        QCOMPARE(runLabScript(prefix, {QStringLiteral("status")}, &out), 0);
        QVERIFY2(out.contains("owner /tree/two/build"), out.constData());

        QCOMPARE(runLabScript(prefix, {QStringLiteral("down"), QStringLiteral("--force")}, &out, {}, mine), 0);
        QCOMPARE(runLabScript(prefix, {QStringLiteral("status")}), 1);
        QVERIFY(!QFile::exists(record));
    }

    void badPrefixIsRefused()
    {
        // Checked before anything else, so it needs no root.
        QByteArray out;
        QCOMPARE(runLabScript(QStringLiteral("../etc"), {QStringLiteral("down")}, &out), 2);
        QVERIFY(out.contains("ZELMORA_LAB"));
    }
};

QTEST_GUILESS_MAIN(TestLab)
#include "test_lab.moc"
