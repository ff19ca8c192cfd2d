// Two administrators in one data folder, as two uids in its group (root made
// the folder, as the package does): one member tries to lead the other's
// console into writing or showing a file outside the data folder, by swapping
// folders, planting links and hard links, and by swapping folders while the
// other writes. A write never lands on another user's file outside the data
// folder; the sticky bit keeps members from renaming what is not theirs, and
// a member still changes root's list, in place.

#include "base/Errors.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "records/FileJournal.h"
#include "records/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelmora;

namespace {

// Two administrators and their group; no accounts are needed for them.
constexpr uid_t kColleague = 64021;
constexpr uid_t kMember = 64022;
constexpr gid_t kGroup = 64020;

QByteArray enc(const QString& path) { return QFile::encodeName(path); }

// Runs body as uid in the administrators' group, in a child process, and
// gives what it returned ("" for success, else what went wrong).
QString asUser(uid_t uid, const std::function<QString()>& body)
{
    int pipeFd[2];
    if (::pipe(pipeFd) != 0)
        return QStringLiteral("<no pipe>");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFd[0]);
        QByteArray said = "<cannot become the user>";
        if (::setgroups(1, &kGroup) == 0 && ::setresgid(kGroup, kGroup, kGroup) == 0 &&
            ::setresuid(uid, uid, uid) == 0) {
            ::umask(002);
            try {
                said = body().toUtf8();
            } catch (const Error& e) {
                said = "<error> " + e.text().toUtf8();
            }
        }
        (void)!::write(pipeFd[1], said.constData(), size_t(said.size()));
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    QByteArray got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFd[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        got.append(buffer, n);
    }
    ::close(pipeFd[0]);
    int status = -1;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return QStringLiteral("<the child died>");
    return QString::fromUtf8(got);
}

QString refusalOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const RefusedFileError& e) {
        return e.text();
    } catch (const IoError& e) {
        return QStringLiteral("<not a refusal> ") + e.text();
    }
    return QStringLiteral("<no refusal>");
}

QString errnoText(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), qt_error_string(errno));
}

void makeOwned(const QString& path, uid_t uid, gid_t gid, mode_t mode, bool folder)
{
    if (folder)
        QVERIFY(QDir().mkpath(path));
    else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("colleague's own");
    }
    QVERIFY(::chown(enc(path).constData(), uid, gid) == 0);
    QVERIFY(::chmod(enc(path).constData(), mode) == 0);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

struct stat statOf(const QString& path)
{
    struct stat st {};
    ::lstat(enc(path).constData(), &st);
    return st;
}

// What the member does before the colleague's console touches the file.
enum Attack {
    SwapMacroFolder, // MACRO/ renamed away, a folder of the member's in its place with a link
    SwapFilesFolder, // the same for FILES/
    LinkedSubFolder, // a member's folder in FILES/ holding a link to a folder outside
    OwnFolderLink,   // a link of the member's in a folder of the member's
    HardLinkToOurs,  // a second name of a colleague's group file from outside
    HardLinkToRoots, // a second name of root's group file from outside
};

} // namespace

class TestSharedFolder : public QObject {
    Q_OBJECT

    QTemporaryDir m_base{QStringLiteral("/tmp/zelmora-shared-XXXXXX")};
    QString m_data;
    QString m_home;   // the colleague's home, private
    QString m_shared; // the colleague's group files outside the data folder

    // The data folder as the set-up step leaves it: root's, the group's, the
    // given folder mode; a list of root's.
    void makeDataFolder(mode_t folderMode)
    {
        m_data = m_base.filePath(QStringLiteral("data"));
        for (const char* sub : {"", "/MACRO", "/FILES"})
            makeOwned(m_data + QLatin1String(sub), 0, kGroup, folderMode, true);
        SafeFile::write(m_data + QStringLiteral("/pcdata.dt"), "root's list");
        QVERIFY(::chown(enc(m_data + QStringLiteral("/pcdata.dt")).constData(), 0, kGroup) == 0);
        setDataDir(m_data);
    }

