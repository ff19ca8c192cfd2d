#include "base/ParallelRanges.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zelmora {

namespace {

std::atomic<bool> g_forked{false};

// Registered when the program starts, before any thread of ours exists.
const bool g_forkWatched = [] {
    ::pthread_atfork(nullptr, nullptr, [] { g_forked.store(true, std::memory_order_relaxed); });
    return true;
}();

} // namespace

bool inForkedChild() { return g_forked.load(std::memory_order_relaxed); }

int maxParallelRanges()
{
    if (inForkedChild())
        return 1;
    // The processors this process may run on (a CI job pinned to two of a
    // machine's cores gets two), not all the machine has.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                          ? CPU_COUNT(&allowed)
                          : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, 8);
}

void forEachRange(qsizetype count, qsizetype minPerRange, const std::function<void(qsizetype, qsizetype)>& work)
{
    if (count <= 0)
        return;
    const qsizetype step = std::max<qsizetype>(1, minPerRange);
    const qsizetype threads = std::clamp<qsizetype>(count / step, 1, maxParallelRanges());
    if (threads == 1) {
        work(0, count);
        return;
    }
    // Ranges are handed out one at a time to whichever thread is free, so a
    // thread the system keeps waiting (a busy machine) holds up one range,
    // not a fixed share of the work.
    std::atomic<qsizetype> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    auto run = [&] {
        try {
            for (;;) {
                const qsizetype begin = next.fetch_add(step, std::memory_order_relaxed);
                if (begin >= count || failed.load(std::memory_order_relaxed))
                    return;
                work(begin, std::min(count, begin + step));
            }
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);
            const std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(threads - 1));
    for (qsizetype t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error&) {
            break; // no thread to be had: the others do its share
        }
    }
    run();
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zelmora
