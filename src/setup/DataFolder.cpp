#include "setup/DataFolder.h"

#include "platform/FdWrite.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmora::setup {

namespace {

// Set-group-ID, so new files take the folder's group; sticky, so a member
// may rename or remove only what is their own (never swap MACRO/ or a
// colleague's file for one of theirs).
constexpr mode_t FolderMode = 03770;
constexpr mode_t ListMode = 0660;
constexpr mode_t HelpMode = 0640;
const char* const SubFolders[] = {"MACRO", "FILES"};
const char* const HelpFiles[] = {"vantor_enhelp.chm", "vantor_ruhelp.chm"};

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

const char* why() { return std::strerror(errno); }

// Group and mode on what this run has just created, by its descriptor.
bool claim(int fd, const DataFolderOptions& o, mode_t mode)
{
    if (o.group && ::fchown(fd, uid_t(-1), *o.group) != 0)
        return false;
    return ::fchmod(fd, mode) == 0;
}

// Creates the folder `name` under `parent` when missing, then opens it; a
// symbolic link or anything else that is not a folder is refused.
int openFolder(int parent, const QByteArray& name, const QByteArray& shown, const DataFolderOptions& o)
{
    const bool created = ::mkdirat(parent, name.constData(), 0700) == 0;
    if (!created && errno != EEXIST) {
        std::fprintf(stderr, "zelmora-setup: cannot create %s: %s\n", shown.constData(), why());
        return -1;
    }
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "zelmora-setup: %s is not a folder (or is a symbolic link); left alone: %s\n",
                     shown.constData(), why());
        return -1;
    }
    if (created && !claim(fd, o, FolderMode)) {
        std::fprintf(stderr, "zelmora-setup: cannot set the group and mode of %s: %s\n", shown.constData(), why());
        ::close(fd);
        return -1;
    }
    return fd;
}