    // Everything the colleague has outside the data folder, as it is now.
    QByteArray outside() const
    {
        QByteArray all;
        for (const QString& dir : {m_home, m_shared}) {
            for (const QString& name : QDir(dir).entryList(
                     QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
                const struct stat st = statOf(dir + QLatin1Char('/') + name);
                all += QFile::encodeName(name) + ' ' + QByteArray::number(st.st_ino) + ' ' +
                       QByteArray::number(st.st_mode, 8) + ' ' + QByteArray::number(st.st_uid) + ' ' +
                       QByteArray::number(st.st_mtim.tv_nsec) + ' ' + contentOf(dir + QLatin1Char('/') + name) + '\n';
            }
        }
        return all;
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as two administrators of one group");
        QVERIFY(m_base.isValid());
        QVERIFY(::chmod(enc(m_base.path()).constData(), 0755) == 0);
        m_home = m_base.filePath(QStringLiteral("home"));
        m_shared = m_base.filePath(QStringLiteral("shared"));
        makeOwned(m_home, kColleague, kColleague, 0700, true);
        makeOwned(m_home + QStringLiteral("/.profile"), kColleague, kColleague, 0600, false);
        makeOwned(m_shared, kColleague, kGroup, 0750, true);
        makeOwned(m_shared + QStringLiteral("/group.pac"), kColleague, kGroup, 0660, false);
        makeOwned(m_shared + QStringLiteral("/root.pac"), 0, kGroup, 0660, false);
        MessageTable::fill(MessageLanguage::English);
    }

    void cleanup()
    {
        if (!m_data.isEmpty())
            QDir(m_data).removeRecursively();
        setDataDir(QString());
    }

    // The member prepares the attack; the colleague's console then writes,
    // reads and lists the name. Nothing outside the data folder changes, and
    // where a link stands in the way the refusal says so.
    void attacks_data()
    {
        QTest::addColumn<int>("attack");
        QTest::addColumn<bool>("sticky");
        QTest::addColumn<QString>("target"); // below the data folder
        // Empty: the write succeeds, in the data folder. A link is refused to
        // every operation; a second name only to a write in place (the
        // member could read that file anyway).
        QTest::addColumn<QString>("refusal");
        const QString link = QStringLiteral("is not an ordinary file (it is a symbolic link)");
        const QString hard = QStringLiteral("(it is a file with other names (hard links))");
        QTest::newRow("MACRO/ swapped (2770)") << int(SwapMacroFolder) << false << "MACRO/nightly.pac" << link;
        QTest::newRow("MACRO/ swapped (3770)") << int(SwapMacroFolder) << true << "MACRO/nightly.pac" << QString();
        QTest::newRow("FILES/ swapped (2770)") << int(SwapFilesFolder) << false << "FILES/rooms.pac" << link;
        QTest::newRow("FILES/ swapped (3770)") << int(SwapFilesFolder) << true << "FILES/rooms.pac" << QString();
        QTest::newRow("member's folder holding a folder link")
            << int(LinkedSubFolder) << true << "FILES/mine/home/.profile" << link;
        QTest::newRow("member's link in member's folder")
            << int(OwnFolderLink) << true << "FILES/mine/rooms.pac" << link;
        QTest::newRow("hard link to the colleague's file (2770)")
            << int(HardLinkToOurs) << false << "MACRO/nightly.pac" << QString();
        QTest::newRow("hard link to the colleague's file (3770)")
            << int(HardLinkToOurs) << true << "MACRO/nightly.pac" << QString();
        QTest::newRow("hard link to root's file (2770)")
            << int(HardLinkToRoots) << false << "MACRO/nightly.pac" << QString();
        QTest::newRow("hard link to root's file (3770)") << int(HardLinkToRoots) << true << "MACRO/nightly.pac" << hard;
    }
    void attacks()
    {
        QFETCH(int, attack);
        QFETCH(bool, sticky);
        QFETCH(QString, target);
        QFETCH(QString, refusal);
        makeDataFolder(sticky ? 03770 : 02770);
        const QString data = m_data;
        const QString profile = m_home + QStringLiteral("/.profile");
        const QString path = data + QLatin1Char('/') + target;
        const QByteArray before = outside();

        const QString member = asUser(kMember, [&]() -> QString {
            auto swap = [&](const QString& sub, const QString& name) -> QString {
                const QString folder = data + QLatin1Char('/') + sub;
                if (::rename(enc(folder).constData(), enc(folder + QStringLiteral(".old")).constData()) != 0)
                    return sticky && errno == EPERM ? QString() : errnoText("rename");
                if (::mkdir(enc(folder).constData(), 0770) != 0 ||
                    ::symlink(enc(profile).constData(), enc(folder + QLatin1Char('/') + name).constData()) != 0)
                    return errnoText("plant");
                return sticky ? QStringLiteral("<renamed root's folder in a sticky folder>") : QString();
            };
            const QString mine = data + QStringLiteral("/FILES/mine");
            switch (Attack(attack)) {
            case SwapMacroFolder:
                return swap(QStringLiteral("MACRO"), QStringLiteral("nightly.pac"));
            case SwapFilesFolder:
                return swap(QStringLiteral("FILES"), QStringLiteral("rooms.pac"));
            case LinkedSubFolder:
                if (::mkdir(enc(mine).constData(), 0770) != 0 ||
                    ::symlink(enc(m_base.path()).constData(), enc(mine + QStringLiteral("/home")).constData()) != 0)
                    return errnoText("plant");
                return {};
            case OwnFolderLink:
                if (::mkdir(enc(mine).constData(), 0770) != 0 ||
                    ::symlink(enc(profile).constData(), enc(mine + QStringLiteral("/rooms.pac")).constData()) != 0)
                    return errnoText("plant");
                return {};
            case HardLinkToOurs:
            case HardLinkToRoots: {
                const QString far =
                    m_shared + (attack == HardLinkToOurs ? QStringLiteral("/group.pac") : QStringLiteral("/root.pac"));
                return ::link(enc(far).constData(), enc(path).constData()) == 0 ? QString() : errnoText("link");
            }
            }
            return QStringLiteral("<no attack>");
        });
        QVERIFY2(member.isEmpty(), qPrintable(member));

        const QString colleague = asUser(kColleague, [&]() -> QString {
            const QString write = refusalOf([&] { SafeFile::write(path, "the colleague's macro"); });
            const bool refused = !write.startsWith(QLatin1String("<no refusal>"));
            if (refusal.isEmpty() && refused)
                return QStringLiteral("write: ") + write;
            if (!refusal.isEmpty() && !write.contains(refusal))
                return QStringLiteral("write: ") + write;
            if (refusal.contains(QLatin1String("symbolic link"))) {
                const QString read = refusalOf([&] { SafeFile::read(path, 1000); });
                if (!read.contains(refusal))
                    return QStringLiteral("read: ") + read;
                if (!SafeFile::exists(path))
                    return QStringLiteral("exists: false for a refused name");
                if (SafeFile::stamp(path).present())
                    return QStringLiteral("stamp: present for a refused name");
            } else if (refusal.isEmpty() && SafeFile::readAll(path, 1000) != "the colleague's macro") {
                return QStringLiteral("read back: ") + QString::fromUtf8(SafeFile::readAll(path, 1000));
            }
            return {};
        });
        QVERIFY2(colleague.isEmpty(), qPrintable(colleague));
        QCOMPARE(outside(), before);
        QCOMPARE(contentOf(profile), QByteArray("colleague's own"));
        if (refusal.isEmpty()) {
            // Written where the name is, in the data folder, and the file
            // outside keeps its own content under its own name.
            QCOMPARE(contentOf(path), QByteArray("the colleague's macro"));
            QCOMPARE(statOf(path).st_nlink, nlink_t(1));
        }
    }

    // The list is root's in a sticky folder: a member cannot rename over it
    // but may write it, as its mode allows. It is written in place (same
    // inode, root's still), each write is seen by the other, no journal is
    // left, and the change is seen in the stamp.
    void membersWriteRootsList()
    {
        makeDataFolder(03770);
        const QString list = m_data + QStringLiteral("/pcdata.dt");
        const struct stat before = statOf(list);
        for (uid_t uid : {kColleague, kMember}) {
            const QString said = asUser(uid, [&]() -> QString {
                const FileStamp seen = SafeFile::stamp(list);
                const QByteArray mine = "list of " + QByteArray::number(uid);
                const SafeFile::Written w = SafeFile::update(
                    list, 1000, SafeFile::Mode::ReplaceExisting,
                    [&](std::optional<QByteArray> current) -> std::optional<QByteArray> {
                        return current && !current->isEmpty() ? std::optional<QByteArray>(mine) : std::nullopt;
                    });
                if (!w.written || w.before != seen || w.after == w.before)
                    return QStringLiteral("stamps: written %1").arg(w.written);
                if (SafeFile::readAll(list, 1000) != mine || SafeFile::stamp(list) != w.after)
                    return QStringLiteral("read back: ") + QString::fromUtf8(SafeFile::readAll(list, 1000));
                return {};
            });
            QVERIFY2(said.isEmpty(), qPrintable(said));
            const struct stat now = statOf(list);
            QCOMPARE(now.st_ino, before.st_ino);
            QCOMPARE(now.st_uid, uid_t(0));
            QCOMPARE(now.st_mode & 07777, mode_t(0660));
        }
        QCOMPARE(contentOf(list), QByteArray("list of ") + QByteArray::number(kMember));
        QCOMPARE(QDir(m_data).entryList(QDir::Files | QDir::Hidden).filter(QLatin1String(FileJournal::NamePrefix)),
                 QStringList());
        // The colleague's own file is still replaced whole, by rename.
        const QString macro = m_data + QStringLiteral("/MACRO/nightly.pac");
        QCOMPARE(asUser(kColleague,
                        [&] {
                            SafeFile::write(macro, "one");
                            SafeFile::write(macro, "two");
                            return QString();
                        }),
                 QString());
        QCOMPARE(contentOf(macro), QByteArray("two"));
        QCOMPARE(statOf(macro).st_uid, kColleague);
    }

    // Content made in parts, written in place over root's list by a member:
    // the parts gathered, in order, into the same inode.
    void memberWritesRootsListInParts()
    {
        makeDataFolder(03770);
        const QString list = m_data + QStringLiteral("/pcdata.dt");
        const struct stat before = statOf(list);
        const QString said = asUser(kMember, [&]() -> QString {
            const SafeFile::Written w = SafeFile::writeParts(
                list,
                [](const SafeFile::Put& put) {
                    put("first, ");
                    put("");
                    put("second");
                },
                SafeFile::Mode::ReplaceExisting);
            return w.written ? QString() : QStringLiteral("not written");
        });
        QVERIFY2(said.isEmpty(), qPrintable(said));
        QCOMPARE(contentOf(list), QByteArray("first, second"));
        QCOMPARE(statOf(list).st_ino, before.st_ino);
        QCOMPARE(statOf(list).st_uid, uid_t(0));
    }

    // The colleague's extension of root's list, killed halfway (by the file
    // size limit's signal while its bytes go out), leaves the colleague's
    // note in the sticky folder, which only its owner may remove: the member
    // reads the list as it was and extends it in turn through that note; the
    // list stays root's, in place, and the note ends empty.
    void killedExtensionOfRootsList()
    {
        makeDataFolder(03770);
        const QString list = m_data + QStringLiteral("/pcdata.dt");
        const struct stat before = statOf(list);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(1, &kGroup) != 0 || ::setresgid(kGroup, kGroup, kGroup) != 0 ||
                ::setresuid(kColleague, kColleague, kColleague) != 0)
                ::_exit(3);
            ::umask(022); // the note is the group's whatever the writer's umask
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            const rlimit small{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &small);
            try {
                SafeFile::edit(list, 1 << 20, [](const SafeFile::Content& current) {
                    return SafeFile::Edit{SafeFile::Edit::Kind::Extend, QByteArray(1 << 16, 'c'), current.size()};
                });
            } catch (...) {
                ::_exit(4);
            }
            ::_exit(0);
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ, qPrintable(QString::number(status)));
        QVERIFY(contentOf(list).size() > 100);
        const QString said = asUser(kMember, [&]() -> QString {
            if (SafeFile::readAll(list, 1 << 20) != "root's list")
                return QStringLiteral("read %1 bytes").arg(SafeFile::readAll(list, 1 << 20).size());
            const SafeFile::Written w = SafeFile::edit(list, 1 << 20, [](const SafeFile::Content& current) {
                return SafeFile::Edit{SafeFile::Edit::Kind::Extend, QByteArray(" and more"), current.size()};
            });
            return w.written && SafeFile::readAll(list, 1 << 20) == "root's list and more"
                       ? QString()
                       : QStringLiteral("not written");
        });
        QVERIFY2(said.isEmpty(), qPrintable(said));
        QCOMPARE(contentOf(list), QByteArray("root's list and more"));
        const struct stat now = statOf(list);
        QCOMPARE(now.st_ino, before.st_ino);
        QCOMPARE(now.st_uid, uid_t(0));
        for (const QString& name : QDir(m_data).entryList(QDir::Files | QDir::Hidden)) {
            if (name.startsWith(QLatin1String(FileJournal::NamePrefix)))
                QCOMPARE(QFileInfo(m_data + QLatin1Char('/') + name).size(), 0);
        }
    }

    // A writer killed while copying a list over in place leaves its journal;
    // the next reader sees the new content whole and the next writer starts
    // from it and clears the journal.
    void killedInPlaceWriterLeavesWholeContent()
    {
        makeDataFolder(03770);
        const QString list = m_data + QStringLiteral("/pcdata.dt");
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(1, &kGroup) != 0 || ::setresgid(kGroup, kGroup, kGroup) != 0 ||
                ::setresuid(kColleague, kColleague, kColleague) != 0)
                ::_exit(3);
            for (char c = 'a';; c = c == 'z' ? 'a' : char(c + 1)) {
                try {
                    SafeFile::write(list, QByteArray(4 << 20, c), SafeFile::Mode::ReplaceExisting);
                } catch (...) {
                    ::_exit(4);
                }
            }
        }
        QTest::qWait(300);
        ::kill(child, SIGKILL);
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        const QString said = asUser(kMember, [&]() -> QString {
            const QByteArray seen = SafeFile::readAll(list, 8 << 20);
            if (seen != "root's list" && (seen.size() != (4 << 20) || seen.count(seen.at(0)) != seen.size()))
                return QStringLiteral("a mixed list of %1 bytes").arg(seen.size());
            QByteArray inParts; // read a part at a time, the same content
            SafeFile::readParts(list, 8 << 20, 1 << 20, [&](QByteArrayView part) { inParts.append(part); });
            if (inParts != seen)
                return QStringLiteral("read in parts: %1 bytes").arg(inParts.size());
            const SafeFile::Written w =
                SafeFile::update(list, 8 << 20, SafeFile::Mode::ReplaceExisting,
                                 [&](std::optional<QByteArray> current) -> std::optional<QByteArray> {
                                     if (current != seen)
                                         throw IoError(QStringLiteral("the writer saw another content"));
                                     return QByteArray("after");
                                 });
            return w.written && SafeFile::readAll(list, 100) == "after" ? QString() : QStringLiteral("not written");
        });
        QVERIFY2(said.isEmpty(), qPrintable(said));
        const QStringList journals = QDir(m_data).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : journals) {
            if (name.startsWith(QLatin1String(FileJournal::NamePrefix)))
                QCOMPARE(QFileInfo(m_data + QLatin1Char('/') + name).size(), 0);
        }
    }

    // While the colleague writes again and again, the member swaps MACRO/
    // (and a folder of their own) for folders holding links to the
    // colleague's files. Each write lands in the data folder or is refused;
    // nothing outside changes.
    void folderSwappedDuringWrites_data()
    {
        QTest::addColumn<bool>("sticky");
        QTest::newRow("2770") << false;
        QTest::newRow("3770") << true;
    }
    void folderSwappedDuringWrites()
    {
        QFETCH(bool, sticky);
        makeDataFolder(sticky ? 03770 : 02770);
        const QString data = m_data;
        const QString profile = m_home + QStringLiteral("/.profile");
        const QByteArray before = outside();
        QVERIFY(asUser(kMember, [&] {
                    ::mkdir(enc(data + QStringLiteral("/FILES/mine")).constData(), 0770);
                    return QString();
                }).isEmpty());
        const pid_t swapper = ::fork();
        if (swapper == 0) {
            if (::setgroups(1, &kGroup) != 0 || ::setresgid(kGroup, kGroup, kGroup) != 0 ||
                ::setresuid(kMember, kMember, kMember) != 0)
                ::_exit(3);
            const QByteArray target = enc(profile);
            for (int round = 0;; ++round) {
                for (const char* sub : {"/MACRO", "/FILES/mine"}) {
                    const QByteArray folder = enc(data) + sub;
                    const QByteArray aside = folder + ".aside";
                    const QByteArray planted = folder + ".planted";
                    ::mkdir(planted.constData(), 0770);
                    ::symlink(target.constData(), (planted + "/nightly.pac").constData());
                    ::renameat2(AT_FDCWD, planted.constData(), AT_FDCWD, folder.constData(), RENAME_EXCHANGE);
                    ::rename(folder.constData(), aside.constData());
                    ::rename(aside.constData(), folder.constData());
                    ::renameat2(AT_FDCWD, planted.constData(), AT_FDCWD, folder.constData(), RENAME_EXCHANGE);
                }
            }
        }
        const QString said = asUser(kColleague, [&]() -> QString {
            int written = 0;
            for (int i = 0; i < 400; ++i) {
                for (const char* name : {"/MACRO/nightly.pac", "/FILES/mine/nightly.pac"}) {
                    try {
                        SafeFile::write(data + QLatin1String(name), "the colleague's macro");
                        ++written;
                    } catch (const IoError&) {
                        // refused or gone for a moment: never written elsewhere
                    }
                }
            }
            return written > 0 ? QString() : QStringLiteral("no write got through");
        });
        ::kill(swapper, SIGKILL);
        ::waitpid(swapper, nullptr, 0);
        QVERIFY2(said.isEmpty(), qPrintable(said));
        QCOMPARE(outside(), before);
        QCOMPARE(contentOf(profile), QByteArray("colleague's own"));
    }
};

QTEST_GUILESS_MAIN(TestSharedFolder)
#include "test_shared_folder.moc"
