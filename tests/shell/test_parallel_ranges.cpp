// forEachRange: every item is worked on exactly once, in ranges of the asked
// size, however the count divides; a range's exception reaches the caller
// only after every range has ended.

#include "base/ParallelRanges.h"

#include <QTest>

#include <atomic>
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
        QCOMPARE(qsizetype(ranges.size()) <= maxParallelRanges(), true);
        QCOMPARE(qsizetype(threads.size()), qsizetype(ranges.size()));
        std::sort(ranges.begin(), ranges.end());
        for (std::size_t r = 0; r + 1 < ranges.size(); ++r) // all but the last at least the minimum
            QVERIFY(ranges[r].second - ranges[r].first >= std::max<qsizetype>(1, minPerRange));
        if (count < 2 * std::max<qsizetype>(1, minPerRange))
            QVERIFY(threads.size() <= 1 && (ranges.empty() || threads.count(std::this_thread::get_id()) == 1));
    }

    // The error of one range is thrown to the caller; the other ranges still
    // ran to their end (none is left working on the caller's data).
    void rangeErrorReachesCallerAfterAllEnd()
    {
        constexpr qsizetype count = 64 * 1024;
        std::vector<std::atomic<int>> seen(count);
        bool thrown = false;
        try {
            forEachRange(count, 1024, [&](qsizetype begin, qsizetype end) {
                if (begin == 0)
                    throw std::runtime_error("first range fails");
                for (qsizetype i = begin; i < end; ++i)
                    seen[static_cast<std::size_t>(i)].fetch_add(1);
            });
        } catch (const std::runtime_error& e) {
            thrown = QByteArray(e.what()) == "first range fails";
        }
        QVERIFY(thrown);
        if (maxParallelRanges() > 1)
            QCOMPARE(seen[count - 1].load(), 1);
    }
};

QTEST_GUILESS_MAIN(TestParallelRanges)
#include "test_parallel_ranges.moc"
