#pragma once
// The installation's work on the data folder, done through folder descriptors
// so that it is safe as root in a folder the administrators' group may write:
// no name in it is ever followed as a symbolic link, every file is created
// anew (O_EXCL) or replaced by rename, and modes and groups are set on the
// descriptor of what was created, never by name.
//
// Private by default: folders 3770 (setgid, so new files take the folder's
// group; sticky, so a member may rename or remove only their own), the list
// 0660, the help files 0640; other users get nothing. --make-private also
// gives older folders of the data folder the sticky bit.

#include <QString>

#include <optional>
#include <sys/types.h>

namespace zelmora::setup {

struct DataFolderOptions {
    QString path;               // absolute
    std::optional<gid_t> group; // group of what is created (else the creator's)
    QString helpDir;            // where the help files come from; empty: none
    bool replaceHelp = false;   // replace help files that are there (a package upgrade)
    bool makePrivate = false;   // take "others" access away from what exists, make its folders sticky
};

// Creates what is missing: the folder, MACRO/ and FILES/, an empty
// pcdata.dt, the help files. Says on stdout what it did and on stderr what it
// could not do; false when the folder itself cannot be set up.
bool setUpDataFolder(const DataFolderOptions& options);

} // namespace zelmora::setup
