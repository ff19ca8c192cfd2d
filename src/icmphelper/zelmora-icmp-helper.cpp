// zelmora-icmp-helper: sends ICMP echo requests for the console when the
// system lets its user open neither a ping socket nor a raw socket. Installed
// 0750 root:zelmora (only administrators may run it) with the one file
// capability cap_net_raw. Its first act is to make itself non-dumpable, so no
// process of the same user can attach to it, read its memory or copy its raw
// socket out (ptrace, /proc/PID/mem, pidfd_getfd). It opens one raw ICMP
// socket, then drops every capability and can gain none again, and from then
// on only answers the requests that arrive on its standard input (see
// platform/IcmpHelperProtocol.h), never to multicast, 0.0.0.0/8 or loopback
// (platform/IcmpDestinationRule.h), at most as fast as its user's rate budget
// lets it (platform/IcmpUserBudget.h: one budget for all helpers of a user,
// in a root-only folder it opens with its one other start-up right,
// cap_dac_override, before it drops them all). It takes no arguments,
// resolves no names and reads no environment.
#include "platform/FdWrite.h"
#include "platform/IcmpDestinationRule.h"
#include "platform/IcmpHelperProtocol.h"
#include "platform/IcmpRateLimit.h"
#include "platform/IcmpRequestReader.h"
#include "platform/IcmpSocketEngine.h"
#include "platform/IcmpUserBudget.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using namespace zelmora;

bool dropPrivileges()
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    // Installed set-uid by mistake: become the caller again.
    if (::getegid() != ::getgid() && ::setresgid(::getgid(), ::getgid(), ::getgid()) != 0)
        return false;
    if (::geteuid() != ::getuid() && ::setresuid(::getuid(), ::getuid(), ::getuid()) != 0)
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    return ::syscall(SYS_capset, &header, data) == 0;
}

bool writeLine(const QByteArray& line)
{
    const QByteArray data = line + '\n';
    return writeAll(STDOUT_FILENO, data.constData(), data.size());
}

std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char**)
{
    // Before anything else: from here on only root (CAP_SYS_PTRACE) may
    // trace this process or open its memory and descriptors.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return 1;
    if (argc != 1)
        return 2;
    std::signal(SIGPIPE, SIG_IGN);

    IcmpSocketEngine engine(IcmpSocketEngine::Mode::Raw);
    bool denied = false;
    const QString why = engine.open(&denied);
    // Root's helpers keep the per-process limit only (see IcmpUserBudget.h).
    icmphelper::UserBudget budget;
    const QString noBudget = ::getuid() == 0 ? QString() : budget.open(ZELMORA_ICMP_BUDGET_DIR, ::getuid());
    if (!dropPrivileges()) {
        writeLine("ERROR cannot drop privileges");
        return 1;
    }
    if (!why.isEmpty()) {
        writeLine((denied ? "DENIED " : "ERROR ") + icmphelper::sanitizeText(why));
        return 1;
    }
    if (!noBudget.isEmpty()) {
        writeLine("ERROR " + icmphelper::sanitizeText(noBudget));
        return 1;
    }
    if (!writeLine("READY"))
        return 1;

    icmphelper::RequestReader requests(STDIN_FILENO);
    icmphelper::RateLimit limit(steadyMs());
    for (;;) {
        EchoRequest request;
        QString invalid;
        const auto read = requests.next(&request, &invalid);
        if (read == icmphelper::RequestReader::Read::End)
            break;
        EchoResult result;
        if (read == icmphelper::RequestReader::Read::Request && icmphelper::refusesDestination(request.destination)) {
            // Nothing is sent, so no token is taken. The kernel's own text
            // for a broadcast, which it refuses the same way.
            result.kind = EchoResult::Kind::Error;
            result.error = QString::fromLatin1(std::strerror(EACCES));
        } else if (read == icmphelper::RequestReader::Read::Request) {
            const std::int64_t now = steadyMs();
            const std::int64_t waitMs = ::getuid() == 0 ? limit.take(now) : budget.take(now);
            if (waitMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            result = engine.echo(request);
        } else {
            result.kind = EchoResult::Kind::Error;
            result.error = invalid;
        }
        if (!writeLine(icmphelper::formatResult(result)))
            break;
    }
    engine.close();
    return 0;
}
