#pragma once
// The simulator faults every area of the console is run against: one row per
// fault, the simulator options that make it, and how the agent then behaves.
// Shared by the core, window and batch fault tests so all three see the same
// matrix.

#include "agent/AgentClient.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zelmora::faults {

// No single wait may take longer than the read timeout, plus the grace time
// for a late reply when the exchange before it timed out, plus an allowance
// for scheduling. An agent that keeps a reply open is stopped by the reply
// deadline instead.
constexpr int kReadTimeoutMs = AgentClient::kReadTimeoutMs;
constexpr int kGraceMs = AgentClient::kLateReplyGraceMs;
constexpr int kSlackMs = 500;
constexpr int kMaxWaitMs = kReadTimeoutMs + kGraceMs + kSlackMs;
constexpr int kMaxDripWaitMs = AgentClient::kReplyDeadlineMs + kSlackMs;

// The password every simulator of the matrix asks for.
inline const QString kPassword = QStringLiteral("fault-pw");

struct FaultCase {
    QString id;
    QStringList args;
    int maxWaitMs = kMaxWaitMs;
};

inline QList<FaultCase> faultCases()
{
    return {
        {"none", {}},
        {"silent-greeting", {"--silent-greeting"}},
        {"silent-after-greeting", {"--silent-after", "1"}},
        {"silent-after-password", {"--silent-after", "2"}},
        {"silent-after-status", {"--silent-after", "4"}},
        {"silent-after-device", {"--silent-after", "6"}},
        {"silent-after-clock", {"--silent-after", "13"}},
        {"delay-900ms", {"--delay-ms", "900"}},
        {"delay-1200ms", {"--delay-ms", "1200"}},
        {"split-bytes", {"--split-bytes"}},
        {"long-line", {"--long-line"}},
        {"all-bytes", {"--all-bytes"}},
        {"reset-at-greeting", {"--reset-after", "1"}},
        {"reset-at-status", {"--reset-after", "4"}},
        {"reset-mid-reply", {"--cut-after", "4"}},
        {"drop-at-device", {"--drop-after", "6"}},
        {"no-read", {"--no-read"}},
        {"case-variant", {"--case-variant"}},
        {"empty-greeting", {"--empty-greeting"}},
        {"one-char-greeting", {"--short-greeting", "1"}},
        {"drip", {"--drip-after", "3"}, kMaxDripWaitMs},
        {"line-ahead", {"--ahead", "Command - Ok"}},
        {"unanswered-once", {"--ignore-line", "4"}},
        {"unanswered-stopcd", {"--ignore", "3#StopCD"}},
    };
}

} // namespace zelmora::faults
