#pragma once
// The simulator faults every area of the console is run against: one row per
// fault, the simulator options that make it, and how the agent then behaves.
// Shared by the core, window and batch fault tests so all three see the same
// matrix.

#include <QList>
#include <QString>
#include <QStringList>

namespace zelmora::faults {

// The read timeout plus the allowance for scheduling: no single wait may take
// longer than this.
constexpr int kReadTimeoutMs = 1000;
constexpr int kSlackMs = 500;
constexpr int kMaxWaitMs = kReadTimeoutMs + kSlackMs;

// The password every simulator of the matrix asks for.
inline const QString kPassword = QStringLiteral("fault-pw");

struct FaultCase {
    QString id;
    QStringList args;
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
    };
}

} // namespace zelmora::faults
