// The system sleeper: a pause is slept out in full, a stop cuts it short at
// once however long it is, and a wake meant for another sleeper's stop does
// not end this one's pause.
#include "platform/Clock.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace zelmora;
using Steady = std::chrono::steady_clock;

namespace {

double msSince(Steady::time_point start)
{
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

} // namespace

class TestSleeper : public QObject {
    Q_OBJECT
private slots:
    void pauseRunsOut()
    {
        SystemSleeper sleeper;
        std::atomic<bool> stop{false};
        const auto start = Steady::now();
        QVERIFY(sleeper.sleepMs(120, &stop));
        QVERIFY(msSince(start) >= 120);
        QVERIFY(sleeper.sleepMs(0, &stop));
        QVERIFY(sleeper.sleepMs(-5, nullptr));
    }

    void stopAlreadySet()
    {
        SystemSleeper sleeper;
        std::atomic<bool> stop{true};
        const auto start = Steady::now();
        QVERIFY(!sleeper.sleepMs(60000, &stop));
        QVERIFY(msSince(start) < 5000);
    }

    // Stopping some sleepers wakes those at once and leaves the others to
    // their pauses.
    void stopEndsOnlyItsOwnPauses()
    {
        SystemSleeper sleeper;
        std::atomic<bool> stopped{false};
        std::atomic<bool> other{false};
        constexpr int kStopped = 4;
        std::atomic<int> early{0};
        std::atomic<bool> otherSleptOut{false};
        std::atomic<double> otherMs{0};
        const auto start = Steady::now();
        std::vector<std::thread> threads;
        for (int i = 0; i < kStopped; ++i)
            threads.emplace_back([&] {
                if (!sleeper.sleepMs(60000, &stopped))
                    early.fetch_add(1);
            });
        threads.emplace_back([&] {
            const auto own = Steady::now();
            otherSleptOut = sleeper.sleepMs(600, &other);
            otherMs = msSince(own);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stopped.store(true);
        wakeSleepers();
        for (auto& t : threads)
            t.join();
        QCOMPARE(early.load(), kStopped);
        QVERIFY(otherSleptOut.load());
        QVERIFY(otherMs.load() >= 600);
        // The stopped ones did not wait for their 60 s.
        QVERIFY(msSince(start) < 30000);
    }
};

QTEST_GUILESS_MAIN(TestSleeper)
#include "test_sleeper.moc"
