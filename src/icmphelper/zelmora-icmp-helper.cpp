// zelmora-icmp-helper: sends ICMP echo requests for the console when the
// system lets its user open neither a ping socket nor a raw socket. Installed
// with the one file capability cap_net_raw. It opens one raw ICMP socket, then
// drops every capability and can gain none again, and from then on only
// answers the requests that arrive on its standard input (see
// platform/IcmpHelperProtocol.h). It takes no arguments, resolves no names and
// reads no environment.
#include "platform/IcmpHelperProtocol.h"
#include "platform/IcmpSocketEngine.h"

#include <cerrno>
#include <csignal>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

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
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, data.constData() + done, std::size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// One request line; false at the end of input. An overlong line is read to
// its end and handed back marked as too long.
bool readLine(std::string* pending, QByteArray* line, bool* tooLong)
{
    *tooLong = false;
    for (;;) {
        const std::size_t end = pending->find('\n');
        if (end != std::string::npos) {
            *line = QByteArray(pending->data(), qsizetype(end));
            pending->erase(0, end + 1);
            if (line->size() > icmphelper::MaxLine)
                *tooLong = true;
            return true;
        }
        if (pending->size() > std::size_t(icmphelper::MaxLine)) {
            *tooLong = true;
            pending->clear(); // keep discarding until the line ends
        }
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        pending->append(buffer, std::size_t(n));
    }
}

} // namespace

int main(int argc, char**)
{
    if (argc != 1)
        return 2;
    std::signal(SIGPIPE, SIG_IGN);

    IcmpSocketEngine engine(IcmpSocketEngine::Mode::Raw);
    bool denied = false;
    const QString why = engine.open(&denied);
    if (!dropPrivileges()) {
        writeLine("ERROR cannot drop privileges");
        return 1;
    }
    if (!why.isEmpty()) {
        writeLine((denied ? "DENIED " : "ERROR ") + icmphelper::sanitizeText(why));
        return 1;
    }
    if (!writeLine("READY"))
        return 1;

    std::string pending;
    QByteArray line;
    bool tooLong = false;
    while (readLine(&pending, &line, &tooLong)) {
        QString invalid = QStringLiteral("line too long");
        std::optional<EchoRequest> request;
        if (!tooLong)
            request = icmphelper::parseRequest(line, &invalid);
        EchoResult result;
        if (request) {
            result = engine.echo(*request);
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
