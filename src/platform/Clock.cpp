#include "platform/Clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zelmora {
namespace {
std::mutex g_mutex;
std::shared_ptr<IClock> g_clock = std::make_shared<SystemClock>();
std::shared_ptr<ISleeper> g_sleeper = std::make_shared<SystemSleeper>();

// The sleepers' one wake-up: a flag set and then wakeSleepers() cannot be
// missed, since a sleeper looks at its flag under this mutex before waiting.
std::mutex g_wakeMutex;
std::condition_variable g_wake;
} // namespace

std::int64_t SystemClock::tickMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QDateTime SystemClock::nowUtc() { return QDateTime::currentDateTimeUtc(); }

bool SystemSleeper::sleepMs(int ms, const std::atomic<bool>* cancel)
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(std::max(ms, 0));
    std::unique_lock lock(g_wakeMutex);
    // wait_until sleeps until the end (woken early only by wakeSleepers, or
    // spuriously, both of which look again).
    return !g_wake.wait_until(lock, end, [cancel] { return cancel && cancel->load(); });
}

void wakeSleepers()
{
    // Taking the mutex orders this after a sleeper's look at its flag.
    {
        const std::lock_guard lock(g_wakeMutex);
    }
    g_wake.notify_all();
}

std::shared_ptr<IClock> defaultClock()
{
    std::lock_guard lock(g_mutex);
    return g_clock;
}
std::shared_ptr<ISleeper> defaultSleeper()
{
    std::lock_guard lock(g_mutex);
    return g_sleeper;
}
void setDefaultSleeper(std::shared_ptr<ISleeper> sleeper)
{
    std::lock_guard lock(g_mutex);
    g_sleeper = std::move(sleeper);
}

} // namespace zelmora
