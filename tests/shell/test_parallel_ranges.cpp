// forEachRange: every item is worked on exactly once, in ranges of the asked
// size, however the count divides; a range's exception reaches the caller
// only after every range has ended.

#include "base/ParallelRanges.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace zelmora;

class TestParallelRanges : public QObject {
    Q_OBJECT

private slots:
    void coversEveryItemOnce_data()
    {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<qsizetype>("minPerRange");
        QTest::newRow("nothing") << qsizetype{0} << qsizetype{10};
        QTest::newRow("one item") << qsizetype{1} << qsizetype{10};
        QTest::newRow("less than two ranges") << qsizetype{19} << qsizetype{10};
        QTest::newRow("exactly two") << qsizetype{20} << qsizetype{10};
        QTest::newRow("uneven") << qsizetype{1001} << qsizetype{7};
        QTest::newRow("more ranges than threads") << qsizetype{100000} << qsizetype{3};
        QTest::newRow("minimum below one") << qsizetype{50} << qsizetype{0};
    }
    void coversEveryItemOnce()
    {
        QFETCH(qsizetype, count);
        QFETCH(qsizetype, minPerRange);
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(count));
        std::mutex mutex;
        std::vector<std::pair<qsizetype, qsizetype>> ranges;
        std::set<std::thread::id> threads;
        forEachRange(count, minPerRange, [&](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i)
                seen[static_cast<std::size_t>(i)].fetch_add(1);
            const std::lock_guard lock(mutex);
            ranges.emplace_back(begin, end);
            threads.insert(std::this_thread::get_id());
        });
        for (qsizetype i = 0; i < count; ++i)
            QCOMPARE(seen[static_cast<std::size_t>(i)].load(), 1);
        QVERIFY(qsizetype(threads.size()) <= maxParallelRanges());
        std::sort(ranges.begin(), ranges.end());
        for (std::size_t r = 0; r + 1 < ranges.size(); ++r) // all but the last at least the minimum
            QVERIFY(ranges[r].second - ranges[r].first >= std::max<qsizetype>(1, minPerRange));
        if (count < 2 * std::max<qsizetype>(1, minPerRange))
            QVERIFY(ranges.size() <= 1 && (ranges.empty() || threads.count(std::this_thread::get_id()) == 1));
    }

    // The error of a range is thrown to the caller only once every range
    // under way has ended (none is left working on the caller's data), and
    // no range starts after it.
    void rangeErrorReachesCallerAfterAllEnd()
    {
        constexpr qsizetype count = 64 * 1024;
        std::atomic<int> running{0};
        std::atomic<bool> thrownYet{false};
        std::atomic<int> startedAfter{0};
        bool thrown = false;
        try {
            forEachRange(count, 1024, [&](qsizetype begin, qsizetype) {
                if (thrownYet.load())
                    ++startedAfter;
                ++running;
                if (begin == 4 * 1024) {
                    thrownYet.store(true);
                    --running;
                    throw std::runtime_error("a range fails");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                --running;
            });
        } catch (const std::runtime_error& e) {
            thrown = QByteArray(e.what()) == "a range fails";
        }
        QVERIFY(thrown);
        QCOMPARE(running.load(), 0);
        // A thread may have taken its next range just before the failure
        // was seen, one each at most.
        QVERIFY(startedAfter.load() <= maxParallelRanges());
    }
};

QTEST_GUILESS_MAIN(TestParallelRanges)
#include "test_parallel_ranges.moc"
