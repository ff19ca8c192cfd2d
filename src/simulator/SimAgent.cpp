#include "simulator/SimAgent.h"

#include "agent/DeviceClasses.h"
#include "agent/Protocol.h"
#include "base/AnsiCodec.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zelmora::sim {
namespace {

constexpr qsizetype kMaxReceivedLine = 65536;

// Every byte value in order except LF, which would end the line early. It
// holds NUL, a CR in the middle and the bytes the code page leaves unassigned.
QByteArray allBytesReply()
{
    QByteArray r;
    for (int b = 0; b < 256; ++b) {
        if (b != '\n')
            r.append(char(b));
    }
    return r;
}

void closeWithReset(int fd)
{
    linger lg{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    ::close(fd);
}

} // namespace

SimAgent::SimAgent(SimOptions options)
    : m_options(std::move(options)), m_name(ansi::encode(m_options.name)), m_password(ansi::encode(m_options.password)),
      m_status(m_options.status)
{
    if (!m_options.transcript.isEmpty())
        m_transcript = std::fopen(m_options.transcript.toLocal8Bit().constData(), "ab");
}

SimAgent::~SimAgent()
{
    if (m_transcript)
        std::fclose(m_transcript);
}

void SimAgent::record(const QByteArray& line)
{
    if (!m_transcript)
        return;
    std::lock_guard lock(m_transcriptMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), m_transcript);
    std::fputc('\n', m_transcript);
    std::fflush(m_transcript);
}

QByteArray SimAgent::ok(const char* text) const
{
    QByteArray r(text);
    return m_options.caseVariant ? r.toUpper() : r;
}

bool SimAgent::replyTo(const QByteArray& line, bool& authenticated, bool& close, QByteArray& reply)
{
    close = false;
    if (line == "Hello") {
        if (m_options.silentGreeting)
            return false;
        if (m_options.emptyGreeting)
            reply.clear();
        else if (m_options.shortGreeting)
            reply = ansi::encode(*m_options.shortGreeting);
        else
            reply = QByteArray(m_password.isEmpty() ? "0" : "1") + "-" + m_name;
        return true;
    }
    if (line == "QUIT") {
        close = true;
        return false;
    }
    if (!m_password.isEmpty() && line == m_password) {
        authenticated = true;
        reply = ok("Password - Ok");
    } else if (!authenticated) {
        reply = "Password - Error";
    } else if (line == "4#status") {
        std::lock_guard lock(m_stateMutex);
        reply = m_status;
    } else if (line.startsWith("4#")) {
        if (m_options.timeError)
            reply = "Command Time - Error !";
        else if (m_options.timeReply)
            reply = ansi::encode(*m_options.timeReply);
        else
            reply = "Command Time - Ok\rTime set to " + line.mid(2);
    } else if (line == "QUIT_1" || line == "QUIT_2") {
        reply = m_options.refuseRestart ? QByteArray("Command - Error") : ok("Command - Ok");
    } else {
        reply = "Unknown command";
        // Compared ignoring case, as a lenient agent would.
        const QString text = QString::fromLatin1(line);
        for (const DeviceClassInfo& c : kDeviceClasses) {
            for (const bool enable : {true, false}) {
                if (text.compare(protocol::deviceCommand(c.id, enable), Qt::CaseInsensitive) != 0)
                    continue;
                std::lock_guard lock(m_stateMutex);
                if (c.statusPosition < m_status.size())
                    m_status[c.statusPosition] = enable ? '0' : '1';
                reply = ok("Command - Ok");
            }
        }
    }
    if (m_options.longLine)
        reply = QByteArray(20000, 'L');
    if (m_options.allBytes)
        reply = allBytesReply();
    return true;
}

// A line as long as the console accepts, one byte at a time, each just
// inside the console's read timeout: without a deadline of its own the
// console would wait for the line-length cap.
bool SimAgent::drip(int fd)
{
    const QByteArray wire = QByteArray(16384, 'D') + "\r\n";
    for (char c : wire) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_options.dripMs));
        if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1)
            return false;
    }
    return true;
}

bool SimAgent::sendReply(int fd, const QByteArray& reply)
{
    if (m_options.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_options.delayMs));
    const QByteArray end = m_options.lfOnly ? "\n" : "\r\n";
    QByteArray wire = reply + end;
    // In the same write, so it is there before the console's next command.
    if (m_options.ahead)
        wire += *m_options.ahead + end;
    if (!m_options.splitBytes)
        return ::send(fd, wire.constData(), size_t(wire.size()), MSG_NOSIGNAL) == wire.size();
    for (char c : wire) {
        if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void SimAgent::serve(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    if (m_options.noRead) {
        // Never read; wait until the client goes away.
        pollfd p{fd, POLLRDHUP, 0};
        while (::poll(&p, 1, -1) >= 0 && !(p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
        }
        ::close(fd);
        return;
    }
    if (m_options.dropAfter == 0) {
        ::close(fd);
        return;
    }
    if (m_options.resetAfter == 0) {
        closeWithReset(fd);
        return;
    }

    QByteArray buffer;
    int received = 0;
    int replied = 0;
    bool authenticated = m_password.isEmpty();
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        buffer.append(chunk, n);
        qsizetype lf;
        while ((lf = buffer.indexOf('\n')) >= 0) {
            QByteArray line = buffer.left(lf);
            buffer.remove(0, lf + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            ++received;
            record(line);
            if (received == m_options.ignoreLine || m_options.ignore.contains(line))
                continue;
            if (received == m_options.dropAfter) {
                ::close(fd);
                return;
            }
            if (received == m_options.resetAfter) {
                closeWithReset(fd);
                return;
            }
            bool close = false;
            QByteArray reply;
            const bool answer = replyTo(line, authenticated, close, reply);
            if (close) {
                ::close(fd);
                return;
            }
            if (!answer || (m_options.silentAfter >= 0 && replied >= m_options.silentAfter))
                continue;
            if (replied == m_options.cutAfter) {
                // The reset comes while the console holds part of a line.
                const QByteArray half = reply.left(qMax<qsizetype>(1, reply.size() / 2));
                ::send(fd, half.constData(), size_t(half.size()), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                closeWithReset(fd);
                return;
            }
            ++replied;
            if (m_options.dripAfter >= 0 && replied > m_options.dripAfter) {
                if (!drip(fd)) {
                    ::close(fd);
                    return;
                }
                continue;
            }
            if (!sendReply(fd, reply)) {
                ::close(fd);
                return;
            }
        }
        if (buffer.size() > kMaxReceivedLine)
            break;
    }
    ::close(fd);
}

} // namespace zelmora::sim
