#pragma once
// The thread of one status sweep. It runs the sweep's core and only hands
// what it finds to a feed that the fleet window drains on its own timer; it
// never touches a widget. Frees itself when done.

#include "fleet/FleetSweep.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zelmora {

// What a sweep under way has found and not yet shown. The window is woken
// when the feed goes from empty to holding something and when the sweep
// ends, so the first computer shows at once; what comes while the window is
// still due to drain waits for that drain, one per interval at most.
struct FleetFeed {
    std::mutex mutex;
    std::vector<std::pair<int, FleetStatus>> found; // index into the sweep's rows
    std::atomic<int> done{0};
    std::atomic<bool> finished{false};
    std::function<void()> wake; // set before the worker starts; called on the worker

    void push(int index, const FleetStatus& status)
    {
        bool first = false;
        {
            std::lock_guard lock(mutex);
            first = found.empty();
            found.emplace_back(index, status);
        }
        done.fetch_add(1);
        if (first && wake)
            wake();
    }
    void finish()
    {
        finished.store(true);
        if (wake)
            wake();
    }
    std::vector<std::pair<int, FleetStatus>> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(found, {});
    }
};

class FleetWorker : public QThread {
    Q_OBJECT
public:
    FleetWorker(std::shared_ptr<FleetSweep> sweep, QList<PackRow> computers, std::shared_ptr<FleetFeed> feed,
                QObject* parent = nullptr);

protected:
    void run() override;

private:
    std::shared_ptr<FleetSweep> m_sweep;
    QList<PackRow> m_computers;
    std::shared_ptr<FleetFeed> m_feed;
};

} // namespace zelmora
