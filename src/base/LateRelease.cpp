#include "base/LateRelease.h"

#include "base/ParallelRanges.h"

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

namespace zelmora {
namespace {

using Item = std::variant<QByteArray, int>;

// One thread, started on first use, stopped and joined when the program's
// statics go (after it has let go of what is left).
class Releaser {
public:
    ~Releaser()
    {
        // A forked child has no such thread (nor a guard it may take): what
        // the parent left queued stays with the parent.
        if (inForkedChild() || !m_thread)
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread->join();
        delete m_thread;
    }

    void add(Item item)
    {
        if (inForkedChild()) {
            letGo(item);
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            if (!m_thread) {
                try {
                    m_thread = new std::thread([this] { run(); });
                } catch (...) {
                    letGo(item); // no thread to be had: at once, here
                    return;
                }
            }
            m_items.push_back(std::move(item));
            ++m_added;
        }
        m_wake.notify_all();
    }

    void waitIdle()
    {
        if (inForkedChild())
            return; // everything of this process was let go of at once
        std::unique_lock lock(m_mutex);
        const unsigned long long target = m_added;
        m_wake.wait(lock, [&] { return m_done >= target; });
    }

private:
    static void letGo(Item& item)
    {
        if (const int* fd = std::get_if<int>(&item))
            ::close(*fd);
        item = Item{};
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || !m_items.empty(); });
            if (m_items.empty())
                return; // stopping, nothing left
            Item item = std::move(m_items.front());
            m_items.pop_front();
            lock.unlock();
            letGo(item);
            lock.lock();
            ++m_done;
            m_wake.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_items;
    unsigned long long m_added = 0;
    unsigned long long m_done = 0;
    bool m_stopping = false;
    std::thread* m_thread = nullptr; // never freed in a forked child, where it is not ours
};

Releaser& releaser()
{
    static Releaser instance;
    return instance;
}

} // namespace

void releaseLater(QByteArray&& bytes)
{
    QByteArray taken = std::move(bytes);
    bytes = QByteArray();
    if (!taken.isDetached() || taken.capacity() < (qsizetype{1} << 20)) {
        return; // shared with someone (only a copy goes) or small: nothing to gain
    }
    releaser().add(Item{std::move(taken)});
}

void closeLater(int fd)
{
    if (fd < 0)
        return;
    releaser().add(Item{fd});
}

void waitForLateReleases() { releaser().waitIdle(); }

} // namespace zelmora
