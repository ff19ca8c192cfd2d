#pragma once
// Time and waiting, behind interfaces so tests can check the pauses asked for
// without waiting them out.

#include <QDateTime>

#include <atomic>
#include <cstdint>
#include <memory>

namespace zelmora {

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds from an arbitrary start, monotonic (the tick count).
    virtual std::int64_t tickMs() = 0;
    // The current time in UTC.
    virtual QDateTime nowUtc() = 0;
};

class ISleeper {
public:
    virtual ~ISleeper() = default;
    // Waits ms milliseconds. Returns early (false) when *cancel becomes true.
    virtual bool sleepMs(int ms, const std::atomic<bool>* cancel = nullptr) = 0;
};

class SystemClock : public IClock {
public:
    std::int64_t tickMs() override;
    QDateTime nowUtc() override;
};

// Sleeps each pause in one wait, which ends early only when wakeSleepers()
// is called after the cancel flag was set.
class SystemSleeper : public ISleeper {
public:
    bool sleepMs(int ms, const std::atomic<bool>* cancel = nullptr) override;
};

// Wakes every SystemSleeper of the process so each looks at its cancel flag
// again: call it right after setting a flag that a sleeper may be waiting on.
void wakeSleepers();

// Process-wide defaults; tests may replace the sleeper before starting a worker.
std::shared_ptr<IClock> defaultClock();
std::shared_ptr<ISleeper> defaultSleeper();
void setDefaultSleeper(std::shared_ptr<ISleeper> sleeper);

} // namespace zelmora
