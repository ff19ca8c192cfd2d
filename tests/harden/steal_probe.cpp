// steal_probe -- COMMAND [ARG...]
// steal_probe --pid PID
// Starts COMMAND as its own child (so Yama's ptrace scope 1 would still let
// it try), waits for the first line COMMAND writes, and then tries what a
// hostile process of the same user would: ptrace attach, pidfd_getfd of each
// of the first 256 descriptors, and opening /proc/PID/mem. Prints one line per
// try, and the owner of /proc/PID for information. Exit status: a bit for each try that succeeded (1 ptrace, 2
// pidfd_getfd, 4 mem), so 0 means every try was refused; 64 and up when the
// probe itself could not run. With --pid it probes a running process instead
// (not its own child: under Yama's ptrace scope 1 or more the kernel refuses
// that anyway, whatever the target does).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int probe(pid_t child);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--pid") == 0)
        return probe(pid_t(std::atoi(argv[2])));
    if (argc < 3 || std::strcmp(argv[1], "--") != 0) {
        std::fprintf(stderr, "usage: steal_probe -- COMMAND [ARG...] | --pid PID\n");
        return 64;
    }
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        return 65;
    const pid_t child = ::fork();
    if (child < 0)
        return 65;
    if (child == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
        ::execv(argv[2], argv + 2);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // Its first line: past its start-up.
    char c = 0;
    std::printf("target %d says: ", int(child));
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        std::putchar(c);
    std::putchar('\n');

    const int got = probe(child);

    ::close(in[1]); // the target ends at the end of its input
    ::close(out[0]);
    int status = 0;
    for (int i = 0; i < 50 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
        ::usleep(100000);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    std::fflush(stdout);
    return got;
}

namespace {

int probe(pid_t child)
{
    int got = 0;
    struct stat st {};
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d", int(child));
    if (::stat(path, &st) == 0)
        std::printf("/proc/%d owner uid: %u (probe uid %u)\n", int(child), unsigned(st.st_uid), unsigned(::getuid()));

    if (::ptrace(PTRACE_ATTACH, child, nullptr, nullptr) == 0) {
        got |= 1;
        int status = 0;
        ::waitpid(child, &status, __WALL);
        ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
        std::printf("ptrace attach: succeeded\n");
    } else {
        std::printf("ptrace attach: %s\n", std::strerror(errno));
    }

    const int pidfd = int(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd < 0) {
        std::printf("pidfd_open: %s\n", std::strerror(errno));
        return 66;
    }
    int stolen = 0, firstErrno = 0;
    for (int fd = 0; fd < 256; ++fd) {
        const int copy = int(::syscall(SYS_pidfd_getfd, pidfd, fd, 0));
        if (copy >= 0) {
            ++stolen;
            ::close(copy);
        } else if (errno != EBADF && firstErrno == 0) {
            firstErrno = errno;
        }
    }
    if (stolen > 0) {
        got |= 2;
        std::printf("pidfd_getfd: copied %d descriptors\n", stolen);
    } else {
        std::printf("pidfd_getfd: %s\n", firstErrno ? std::strerror(firstErrno) : "no descriptor");
    }
    ::close(pidfd);

    std::snprintf(path, sizeof path, "/proc/%d/mem", int(child));
    const int mem = ::open(path, O_RDONLY | O_CLOEXEC);
    if (mem >= 0) {
        got |= 4;
        ::close(mem);
        std::printf("/proc/PID/mem: opened\n");
    } else {
        std::printf("/proc/PID/mem: %s\n", std::strerror(errno));
    }
    std::fflush(stdout);
    return got;
}

} // namespace
