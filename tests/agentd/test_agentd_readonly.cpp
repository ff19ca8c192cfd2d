// BLKROSET on a real block device: a loop device over a file of the test's
// own (root; skipped otherwise). After the agent's read-only switch a write
// to it fails and BLKROGET says 1; switched back, it takes writes again.

#include <QTemporaryDir>
#include <QTest>

#include "agentd/UsbWriteControl.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace zelmora::agentd;

class TestAgentdReadOnly : public QObject {
    Q_OBJECT

private slots:
    void loopDevice()
    {
        if (::geteuid() != 0)
            QSKIP("loop devices need root");
        QTemporaryDir dir;
        const QByteArray backing = QFile::encodeName(dir.filePath("disk.img"));
        const int file = ::open(backing.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(file >= 0);
        QCOMPARE(::ftruncate(file, 1 << 20), 0);
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (control < 0)
            QSKIP("no /dev/loop-control here");
        int number = -1;
        int loop = -1;
        // Another process may take the free device first: try again.
        for (int attempt = 0; attempt < 10 && loop < 0; ++attempt) {
            number = ::ioctl(control, LOOP_CTL_GET_FREE);
            if (number < 0)
                break;
            const QByteArray node = "/dev/loop" + QByteArray::number(number);
            const int fd = ::open(node.constData(), O_RDWR | O_CLOEXEC);
            if (fd >= 0 && ::ioctl(fd, LOOP_SET_FD, file) == 0)
                loop = fd;
            else if (fd >= 0)
                ::close(fd);
        }
        ::close(control);
        ::close(file);
        if (loop < 0)
            QSKIP("no free loop device");
        const QByteArray node = "/dev/loop" + QByteArray::number(number);
        loop_info64 info{};
        info.lo_flags = LO_FLAGS_AUTOCLEAR; // gone once the last user closes it
        ::ioctl(loop, LOOP_SET_STATUS64, &info);

        KernelBlockReadOnly ops;
        QString error;
        QCOMPARE(KernelBlockReadOnly::readOnly(node), 0);
        QVERIFY2(ops.setReadOnly({}, node, true, error), qPrintable(error));
        QCOMPARE(KernelBlockReadOnly::readOnly(node), 1);
        const int writer = ::open(node.constData(), O_WRONLY | O_CLOEXEC);
        const int openError = errno;
        bool wrote = false;
        if (writer >= 0) {
            wrote = ::pwrite(writer, "x", 1, 0) == 1 && ::fsync(writer) == 0;
            ::close(writer);
        }
        QVERIFY2(!wrote, "a write to the read-only device went through");
        QVERIFY2(writer >= 0 || openError == EACCES || openError == EROFS, std::strerror(openError));

        QVERIFY2(ops.setReadOnly({}, node, false, error), qPrintable(error));
        QCOMPARE(KernelBlockReadOnly::readOnly(node), 0);
        const int again = ::open(node.constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(again >= 0);
        QCOMPARE(::pwrite(again, "x", 1, 0), ssize_t(1));
        ::close(again);
        ::ioctl(loop, LOOP_CLR_FD, 0);
        ::close(loop);
    }
};

QTEST_GUILESS_MAIN(TestAgentdReadOnly)
#include "test_agentd_readonly.moc"
