#pragma once
// Shared by the fuzz entry points. The cipher is left without a settings
// source, so a run never reads the machine's settings and always uses the
// built-in values.

#include <QByteArray>

#include <sys/socket.h>
#include <unistd.h>

namespace zelmora::fuzz {
inline void useEmptySettings() {}
} // namespace zelmora::fuzz

// Each entry point stops the run at once when one of its own checks fails.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            __builtin_trap();                                                                                          \
    } while (false)

namespace zelmora::fuzz {
// The read end of a socket that holds `input` and then ends, as a line reader
// sees its peer. The input stays below the socket's buffer, so writing it all
// never blocks.
inline int socketHolding(const QByteArray& input)
{
    int pair[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
    int sndbuf = 1 << 20;
    ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    FUZZ_CHECK(::write(pair[1], input.constData(), std::size_t(input.size())) == ssize_t(input.size()));
    ::close(pair[1]);
    return pair[0];
}
} // namespace zelmora::fuzz
