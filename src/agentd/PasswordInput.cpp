#include "agentd/PasswordInput.h"

#include "base/SecureClear.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelmora::agentd {

namespace {

constexpr qsizetype kMaxPassword = 1024;

void say(int out, const char* text) { [[maybe_unused]] const ssize_t n = ::write(out, text, std::strlen(text)); }

// One line from in, without its LF (and one CR before it). False at the end of
// input before any byte, or on a read error.
bool readLine(int in, QByteArray& line, bool& tooLong)
{
    line.clear();
    tooLong = false;
    bool any = false;
    for (;;) {
        char c;
        const ssize_t n = ::read(in, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (!any)
                return false;
            break; // a last line without its LF
        }
        any = true;
        if (c == '\n')
            break;
        if (line.size() < kMaxPassword + 1)
            line.append(c);
        else
            tooLong = true;
    }
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > kMaxPassword)
        tooLong = true;
    return true;
}

} // namespace

std::optional<QByteArray> readNewPassword(int in, int out, QString& error)
{
    const bool terminal = ::isatty(in);
    termios saved{};
    if (terminal) {
        ::tcgetattr(in, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(in, TCSAFLUSH, &quiet);
    }
    QByteArray first, second;
    bool tooLong1 = false, tooLong2 = false;
    if (terminal)
        say(out, "New password (empty: none asked): ");
    bool ok = readLine(in, first, tooLong1);
    if (ok) {
        if (terminal)
            say(out, "The same again: ");
        ok = readLine(in, second, tooLong2);
    }
    if (terminal)
        ::tcsetattr(in, TCSAFLUSH, &saved);
    std::optional<QByteArray> result;
    if (!ok)
        error = QStringLiteral("the password must be given twice, one line each");
    else if (tooLong1 || tooLong2)
        error = QStringLiteral("the password is longer than %1 bytes").arg(kMaxPassword);
    else if (first != second)
        error = QStringLiteral("the two passwords differ; nothing changed");
    else
        result = first;
    secureClear(first);
    secureClear(second);
    return result;
}

} // namespace zelmora::agentd
