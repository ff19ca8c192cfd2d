#include "platform/Clock.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace zelmora {
namespace {
std::mutex g_mutex;
std::shared_ptr<IClock> g_clock = std::make_shared<SystemClock>();
std::shared_ptr<ISleeper> g_sleeper = std::make_shared<SystemSleeper>();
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
    const auto end = steady_clock::now() + milliseconds(ms);
    while (true) {
        if (cancel && cancel->load())
            return false;
        const auto now = steady_clock::now();
        if (now >= end)
            return true;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(end - now, milliseconds(10)));
    }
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