void createList(int folder, const QByteArray& shown, const DataFolderOptions& o)
{
    // O_EXCL: only ever a file this run creates; whatever is there is kept.
    Fd fd(::openat(folder, "pcdata.dt", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.ok()) {
        if (errno != EEXIST)
            std::fprintf(stderr, "zelmora-setup: cannot create %s/pcdata.dt: %s\n", shown.constData(), why());
        return;
    }
    if (!claim(fd.get(), o, ListMode))
        std::fprintf(stderr, "zelmora-setup: cannot set the group and mode of %s/pcdata.dt: %s\n", shown.constData(),
                     why());
}

// A new file under a name of our own, linked in under its real name only when
// complete: rename replaces the entry itself, whatever it was, and never
// writes through it.
void installHelp(int folder, const QByteArray& shown, const char* name, const DataFolderOptions& o)
{
    struct stat st {};
    const bool present = ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (present && !o.replaceHelp)
        return;
    QFile source(o.helpDir + QLatin1Char('/') + QLatin1String(name));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zelmora-setup: no help file %s\n", qPrintable(source.fileName()));
        return;
    }
    const QByteArray data = source.readAll();
    QByteArray temp;
    int raw = -1;
    for (int attempt = 0; attempt < 10 && raw < 0; ++attempt) {
        temp = QByteArray(".") + name + "." + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        raw = ::openat(folder, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (raw < 0 && errno != EEXIST)
            break;
    }
    Fd fd(raw);
    bool ok = fd.ok() && writeAll(fd.get(), data.constData(), data.size()) && claim(fd.get(), o, HelpMode) &&
              ::fsync(fd.get()) == 0;
    if (ok) {
        const unsigned flags = o.replaceHelp ? 0 : RENAME_NOREPLACE;
        ok = ::renameat2(folder, temp.constData(), folder, name, flags) == 0;
    }
    if (!ok) {
        std::fprintf(stderr, "zelmora-setup: cannot install %s/%s: %s\n", shown.constData(), name, why());
        if (fd.ok())
            ::unlinkat(folder, temp.constData(), 0);
        return;
    }
    std::printf("%s copied to %s\n", name, shown.constData());
}

// Takes "others" access away from one entry, opened without following it;
// only folders and regular files with no other name (a hard link would change
// a file elsewhere too). Counts what changed.
void makePrivate(int folder, const char* name, const QByteArray& shown, int* changed)
{
    Fd fd(::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || (st.st_mode & 0007) == 0)
        return;
    const QByteArray path = shown + "/" + name;
    if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
        std::fprintf(stderr, "zelmora-setup: %s has other names (hard links); its mode is left alone\n",
                     path.constData());
        return;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return; // links, FIFOs, sockets: their own modes protect nothing
    const mode_t mode = st.st_mode & 07770;
    // An O_PATH descriptor cannot be fchmod'ed; its /proc name is the very
    // inode it holds, never a path looked up again.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd.get());
    if (::chmod(self.constData(), mode) != 0) {
        std::fprintf(stderr, "zelmora-setup: cannot change the mode of %s: %s\n", path.constData(), why());
        return;
    }
    std::printf("%s: %o -> %o\n", path.constData(), unsigned(st.st_mode & 07777), unsigned(mode));
    ++*changed;
}

// What --make-private changed: entries that lost "others" access, and
// folders of the data folder's own that got the sticky bit.
struct Changes {
    int opened = 0;
    int sticky = 0;
};

// The folder itself, then its entries; MACRO/ and FILES/ of the data folder
// are walked as well. The data folder and those two get the sticky bit.
void makeFolderPrivate(int folder, const QByteArray& shown, bool top, Changes* changed)
{
    struct stat st {};
    if (::fstat(folder, &st) == 0) {
        const mode_t mode = (st.st_mode & 07770) | S_ISVTX;
        if ((st.st_mode & 07777) != mode && ::fchmod(folder, mode) == 0) {
            std::printf("%s: %o -> %o\n", shown.constData(), unsigned(st.st_mode & 07777), unsigned(mode));
            if ((st.st_mode & 0007) != 0)
                ++changed->opened;
            if ((st.st_mode & S_ISVTX) == 0)
                ++changed->sticky;
        }
    }
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool walk = false;
        for (const char* sub : SubFolders)
            walk = walk || (top && name == sub);
        if (walk) {
            Fd sub(::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.ok()) {
                makeFolderPrivate(sub.get(), shown + "/" + name, false, changed);
                continue;
            }
        }
        makePrivate(folder, name.constData(), shown, &changed->opened);
    }
    ::closedir(dir);
}

} // namespace

bool setUpDataFolder(const DataFolderOptions& o)
{
    const QString clean = QDir::cleanPath(o.path);
    const QByteArray shown = QFile::encodeName(clean);
    // The folders above the data folder are the system's or the user's own.
    const QString parent = QDir::cleanPath(clean + QStringLiteral("/.."));
    if (!QDir().mkpath(parent)) {
        std::fprintf(stderr, "zelmora-setup: cannot create %s\n", qPrintable(parent));
        return false;
    }
    Fd top(openFolder(AT_FDCWD, shown, shown, o));
    if (!top.ok())
        return false;
    // A sub-folder that cannot be made is said, and the rest goes on: a
    // member's planted link must not stop an upgrade.
    for (const char* sub : SubFolders)
        Fd fd(openFolder(top.get(), sub, shown + "/" + sub, o));
    createList(top.get(), shown, o);
    if (!o.helpDir.isEmpty()) {
        for (const char* name : HelpFiles)
            installHelp(top.get(), shown, name, o);
    }
    if (o.makePrivate) {
        Changes changed;
        makeFolderPrivate(top.get(), shown, true, &changed);
        if (changed.opened > 0)
            std::printf("zelmora-setup: other users had access to %d entries of %s; that access is taken away. "
                        "The stored agent passwords are protected by these file permissions only.\n",
                        changed.opened, shown.constData());
        if (changed.sticky > 0)
            std::printf("zelmora-setup: %d folders of %s are now sticky (mode 3770): a member of the group can no "
                        "longer rename or remove what another member made.\n",
                        changed.sticky, shown.constData());
    }
    return true;
}

} // namespace zelmora::setup
