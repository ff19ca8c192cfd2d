// Letting go of buffers and descriptors on a thread of its own: what is
// handed over is gone for the caller at once and let go of soon after; a
// buffer someone else shares is left whole for them.

#include "base/LateRelease.h"

#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace zelmora;

class TestLateRelease : public QObject {
    Q_OBJECT

private slots:
    void descriptorsClosedInTurn()
    {
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        closeLater(fds[1]);
        waitForLateReleases();
        QCOMPARE(::fcntl(fds[1], F_GETFD), -1);
        // The writing end is gone: the reading end sees the end of the pipe.
        char c = 0;
        QCOMPARE(::read(fds[0], &c, 1), ssize_t(0));
        ::close(fds[0]);
        closeLater(-1); // nothing to close: nothing happens
        waitForLateReleases();
    }

    void buffersTakenAtOnce_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("shared");
        QTest::newRow("large") << qsizetype{8 << 20} << false;
        QTest::newRow("large, shared") << qsizetype{8 << 20} << true;
        QTest::newRow("small") << qsizetype{100} << false;
    }
    void buffersTakenAtOnce()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, shared);
        QByteArray bytes(size, 'z');
        const QByteArray other = shared ? bytes : QByteArray();
        releaseLater(std::move(bytes));
        QVERIFY(bytes.isEmpty());
        waitForLateReleases();
        if (shared)
            QCOMPARE(other, QByteArray(size, 'z'));
    }
};

QTEST_GUILESS_MAIN(TestLateRelease)
#include "test_late_release.moc"
