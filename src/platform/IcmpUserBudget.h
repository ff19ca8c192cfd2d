#pragma once
// The ICMP helper's rate limit shared by every helper of one user. A limit
// per process let a user start helper after helper and get a fresh burst
// from each (20 of them, one after another, sent some 18,000 echoes a
// second). So the bucket (platform/IcmpRateLimit.h) lives in a file per user
// in a folder that is root's own and closed to everyone else (0700, under
// /run, so it starts full after a boot): the helper opens it while it still
// holds its start-up rights and keeps the descriptor; the user can neither
// reach the file nor reset it, and helpers running at once share it under
// an exclusive lock.
//
// Root's helpers keep the per-process limit only: root holds the raw socket
// right itself and could reset any file.

#include "platform/IcmpRateLimit.h"

#include <QString>

#include <cstdint>
#include <sys/types.h>

namespace zelmora::icmphelper {

class UserBudget {
public:
    UserBudget() = default;
    UserBudget(const UserBudget&) = delete;
    UserBudget& operator=(const UserBudget&) = delete;
    ~UserBudget();

    // Opens the budget file of uid in folder (root's, 0700; root may create
    // it). Empty on success, else what is wrong, for the helper's ERROR line.
    QString open(const char* folder, uid_t uid);

    // Takes one token at nowMs (a steady clock in ms, the same for every
    // helper: CLOCK_MONOTONIC) and says how long to wait before sending, as
    // RateLimit::take does. The burst and the rate are RateLimit's unless
    // given (tests).
    std::int64_t take(std::int64_t nowMs, int burst = RateLimit::Burst, int perSecond = RateLimit::PerSecond);

private:
    int m_fd = -1;
};

} // namespace zelmora::icmphelper
