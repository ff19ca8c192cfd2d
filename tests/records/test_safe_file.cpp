// The whole-file writer: creation and replacement, the permissions and links
// it keeps, and failures that leave the target and its folder as they were.

#include "base/Errors.h"
#include "records/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelmora;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

unsigned modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const IoError& e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

} // namespace

class TestSafeFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void cleanup()
    {
        for (const QString& name : entries(m_dir.path()))
            QDir(m_dir.filePath(name)).exists() ? (void)QDir(m_dir.filePath(name)).removeRecursively()
                                                : (void)QFile::remove(m_dir.filePath(name));
    }

    void createsAndReplaces()
    {
        const QString path = m_dir.filePath(QStringLiteral("sel.pac"));
        const mode_t oldMask = ::umask(022);
        SafeFile::write(path, QByteArray("first\0x", 7), SafeFile::Mode::CreateOrReplace);
        ::umask(oldMask);
        QCOMPARE(contentOf(path), QByteArray("first\0x", 7));
        QCOMPARE(modeOf(path), 0644U);
        SafeFile::write(path, QByteArray(), SafeFile::Mode::ReplaceExisting);
        QCOMPARE(contentOf(path), QByteArray());
        SafeFile::write(path, QByteArray(100000, 'z'));
        QCOMPARE(contentOf(path), QByteArray(100000, 'z'));
        QCOMPARE(SafeFile::readAll(path), QByteArray(100000, 'z'));
        QCOMPARE(entries(m_dir.path()), QStringList{QStringLiteral("sel.pac")});
    }

    void keepsModeAndLink()
    {
        const QString real = m_dir.filePath(QStringLiteral("real.dt"));
        const QString link = m_dir.filePath(QStringLiteral("pcdata.dt"));
        SafeFile::write(real, "old");
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0600) == 0);
        QVERIFY(QFile::link(real, link));
        SafeFile::write(link, "new", SafeFile::Mode::ReplaceExisting);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(contentOf(real), QByteArray("new"));
        QCOMPARE(modeOf(real), 0600U);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing, must exist")
            << "missing" << int(SafeFile::Mode::ReplaceExisting) << "No such file or directory";
        QTest::newRow("folder missing") << "no-folder" << int(SafeFile::Mode::CreateOrReplace)
                                        << "No such file or directory";
        QTest::newRow("parent is a file") << "parent-file" << int(SafeFile::Mode::CreateOrReplace) << "Not a directory";
        QTest::newRow("target is a folder") << "target-dir" << int(SafeFile::Mode::CreateOrReplace) << "Is a directory";
        QTest::newRow("dangling link") << "dangling" << int(SafeFile::Mode::ReplaceExisting)
                                       << "No such file or directory";
    }
    void failures()
    {
        QFETCH(QString, setup);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QString path = m_dir.filePath(QStringLiteral("t.dt"));
        if (setup == QLatin1String("no-folder")) {
            path = m_dir.filePath(QStringLiteral("none/t.dt"));
        } else if (setup == QLatin1String("parent-file")) {
            SafeFile::write(m_dir.filePath(QStringLiteral("plain")), "keep");
            path = m_dir.filePath(QStringLiteral("plain/t.dt"));
        } else if (setup == QLatin1String("target-dir")) {
            QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("t.dt")));
        } else if (setup == QLatin1String("dangling")) {
            QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("gone")), path));
        }
        const QStringList before = entries(m_dir.path());
        const QString error = errorOf([&] { SafeFile::write(path, "data", SafeFile::Mode(mode)); });
        QVERIFY2(error.contains(text), qPrintable(error));
        QVERIFY2(error.contains(path), qPrintable(error));
        QCOMPARE(entries(m_dir.path()), before);
    }

    // As root no permission stops us; the file size limit does.
    void failedWriteKeepsOldContent()
    {
        const QString path = m_dir.filePath(QStringLiteral("t.dt"));
        SafeFile::write(path, QByteArray(100, 'o'));
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = old;
        lowered.rlim_cur = 1000;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        const QString error = errorOf([&] { SafeFile::write(path, QByteArray(5000, 'n')); });
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, handler);
        QVERIFY2(error.contains(QLatin1String("File too large")), qPrintable(error));
        QCOMPARE(contentOf(path), QByteArray(100, 'o'));
        QCOMPARE(entries(m_dir.path()), QStringList{QStringLiteral("t.dt")});
    }

    void readErrors()
    {
        const QString error = errorOf([&] { SafeFile::readAll(m_dir.filePath(QStringLiteral("absent"))); });
        QVERIFY2(error.contains(QLatin1String("No such file or directory")), qPrintable(error));
    }

    // Run as an ordinary user: a folder nobody may write refuses the file
    // beside the target; a read-only target in a folder anyone may write is
    // refused as an in-place write would refuse it. Either way the target stays.
    void readOnlyAsUser_data()
    {
        QTest::addColumn<unsigned>("folderMode");
        QTest::addColumn<unsigned>("fileMode");
        QTest::newRow("read-only folder") << 0755U << 0666U;
        QTest::newRow("read-only file") << 0777U << 0444U;
    }
    void readOnlyAsUser()
    {
        QFETCH(unsigned, folderMode);
        QFETCH(unsigned, fileMode);
        if (::geteuid() != 0)
            QSKIP("needs root to switch to an ordinary user");
        QTemporaryDir dir(QStringLiteral("/tmp/zelmora-safefile-XXXXXX"));
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("t.dt"));
        SafeFile::write(path, "old");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), fileMode) == 0);
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), folderMode) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            for (SafeFile::Mode mode : {SafeFile::Mode::ReplaceExisting, SafeFile::Mode::CreateOrReplace}) {
                try {
                    SafeFile::write(path, "new", mode);
                    ::_exit(1);
                } catch (const IoError& e) {
                    if (!e.text().contains(QLatin1String("Permission denied")))
                        ::_exit(2);
                }
            }
            ::_exit(0);
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(contentOf(path), QByteArray("old"));
        QCOMPARE(modeOf(path), fileMode);
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("t.dt")});
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "test_safe_file.moc"
