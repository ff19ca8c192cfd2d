// The installation step: writes the settings the console only reads (DirAdmin
// and a first LangAdmin) and creates the data directory with an empty computer
// list and the MACRO/ and FILES/ folders, private to the owner and the group
// (folders 2770, the list 0660). Nothing that exists is overwritten.
//
//   zelmora-setup [--data-dir DIR] [--user-file FILE] [--system-file FILE] [--help-dir DIR]
//                 [--group NAME] [--replace-help] [--make-private]
//
// --help-dir copies the two help files from DIR into the data directory when
// they are not there yet (a development build keeps them in build/help);
// with --replace-help they are replaced as well (the package brings new ones).
// --group gives what is created to that group (the package: zelmora).
// --make-private takes "others" access away from what is already in the data
// directory, and says what it changed.
// Everything in the data directory is done through folder descriptors
// (setup/DataFolder.h), so this is safe as root in a group-writable folder.
// Without --data-dir the directory is $XDG_DATA_HOME/Zelmora (~/.local/share/Zelmora).
// With --system-file only (and --user-file ""), the system-wide file is written.

#include "base/Errors.h"
#include "platform/SettingsStore.h"
#include "setup/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <grp.h>

using namespace zelmora;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString dataDir;
    QString userFile = FileSettingsStore::defaultUserFile();
    QString systemFile = FileSettingsStore::defaultSystemFile();
    setup::DataFolderOptions folder;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--data-dir" && i + 1 < args.size())
            dataDir = args[++i];
        else if (a == "--user-file" && i + 1 < args.size())
            userFile = args[++i];
        else if (a == "--system-file" && i + 1 < args.size())
            systemFile = args[++i];
        else if (a == "--help-dir" && i + 1 < args.size())
            folder.helpDir = args[++i];
        else if (a == "--group" && i + 1 < args.size()) {
            const QByteArray name = args[++i].toLocal8Bit();
            const group* g = ::getgrnam(name.constData());
            if (!g) {
                std::fprintf(stderr, "zelmora-setup: no group %s\n", name.constData());
                return 2;
            }
            folder.group = g->gr_gid;
        } else if (a == "--replace-help")
            folder.replaceHelp = true;
        else if (a == "--make-private")
            folder.makePrivate = true;
        else {
            std::fprintf(stderr, "usage: zelmora-setup [--data-dir DIR] [--user-file FILE] [--system-file FILE] "
                                 "[--help-dir DIR]\n"
                                 "                     [--group NAME] [--replace-help] [--make-private]\n");
            return 2;
        }
    }
    // Where the writes go: the user's file, or the system-wide one when the
    // user's file is switched off (the package's post-install step).
    const QString target = userFile.isEmpty() ? systemFile : userFile;
    FileSettingsStore reader(userFile, systemFile);
    FileSettingsStore writer(target, QString());
    try {
        QString stored = reader.readString("DirAdmin");
        if (stored.isEmpty()) {
            if (dataDir.isEmpty())
                dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Zelmora";
            dataDir = QDir::cleanPath(QDir(dataDir).absolutePath());
            writer.writeString("DirAdmin", dataDir);
            std::printf("DirAdmin = %s (written to %s)\n", qPrintable(dataDir), qPrintable(target));
        } else {
            if (!dataDir.isEmpty() && QDir::cleanPath(dataDir) != QDir::cleanPath(stored))
                std::printf("DirAdmin is already %s; left as it is\n", qPrintable(stored));
            dataDir = stored;
        }
        if (!reader.contains("LangAdmin")) {
            writer.writeInteger("LangAdmin", 0);
            std::printf("LangAdmin = 0 (written to %s)\n", qPrintable(target));
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "zelmora-setup: %s\n", qPrintable(e.text()));
        return 1;
    }
    folder.path = QDir(dataDir).absolutePath();
    return setup::setUpDataFolder(folder) ? 0 : 1;
}
