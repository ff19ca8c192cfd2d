// The console's start-up hardening: afterwards the process is not dumpable,
// has no core-file allowance, and another process of the same user can
// neither attach to it nor copy a descriptor out of it; ZELMORA_ALLOW_DEBUG=1
// leaves all of that as it was. Each case runs in a child process, which
// reports back through its exit status.
#include "platform/ProcessHardening.h"

#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelmora;

namespace {

constexpr uid_t Nobody = 65534;

// As root, every child becomes uid 65534 first, so the kernel's same-user
// rules apply (root may trace anything). A change of user makes a process
// non-dumpable by itself; an exec'd program would be dumpable again, so the
// child says so too.
void becomeOrdinaryUser()
{
    if (::geteuid() != 0)
        return;
    if (::setresgid(Nobody, Nobody, Nobody) != 0 || ::setresuid(Nobody, Nobody, Nobody) != 0)
        ::_exit(90);
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}

// Runs body in a child and returns its exit code.
template <typename Body>
int inChild(Body body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// 0 when hardened as expected, else which check failed.
int hardenedState()
{
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)
        return 1;
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    return core.rlim_cur == 0 && core.rlim_max == 0 ? 0 : 2;
}

} // namespace

class TestProcessHardening : public QObject {
    Q_OBJECT
private slots:
    void startUpState_data();
    void startUpState();
    void anotherProcessCannotReachIt_data();
    void anotherProcessCannotReachIt();
};

void TestProcessHardening::startUpState_data()
{
    QTest::addColumn<QByteArray>("allowDebug");
    QTest::addColumn<bool>("hardened");
    QTest::newRow("default") << QByteArray() << true;
    QTest::newRow("ZELMORA_ALLOW_DEBUG=1") << QByteArray("1") << false;
    QTest::newRow("any other value hardens") << QByteArray("yes") << true;
}

void TestProcessHardening::startUpState()
{
    QFETCH(QByteArray, allowDebug);
    QFETCH(bool, hardened);
    const int rc = inChild([&] {
        becomeOrdinaryUser();
        if (allowDebug.isEmpty())
            ::unsetenv(AllowDebugVariable);
        else
            ::setenv(AllowDebugVariable, allowDebug.constData(), 1);
        rlimit before{};
        ::getrlimit(RLIMIT_CORE, &before);
        const HardeningResult r = denyDumpsAndTracing();
        if (r.skipped == hardened)
            return 10;
        if (hardened)
            return r.dumpableOff && r.coreOff ? hardenedState() : 11;
        rlimit after{};
        ::getrlimit(RLIMIT_CORE, &after);
        const bool untouched = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1 && after.rlim_cur == before.rlim_cur &&
                               after.rlim_max == before.rlim_max;
        return untouched ? 0 : 12;
    });
    QCOMPARE(rc, 0);
}

void TestProcessHardening::anotherProcessCannotReachIt_data()
{
    QTest::addColumn<bool>("hardened");
    // The unhardened target shows that the probe really can reach a process.
    QTest::newRow("unhardened (control)") << false;
    QTest::newRow("hardened") << true;
}

void TestProcessHardening::anotherProcessCannotReachIt()
{
    QFETCH(bool, hardened);
    if (::geteuid() != 0) {
        int scope = 0;
        if (FILE* f = std::fopen("/proc/sys/kernel/yama/ptrace_scope", "r")) {
            if (std::fscanf(f, "%d", &scope) != 1)
                scope = 0;
            std::fclose(f);
        }
        if (scope > 0)
            QSKIP("Yama ptrace_scope > 0 refuses the control case here; run as root");
    }
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t target = ::fork();
    if (target == 0) {
        ::close(ready[0]);
        becomeOrdinaryUser();
        ::unsetenv(AllowDebugVariable);
        if (hardened)
            denyDumpsAndTracing();
        char ok = 'r';
        if (::write(ready[1], &ok, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    QCOMPARE(::read(ready[0], &ok, 1), ssize_t(1));
    ::close(ready[0]);

    // Another process of the same user: ptrace attach, pidfd_getfd of its
    // standard input, and its memory file. Bit 1, 2, 4 set for each that
    // succeeded.
    const int reached = inChild([&] {
        becomeOrdinaryUser();
        int got = 0;
        if (::ptrace(PTRACE_ATTACH, target, nullptr, nullptr) == 0) {
            got |= 1;
            int status = 0;
            ::waitpid(target, &status, 0);
            ::ptrace(PTRACE_DETACH, target, nullptr, nullptr);
        }
        const int pidfd = int(::syscall(SYS_pidfd_open, target, 0));
        if (pidfd >= 0) {
            const int stolen = int(::syscall(SYS_pidfd_getfd, pidfd, 0, 0));
            if (stolen >= 0) {
                got |= 2;
                ::close(stolen);
            }
            ::close(pidfd);
        }
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/mem", int(target));
        if (FILE* mem = std::fopen(path, "r")) {
            got |= 4;
            std::fclose(mem);
        }
        return got;
    });
    ::kill(target, SIGKILL);
    ::waitpid(target, nullptr, 0);
    QCOMPARE(reached, hardened ? 0 : 7);
}

QTEST_GUILESS_MAIN(TestProcessHardening)
#include "test_process_hardening.moc"
