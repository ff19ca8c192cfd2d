#include "platform/IcmpUserBudget.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmora::icmphelper {

namespace {

QString why(const char* what, const char* folder)
{
    return QStringLiteral("%1 %2: %3")
        .arg(QLatin1String(what), QLatin1String(folder), QString::fromLocal8Bit(std::strerror(errno)));
}

// The file's content: the bucket's level and the time it was last filled up.
struct Stored {
    std::int64_t level;
    std::int64_t lastMs;
};

} // namespace

UserBudget::~UserBudget()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString UserBudget::open(const char* folder, uid_t uid)
{
    int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0 && errno == ENOENT && ::geteuid() == 0 && ::mkdir(folder, 0700) == 0)
        dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return why("cannot open the rate budget folder", folder);
    struct stat st {};
    if (::fstat(dir, &st) != 0 || st.st_uid != 0 || (st.st_mode & 0077) != 0) {
        ::close(dir);
        return QStringLiteral("the rate budget folder %1 is not root's own 0700 folder").arg(QLatin1String(folder));
    }
    const QByteArray name = QByteArray::number(uid);
    m_fd = ::openat(dir, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    ::close(dir);
    if (m_fd < 0)
        return why("cannot open the rate budget of this user in", folder);
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(m_fd);
        m_fd = -1;
        return QStringLiteral("the rate budget of this user in %1 is not a plain file").arg(QLatin1String(folder));
    }
    return {};
}

std::int64_t UserBudget::take(std::int64_t nowMs, int burst, int perSecond)
{
    RateLimit limit(nowMs, burst, perSecond);
    if (m_fd < 0)
        return limit.take(nowMs);
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return (1000 + perSecond - 1) / perSecond; // the budget cannot be shared: the refill rate, no burst
    }
    Stored stored{};
    if (::pread(m_fd, &stored, sizeof stored, 0) == ssize_t(sizeof stored)) {
        // A time ahead of the clock (a file from before a reboot, where /run
        // was kept) would stop the refill until the clock caught up.
        limit = RateLimit(RateLimit::State{stored.level, std::min(stored.lastMs, nowMs)}, burst, perSecond);
    }
    const std::int64_t waitMs = limit.take(nowMs);
    const RateLimit::State state = limit.state();
    stored = Stored{state.level, state.lastMs};
    (void)!::pwrite(m_fd, &stored, sizeof stored, 0);
    ::flock(m_fd, LOCK_UN);
    return waitMs;
}

} // namespace zelmora::icmphelper
