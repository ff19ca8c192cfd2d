// The one owner of the agent connection: one holder at a time whoever asks,
// given back by every way a claim ends, and one winner when threads race.
#include "agent/ConnectionOwner.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace zelmora;

Q_DECLARE_METATYPE(zelmora::ConnectionUser)

class TestConnectionOwner : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(ConnectionOwner::isFree()); }

    void secondUserRefusedWhileHeld_data()
    {
        QTest::addColumn<ConnectionUser>("first");
        QTest::addColumn<ConnectionUser>("second");
        QTest::newRow("Connect, then a batch run") << ConnectionUser::Interactive << ConnectionUser::BatchRun;
        QTest::newRow("a batch run, then Connect") << ConnectionUser::BatchRun << ConnectionUser::Interactive;
        QTest::newRow("two batch runs") << ConnectionUser::BatchRun << ConnectionUser::BatchRun;
        QTest::newRow("two Connects") << ConnectionUser::Interactive << ConnectionUser::Interactive;
    }
    void secondUserRefusedWhileHeld()
    {
        QFETCH(ConnectionUser, first);
        QFETCH(ConnectionUser, second);
        {
            const ConnectionOwner::Claim held = ConnectionOwner::tryClaim(first);
            QVERIFY(held);
            QVERIFY(ConnectionOwner::holder() == first);
            const ConnectionOwner::Claim refused = ConnectionOwner::tryClaim(second);
            QVERIFY(!refused);
            // A refused claim gives nothing back when it goes.
        }
        QVERIFY(ConnectionOwner::isFree());
        QVERIFY(ConnectionOwner::tryClaim(second));
    }

    void everyEndOfAClaimGivesItBack()
    {
        ConnectionOwner::Claim a = ConnectionOwner::tryClaim(ConnectionUser::BatchRun);
        QVERIFY(a);
        // Moved: the new claim holds, the old one releases nothing.
        ConnectionOwner::Claim b = std::move(a);
        QVERIFY(!a);
        a.release();
        QVERIFY(ConnectionOwner::holder() == ConnectionUser::BatchRun);
        b.release();
        QVERIFY(ConnectionOwner::isFree());
        b.release(); // twice: must not free a later holder's claim
        ConnectionOwner::Claim c = ConnectionOwner::tryClaim(ConnectionUser::Interactive);
        b.release();
        QVERIFY(ConnectionOwner::holder() == ConnectionUser::Interactive);
        // Assigning over a held claim gives the old one back first.
        c = ConnectionOwner::Claim();
        QVERIFY(ConnectionOwner::isFree());
        QVERIFY(!ConnectionOwner::tryClaim(ConnectionUser::None));
        QVERIFY(ConnectionOwner::isFree());
    }

    void racingThreadsOneWinner()
    {
        constexpr int kThreads = 8;
        for (int round = 0; round < 200; ++round) {
            std::atomic<int> winners{0};
            std::atomic<bool> go{false};
            std::vector<ConnectionOwner::Claim> claims(kThreads);
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i)
                threads.emplace_back([&, i] {
                    while (!go.load())
                        std::this_thread::yield();
                    claims[i] =
                        ConnectionOwner::tryClaim(i % 2 ? ConnectionUser::BatchRun : ConnectionUser::Interactive);
                    if (claims[i])
                        ++winners;
                });
            go.store(true);
            for (std::thread& t : threads)
                t.join();
            QCOMPARE(winners.load(), 1);
            claims.clear();
            QVERIFY(ConnectionOwner::isFree());
        }
    }
};

QTEST_GUILESS_MAIN(TestConnectionOwner)
#include "test_connection_owner.moc"
