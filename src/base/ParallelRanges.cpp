#include "base/ParallelRanges.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zelmora {

int maxParallelRanges()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1U, 8U));
}

void forEachRange(qsizetype count, qsizetype minPerRange, const std::function<void(qsizetype, qsizetype)>& work)
{
    if (count <= 0)
        return;
    minPerRange = std::max<qsizetype>(1, minPerRange);
    const qsizetype ranges = std::clamp<qsizetype>(count / minPerRange, 1, maxParallelRanges());
    if (ranges == 1) {
        work(0, count);
        return;
    }
    const qsizetype step = (count + ranges - 1) / ranges;
    std::mutex failureMutex;
    std::exception_ptr failure;
    auto run = [&](qsizetype begin) {
        try {
            work(begin, std::min(count, begin + step));
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(ranges - 1));
    qsizetype next = step;
    for (; next < count; next += step) {
        try {
            helpers.emplace_back(run, next);
        } catch (const std::system_error&) {
            break; // no thread to be had: the calling thread does the rest
        }
    }
    run(0);
    for (qsizetype begin = next; begin < count; begin += step)
        run(begin);
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zelmora
