// The whole-file writer: creation and replacement, the permissions and links
// it keeps, and failures that leave the target and its folder as they were.

#include "base/Errors.h"
#include "base/LateRelease.h"
#include "base/Messages.h"
#include "records/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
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

void symlinkAs(const QString& target, const QString& link, uid_t owner)
{
    QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0);
    QVERIFY(::lchown(QFile::encodeName(link).constData(), owner, owner) == 0);
}

constexpr uid_t kNobody = 65534;

// What each refusal case plants, and which operations must refuse it.
enum Plant {
    Fifo,
    Socket,
    Folder,
    OwnLinkToDevice,
    OwnLinkToFifo,
    DeviceNode,
    TooLarge,
    ForeignLink,
    ForeignLinkInPath,
    ForeignLinkToDevice,
    OwnLinkToForeignLink
};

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
        SafeFile::write(path, QByteArray("first\0x", 7), SafeFile::Mode::CreateOrReplace);
        QCOMPARE(contentOf(path), QByteArray("first\0x", 7));
        SafeFile::write(path, QByteArray(), SafeFile::Mode::ReplaceExisting);
        QCOMPARE(contentOf(path), QByteArray());
        SafeFile::write(path, QByteArray(100000, 'z'));
        QCOMPARE(contentOf(path), QByteArray(100000, 'z'));
        QCOMPARE(SafeFile::readAll(path, 100000), QByteArray(100000, 'z'));
        QCOMPARE(entries(m_dir.path()), QStringList{QStringLiteral("sel.pac")});
    }

    // Content made in parts is the parts in order, whatever their sizes
    // (none at all, empty ones, one larger than any single write).
    void writesContentMadeInParts_data()
    {
        QTest::addColumn<QList<QByteArray>>("parts");
        QTest::newRow("no parts") << QList<QByteArray>{};
        QTest::newRow("one") << QList<QByteArray>{"whole"};
        QTest::newRow("empty between") << QList<QByteArray>{"a", "", "b", ""};
        QTest::newRow("large and small") << QList<QByteArray>{QByteArray(3 << 20, 'x'), "tail", QByteArray(70000, 'y')};
    }
    void writesContentMadeInParts()
    {
        QFETCH(QList<QByteArray>, parts);
        const QString path = m_dir.filePath(QStringLiteral("sel.pac"));
        SafeFile::write(path, "old content");
        const SafeFile::Written written = SafeFile::writeParts(path, [&](const SafeFile::Put& put) {
            for (const QByteArray& part : parts)
                put(part);
        });
        QVERIFY(written.written);
        QCOMPARE(contentOf(path), parts.join());
        QCOMPARE(entries(m_dir.path()), QStringList{QStringLiteral("sel.pac")});
    }

    // Read in parts: the content in order, every part but the last of the
    // asked size, nothing for an empty file; a file over the limit refused.
    void readsInParts_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("partSize");
        QTest::newRow("empty") << 0 << 100;
        QTest::newRow("shorter than a part") << 99 << 100;
        QTest::newRow("exactly one part") << 100 << 100;
        QTest::newRow("parts and a tail") << 1050 << 100;
        QTest::newRow("large parts") << (5 << 20) + 7 << (1 << 20);
    }
    void readsInParts()
    {
        QFETCH(int, fileSize);
        QFETCH(int, partSize);
        const QString path = m_dir.filePath(QStringLiteral("t.dt"));
        QByteArray content(fileSize, Qt::Uninitialized);
        for (int i = 0; i < fileSize; ++i)
            content[i] = static_cast<char>(i * 7 + i / 251);
        SafeFile::write(path, content);
        QList<QByteArray> parts;
        const FileStamp stamp = SafeFile::readParts(path, fileSize, partSize,
                                                    [&](QByteArrayView part) { parts.append(part.toByteArray()); });
        QCOMPARE(parts.join(), content);
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            QCOMPARE(parts.at(i).size(), qsizetype(partSize));
        QVERIFY(std::none_of(parts.cbegin(), parts.cend(), [](const QByteArray& p) { return p.isEmpty(); }));
        QCOMPARE(stamp, SafeFile::stamp(path));
        QVERIFY_THROWS_EXCEPTION(RefusedFileError,
                                 SafeFile::readParts(path, fileSize - 1, partSize, [](QByteArrayView) {}));
    }

    // A producer that fails half-way leaves the old file as it was and no
    // half-made file behind; its error reaches the caller.
    void failingProducerKeepsOldContent()
    {
        const QString path = m_dir.filePath(QStringLiteral("sel.pac"));
        SafeFile::write(path, "old content");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, SafeFile::writeParts(path, [](const SafeFile::Put& put) {
                                     put(QByteArray(100000, 'n'));
                                     throw std::runtime_error("no more");
                                 }));
        QCOMPARE(contentOf(path), QByteArray("old content"));
        QCOMPARE(entries(m_dir.path()), QStringList{QStringLiteral("sel.pac")});
    }

    // Replacing (whole or by a change) opens the old file only to read it:
    // a watcher of the file (another console's) never sees it written or
    // closed after writing, only replaced.
    void replaceNeverOpensOldFileForWriting()
    {
        const QString path = m_dir.filePath(QStringLiteral("pcdata.dt"));
        SafeFile::write(path, "old");
        const std::function<void()> steps[] = {
            [&] {
                SafeFile::update(path, 100, SafeFile::Mode::ReplaceExisting,
                                 [](std::optional<QByteArray> old) { return old.value_or("") + "+"; });
            },
            [&] { SafeFile::write(path, "whole", SafeFile::Mode::ReplaceExisting); },
        };
        for (const auto& step : steps) {
            const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            QVERIFY(watch >= 0);
            QVERIFY(::inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_ALL_EVENTS) >= 0);
            step();
            waitForLateReleases(); // the old file's last descriptor is closed on another thread
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            ::close(watch);
            std::uint32_t seen = 0;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                seen |= event->mask;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            QVERIFY(seen & IN_DELETE_SELF); // replaced
            QCOMPARE(seen & (IN_CLOSE_WRITE | IN_MODIFY), 0U);
        }
        QCOMPARE(contentOf(path), QByteArray("whole"));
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
        QTest::newRow("target is a folder")
            << "target-dir" << int(SafeFile::Mode::CreateOrReplace) << "is not an ordinary file (it is a folder)";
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

    // Whatever the umask, a created file gives the group read and write and
    // others nothing; a replaced file keeps its bits less any for others.
    void modes_data()
    {
        QTest::addColumn<unsigned>("mask");
        QTest::addColumn<unsigned>("oldMode"); // 0: no file before
        QTest::addColumn<unsigned>("expected");
        QTest::newRow("new, umask 022") << 022U << 0U << 0660U;
        QTest::newRow("new, umask 077") << 077U << 0U << 0660U;
        QTest::newRow("new, umask 000") << 0U << 0U << 0660U;
        QTest::newRow("replaced 0664") << 022U << 0664U << 0660U;
        QTest::newRow("replaced 0666, umask 000") << 0U << 0666U << 0660U;
        QTest::newRow("replaced 0600") << 022U << 0600U << 0600U;
        QTest::newRow("replaced 0640") << 077U << 0640U << 0640U;
    }
    void modes()
    {
        QFETCH(unsigned, mask);
        QFETCH(unsigned, oldMode);
        QFETCH(unsigned, expected);
        const QString path = m_dir.filePath(QStringLiteral("m.pac"));
        if (oldMode) {
            SafeFile::write(path, "old");
            QVERIFY(::chmod(QFile::encodeName(path).constData(), oldMode) == 0);
        }
        const mode_t saved = ::umask(mask);
        SafeFile::write(path, "new");
        ::umask(saved);
        QCOMPARE(modeOf(path), expected);
        QCOMPARE(contentOf(path), QByteArray("new"));
    }

    // The longest name the file system takes can be created and replaced:
    // the temporary file beside it has a short name of its own.
    void longestNameReplaces()
    {
        const QString name(255, QLatin1Char('n'));
        const QString path = m_dir.filePath(name);
        SafeFile::write(path, "one");
        SafeFile::write(path, "two", SafeFile::Mode::ReplaceExisting);
        QCOMPARE(contentOf(path), QByteArray("two"));
        QCOMPARE(entries(m_dir.path()), QStringList{name});
        const QString tooLong = m_dir.filePath(QString(256, QLatin1Char('n')));
        QVERIFY(errorOf([&] { SafeFile::write(tooLong, "x"); }).contains(QLatin1String("File name too long")));
    }

    // A killed writer's temporary files are ours to remove at the next write
    // into the folder; nobody else's names are touched.
    void staleTempsRemovedByNextWrite()
    {
        for (const char* name : {".zelmora-tmp-dead1", ".zelmora-tmp-x", ".keep", "other.pac"})
            QVERIFY(QFile(m_dir.filePath(QLatin1String(name))).open(QIODevice::WriteOnly));
        SafeFile::write(m_dir.filePath(QStringLiteral("sel.pac")), "x");
        QCOMPARE(entries(m_dir.path()),
                 (QStringList{QStringLiteral(".keep"), QStringLiteral("other.pac"), QStringLiteral("sel.pac")}));
    }

    // A read-modify-write works on the file as it is under the lock: four
    // processes adding one to a counter 150 times each lose no addition.
    void concurrentUpdatesLoseNothing()
    {
        const QString path = m_dir.filePath(QStringLiteral("counter"));
        SafeFile::write(path, "0");
        constexpr int kProcesses = 4, kEach = 150;
        QList<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                try {
                    for (int i = 0; i < kEach; ++i)
                        SafeFile::update(path, 100, SafeFile::Mode::ReplaceExisting,
                                         [](const std::optional<QByteArray>& now) -> std::optional<QByteArray> {
                                             return QByteArray::number(now->toInt() + 1);
                                         });
                } catch (...) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
            children.append(child);
        }
        for (pid_t child : children) {
            int status = -1;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        QCOMPARE(contentOf(path), QByteArray::number(kProcesses * kEach));
        QCOMPARE(entries(m_dir.path()), QStringList{QStringLiteral("counter")});
    }

    // The change sees the file under the lock and may decline to write; an
    // exception from it leaves the file alone.
    void updateDeclinesAndThrows()
    {
        const QString path = m_dir.filePath(QStringLiteral("u.dt"));
        SafeFile::write(path, "keep");
        const SafeFile::Written none =
            SafeFile::update(path, 10, SafeFile::Mode::ReplaceExisting, [](const std::optional<QByteArray>& now) {
                return now == QByteArray("keep") ? std::optional<QByteArray>() : std::optional<QByteArray>("bad");
            });
        QVERIFY(!none.written);
        QVERIFY(none.before.present());
        QCOMPARE(none.before, SafeFile::stamp(path));
        QVERIFY_THROWS_EXCEPTION(Error,
                                 SafeFile::update(path, 10, SafeFile::Mode::ReplaceExisting,
                                                  [](const std::optional<QByteArray>&) -> std::optional<QByteArray> {
                                                      throw Error(QStringLiteral("no"));
                                                  }));
        QCOMPARE(contentOf(path), QByteArray("keep"));
        const SafeFile::Written created = SafeFile::update(
            m_dir.filePath(QStringLiteral("n.pac")), 10, SafeFile::Mode::CreateOrReplace,
            [](const std::optional<QByteArray>& now) { return now ? QByteArray("had") : QByteArray("none"); });
        QVERIFY(created.written && !created.before.present());
        QCOMPARE(created.after, SafeFile::stamp(m_dir.filePath(QStringLiteral("n.pac"))));
        QCOMPARE(contentOf(m_dir.filePath(QStringLiteral("n.pac"))), QByteArray("none"));
        QVERIFY(created.after != none.before);
    }

    // Every name that is no plain file of ours is refused at once, by every
    // operation, with a message that says why; the file a link points at and
    // the folder stay exactly as they were.
    void refusals_data()
    {
        QTest::addColumn<int>("plant");
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("writesRefused"); // a too-large file may still be replaced whole
        QTest::addColumn<bool>("needsRoot");
        QTest::newRow("FIFO") << int(Fifo) << "a named pipe" << true << false;
        QTest::newRow("socket") << int(Socket) << "a socket" << true << false;
        QTest::newRow("folder") << int(Folder) << "a folder" << true << false;
        QTest::newRow("own link to /dev/zero") << int(OwnLinkToDevice) << "a device" << true << false;
        QTest::newRow("own link to a FIFO") << int(OwnLinkToFifo) << "a named pipe" << true << false;
        QTest::newRow("too large") << int(TooLarge) << "larger than 1000 bytes" << false << false;
        QTest::newRow("device node") << int(DeviceNode) << "a device" << true << true;
        QTest::newRow("another user's link")
            << int(ForeignLink) << "symbolic link that belongs neither" << true << true;
        QTest::newRow("another user's link as a folder") << int(ForeignLinkInPath) << "symbolic link" << true << true;
        QTest::newRow("another user's link to /dev/zero")
            << int(ForeignLinkToDevice) << "symbolic link that belongs neither" << true << true;
        QTest::newRow("own link to another user's link")
            << int(OwnLinkToForeignLink) << "symbolic link that belongs neither" << true << true;
    }
    void refusals()
    {
        QFETCH(int, plant);
        QFETCH(QString, says);
        QFETCH(bool, writesRefused);
        QFETCH(bool, needsRoot);
        if (needsRoot && ::geteuid() != 0)
            QSKIP("needs root to make device nodes and links of another user");
        MessageTable::fill(MessageLanguage::English);
        const QString victimDir = m_dir.filePath(QStringLiteral("colleague"));
        QVERIFY(QDir().mkpath(victimDir));
        const QString victim = victimDir + QStringLiteral("/private");
        SafeFile::write(victim, "private");
        const QString elsewhere = m_dir.filePath(QStringLiteral("colleague/pipe"));
        QString path = m_dir.filePath(QStringLiteral("t.dt"));
        const QByteArray name = QFile::encodeName(path);
        int socketFd = -1;
        switch (Plant(plant)) {
        case Fifo:
            QVERIFY(::mkfifo(name.constData(), 0660) == 0);
            break;
        case Socket: {
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            QVERIFY(size_t(name.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            QVERIFY(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
            break;
        }
        case Folder:
            QVERIFY(QDir().mkdir(path));
            break;
        case OwnLinkToDevice:
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
            break;
        case OwnLinkToFifo:
            QVERIFY(::mkfifo(QFile::encodeName(elsewhere).constData(), 0660) == 0);
            QVERIFY(QFile::link(elsewhere, path));
            break;
        case TooLarge:
            SafeFile::write(path, QByteArray(1001, 'x'));
            break;
        case DeviceNode:
            QVERIFY(::mknod(name.constData(), S_IFCHR | 0660, makedev(1, 5)) == 0);
            break;
        case ForeignLink:
            symlinkAs(victim, path, kNobody);
            break;
        case ForeignLinkInPath:
            symlinkAs(victimDir, m_dir.filePath(QStringLiteral("MACRO")), kNobody);
            path = m_dir.filePath(QStringLiteral("MACRO/private"));
            break;
        case ForeignLinkToDevice:
            symlinkAs(QStringLiteral("/dev/zero"), path, kNobody);
            break;
        case OwnLinkToForeignLink:
            symlinkAs(victim, m_dir.filePath(QStringLiteral("hop")), kNobody);
            QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("hop")), path));
            break;
        }
        const QStringList before = entries(m_dir.path());
        const QStringList victimBefore = entries(victimDir);
        auto refused = [&](const char* what, const std::function<void()>& call) {
            QString text = QStringLiteral("<no refusal>");
            try {
                call();
            } catch (const RefusedFileError& e) {
                text = e.text();
            } catch (const IoError& e) {
                text = QStringLiteral("<not a refusal> ") + e.text();
            }
            QVERIFY2(text.contains(says), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(what), text)));
        };
        refused("read", [&] { SafeFile::read(path, 1000); });
        refused("readAt", [&] { SafeFile::readAt(path, 0, 10, 1000); });
        refused("update", [&] {
            SafeFile::update(path, 1000, SafeFile::Mode::ReplaceExisting,
                             [](const std::optional<QByteArray>&) { return std::optional<QByteArray>("x"); });
        });
        if (writesRefused) {
            refused("replace", [&] { SafeFile::write(path, "x", SafeFile::Mode::ReplaceExisting); });
            refused("create", [&] { SafeFile::write(path, "x", SafeFile::Mode::CreateOrReplace); });
        }
        QCOMPARE(SafeFile::stamp(path).present(), plant == TooLarge);
        QVERIFY(SafeFile::exists(path));
        QCOMPARE(entries(m_dir.path()), before);
        QCOMPARE(entries(victimDir), victimBefore);
        QCOMPARE(contentOf(victim), QByteArray("private"));
        if (socketFd >= 0)
            ::close(socketFd);
        // The same refusal in Russian.
        MessageTable::fill(MessageLanguage::Russian);
        try {
            SafeFile::read(path, 1000);
            QFAIL("no refusal");
        } catch (const RefusedFileError& e) {
            QVERIFY2(e.text().contains(m_dir.path()) && e.text().contains(QString::fromUtf8("ничего не записано")),
                     qPrintable(e.text()));
        }
        MessageTable::fill(MessageLanguage::English);
    }

    // Links the rule allows are followed: ours, and those of the folder's owner.
    void allowedLinks_data()
    {
        QTest::addColumn<bool>("linkOurs");
        QTest::newRow("our link in another user's folder") << true;
        QTest::newRow("the folder owner's link") << false;
    }
    void allowedLinks()
    {
        QFETCH(bool, linkOurs);
        if (::geteuid() != 0)
            QSKIP("needs root to make a folder and links of another user");
        const QString folder = m_dir.filePath(QStringLiteral("theirs"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody) == 0);
        const QString real = m_dir.filePath(QStringLiteral("real.dt"));
        SafeFile::write(real, "old");
        const QString link = folder + QStringLiteral("/pcdata.dt");
        symlinkAs(real, link, linkOurs ? ::geteuid() : kNobody);
        QCOMPARE(SafeFile::readAll(link, 100), QByteArray("old"));
        SafeFile::write(link, "new", SafeFile::Mode::ReplaceExisting);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(contentOf(real), QByteArray("new"));
    }

    // A link whose far end is missing is not followed to create a file there.
    void danglingLinkCreatesNothing()
    {
        const QString link = m_dir.filePath(QStringLiteral("sel.pac"));
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("far")), link));
        QVERIFY(!SafeFile::exists(link));
        const QString error = errorOf([&] { SafeFile::write(link, "x"); });
        QVERIFY2(error.contains(QLatin1String("No such file or directory")), qPrintable(error));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("far"))));
    }

    // The folder listing: regular files and allowed links to them only.
    void listsRegularFilesOnly()
    {
        const QString folder = m_dir.filePath(QStringLiteral("MACRO"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/dir.pac")));
        SafeFile::write(folder + QStringLiteral("/a.pac"), "a");
        SafeFile::write(folder + QStringLiteral("/b.txt"), "b");
        QVERIFY(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.pac")).constData(), 0660) == 0);
        QVERIFY(QFile::link(folder + QStringLiteral("/a.pac"), folder + QStringLiteral("/link.pac")));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), folder + QStringLiteral("/null.pac")));
        QVERIFY(QFile::link(folder + QStringLiteral("/gone"), folder + QStringLiteral("/dangling.pac")));
        QStringList expected{QStringLiteral("a.pac"), QStringLiteral("link.pac")};
        if (::geteuid() == 0) {
            symlinkAs(folder + QStringLiteral("/a.pac"), folder + QStringLiteral("/foreign.pac"), kNobody);
        }
        QStringList names = SafeFile::listFiles(folder + QLatin1Char('/'), QStringLiteral(".pac"));
        names.sort();
        QCOMPARE(names, expected);
        QVERIFY(errorOf([&] {
                    SafeFile::listFiles(m_dir.filePath(QStringLiteral("none")), QStringLiteral(".pac"));
                }).contains(QLatin1String("No such file or directory")));
    }

    // An edit that only adds is written in place (the same file, longer);
    // a partial tail before `from` is cut; a replacement is a new file; a
    // file with a second name is never written in place (an extension
    // becomes a replacement, the other name keeps the old content). No note
    // is left beside the file.
    void editExtendsOrReplaces_data()
    {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<int>("kind"); // SafeFile::Edit::Kind
        QTest::addColumn<int>("from");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("sameFile");
        const int extend = int(SafeFile::Edit::Kind::Extend), replace = int(SafeFile::Edit::Kind::Replace),
                  keep = int(SafeFile::Edit::Kind::Keep);
        QTest::newRow("extend") << QByteArray("abcd") << extend << 4 << QByteArray("ef") << false
                                << QByteArray("abcdef") << true;
        QTest::newRow("extend over a partial tail")
            << QByteArray("abcdxy") << extend << 4 << QByteArray("ef") << false << QByteArray("abcdef") << true;
        QTest::newRow("extend an empty file")
            << QByteArray() << extend << 0 << QByteArray("ab") << false << QByteArray("ab") << true;
        QTest::newRow("replace") << QByteArray("abcd") << replace << 0 << QByteArray("new") << false
                                 << QByteArray("new") << false;
        QTest::newRow("keep") << QByteArray("abcd") << keep << 0 << QByteArray() << false << QByteArray("abcd") << true;
        QTest::newRow("nothing to add") << QByteArray("abcd") << extend << 4 << QByteArray() << false
                                        << QByteArray("abcd") << true;
        QTest::newRow("extend a hard-linked file")
            << QByteArray("abcd") << extend << 4 << QByteArray("ef") << true << QByteArray("abcdef") << false;
    }
    void editExtendsOrReplaces()
    {
        QFETCH(QByteArray, old);
        QFETCH(int, kind);
        QFETCH(int, from);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, hardLink);
        QFETCH(QByteArray, expected);
        QFETCH(bool, sameFile);
        const QString path = m_dir.filePath(QStringLiteral("pcdata.dt"));
        const QString other = m_dir.filePath(QStringLiteral("other.dt"));
        SafeFile::write(path, old);
        if (hardLink)
            QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
        const FileStamp before = SafeFile::stamp(path);
        QByteArray seen;
        QByteArray walked; // in pieces of three, each at its offset
        const SafeFile::Written w = SafeFile::edit(path, 100, [&](const SafeFile::Content& current) {
            seen = current.all();
            current.walk(3, [&](QByteArrayView piece, qint64 offset) {
                if (offset == walked.size() && piece.size() <= 3)
                    walked += piece;
            });
            return SafeFile::Edit{SafeFile::Edit::Kind(kind), bytes, from};
        });
        QCOMPARE(seen, old);
        QCOMPARE(walked, old);
        QCOMPARE(w.written, expected != old);
        QCOMPARE(w.before, before);
        QCOMPARE(contentOf(path), expected);
        QCOMPARE(SafeFile::readAll(path, 100), expected);
        QCOMPARE(SafeFile::stamp(path).inode == before.inode, sameFile);
        if (w.written)
            QCOMPARE(w.after, SafeFile::stamp(path));
        if (hardLink)
            QCOMPARE(contentOf(other), old);
        QCOMPARE(entries(m_dir.path()), hardLink ? (QStringList{"other.dt", "pcdata.dt"}) : QStringList{"pcdata.dt"});
    }

    // An extension killed halfway (here by the file size limit's signal
    // while its bytes go out, after its note is on the disk): every reader
    // sees the file as it was, the next edit starts from that, and the note
    // goes with the next write.
    void killedExtensionLeavesOldContent_data()
    {
        QTest::addColumn<bool>("thenExtend"); // the next write: another extension, or a replacement
        QTest::newRow("next write extends") << true;
        QTest::newRow("next write replaces") << false;
    }
    void killedExtensionLeavesOldContent()
    {
        QFETCH(bool, thenExtend);
        const QString path = m_dir.filePath(QStringLiteral("pcdata.dt"));
        const QByteArray old(3000, 'o');
        SafeFile::write(path, old + "tail");
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            const rlimit small{20000, 20000};
            ::setrlimit(RLIMIT_FSIZE, &small);
            try {
                SafeFile::edit(path, 1 << 20, [&](const SafeFile::Content& current) {
                    return SafeFile::Edit{SafeFile::Edit::Kind::Extend, QByteArray(1 << 19, 'n'), current.size() - 4};
                });
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ, qPrintable(QString::number(status)));
        QVERIFY(contentOf(path).size() > old.size() + 4); // half of the bytes are there
        QCOMPARE(SafeFile::readAll(path, 1 << 20), old);
        qint64 size = 0;
        QCOMPARE(SafeFile::readAt(path, 2990, 100, 1 << 20, &size), QByteArray(10, 'o'));
        QCOMPARE(size, old.size());
        QCOMPARE(entries(m_dir.path()).size(), 2); // the file and its note

        QByteArray seen;
        if (thenExtend) {
            SafeFile::edit(path, 1 << 20, [&](const SafeFile::Content& current) {
                seen = current.all();
                return SafeFile::Edit{SafeFile::Edit::Kind::Extend, QByteArray("more"), current.size()};
            });
            QCOMPARE(contentOf(path), old + "more");
        } else {
            SafeFile::update(path, 1 << 20, SafeFile::Mode::ReplaceExisting, [&](std::optional<QByteArray> current) {
                seen = *current;
                return QByteArray("new");
            });
            QCOMPARE(contentOf(path), QByteArray("new"));
        }
        QCOMPARE(seen, old);
        QCOMPARE(entries(m_dir.path()), QStringList{"pcdata.dt"});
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
        // An extension too: cut back, its note gone.
        const auto handlerAgain = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        const QString extending = errorOf([&] {
            SafeFile::edit(path, 10000, [](const SafeFile::Content& current) {
                return SafeFile::Edit{SafeFile::Edit::Kind::Extend, QByteArray(5000, 'n'), current.size()};
            });
        });
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, handlerAgain);
        QVERIFY2(extending.contains(QLatin1String("File too large")), qPrintable(extending));
        QCOMPARE(contentOf(path), QByteArray(100, 'o'));
        QCOMPARE(entries(m_dir.path()), QStringList{QStringLiteral("t.dt")});
    }

    void readErrors()
    {
        const QString error = errorOf([&] { SafeFile::readAll(m_dir.filePath(QStringLiteral("absent")), 10); });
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
