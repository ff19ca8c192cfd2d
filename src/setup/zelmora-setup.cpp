// The installation step: writes the settings the console only reads (DirAdmin
// and a first LangAdmin) and creates the data directory with an empty computer
// list and the MACRO/ and FILES/ folders. Nothing that exists is overwritten.
//
//   zelmora-setup [--data-dir DIR] [--user-file FILE] [--system-file FILE] [--help-dir DIR]
//
// --help-dir copies the two help files from DIR into the data directory when
// they are not there yet (a development build keeps them in build/help).
// Without --data-dir the directory is $XDG_DATA_HOME/Zelmora (~/.local/share/Zelmora).
// With --system-file only (and --user-file ""), the system-wide file is written.

#include "base/Errors.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

using namespace zelmora;

static bool ensureDataDir(const QString& dir)
{
    QDir d;
    if (!d.mkpath(dir) || !d.mkpath(dir + "/MACRO") || !d.mkpath(dir + "/FILES")) {
        std::fprintf(stderr, "zelmora-setup: cannot create %s\n", qPrintable(dir));
        return false;
    }
    QFile list(dir + "/pcdata.dt");
    if (!list.exists()) {
        // An empty list: zero records. NewOnly never replaces a file that appeared meanwhile.
        if (!list.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            std::fprintf(stderr, "zelmora-setup: cannot create %s: %s\n", qPrintable(list.fileName()),
                         qPrintable(list.errorString()));
            return false;
        }
    }
    return true;
}

// Copies the help files that the data directory lacks. A missing source file is
// reported but does not fail the set-up: the console runs without its help.
static void copyMissingHelp(const QString& helpDir, const QString& dataDir)
{
    for (const char* name : {"vantor_enhelp.chm", "vantor_ruhelp.chm"}) {
        const QString target = dataDir + "/" + name;
        if (QFileInfo::exists(target))
            continue;
        const QString source = helpDir + "/" + name;
        if (!QFileInfo(source).isFile()) {
            std::fprintf(stderr, "zelmora-setup: no help file %s\n", qPrintable(source));
            continue;
        }
        // QFile::copy writes a temporary file beside the target and renames it.
        if (QFile::copy(source, target))
            std::printf("%s copied to %s\n", name, qPrintable(dataDir));
        else
            std::fprintf(stderr, "zelmora-setup: cannot copy %s to %s\n", qPrintable(source), qPrintable(target));
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString dataDir;
    QString userFile = FileSettingsStore::defaultUserFile();
    QString systemFile = FileSettingsStore::defaultSystemFile();
    QString helpDir;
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
            helpDir = args[++i];
        else {
            std::fprintf(
                stderr,
                "usage: zelmora-setup [--data-dir DIR] [--user-file FILE] [--system-file FILE] [--help-dir DIR]\n");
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
    if (!ensureDataDir(dataDir))
        return 1;
    if (!helpDir.isEmpty())
        copyMissingHelp(helpDir, dataDir);
    return 0;
}
