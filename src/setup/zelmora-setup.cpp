// The installation step: writes the settings the console only reads (DirAdmin
// and a first LangAdmin) and creates the data directory with an empty computer
// list and the MACRO/ and FILES/ folders, private to the owner and the group
// (folders 3770: setgid and sticky; the list 0660). Nothing that exists is overwritten.
//
//   zelmora-setup [--data-dir DIR] [--user-file FILE] [--system-file FILE] [--help-dir DIR]
//                 [--group NAME] [--replace-help] [--make-private] | --help | --version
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

#include "base/CommandLine.h"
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
    CommandLine cl(QStringLiteral("zelmora-setup"),
                   QStringLiteral("The installation step of the console: writes the settings DirAdmin and\n"
                                  "LangAdmin when they are absent, and creates the data directory with an\n"
                                  "empty computer list and the MACRO and FILES folders, private to the owner\n"
                                  "and the group. Nothing that exists is overwritten."));
    const QCommandLineOption dataDirOption(
        QStringLiteral("data-dir"),
        QStringLiteral("The data directory to set up when DirAdmin is absent (default: ~/.local/share/Zelmora)."),
        QStringLiteral("DIR"));
    const QCommandLineOption userFileOption(
        QStringLiteral("user-file"),
        QStringLiteral("The user's settings file; \"\" for none, so the system-wide one is written."),
        QStringLiteral("FILE"));
    const QCommandLineOption systemFileOption(QStringLiteral("system-file"),
                                              QStringLiteral("The system-wide settings file."), QStringLiteral("FILE"));
    const QCommandLineOption helpDirOption(
        QStringLiteral("help-dir"), QStringLiteral("Copy the two help files from DIR when they are not there yet."),
        QStringLiteral("DIR"));
    const QCommandLineOption groupOption(
        QStringLiteral("group"), QStringLiteral("Give what is created to the group NAME."), QStringLiteral("NAME"));
    const QCommandLineOption replaceHelpOption(QStringLiteral("replace-help"),
                                               QStringLiteral("Replace help files that are there (with --help-dir)."));
    const QCommandLineOption makePrivateOption(
        QStringLiteral("make-private"),
        QStringLiteral("Take access for others away from what is in the data directory, and list it."));
    cl.parser().addOptions({dataDirOption, userFileOption, systemFileOption, helpDirOption, groupOption,
                            replaceHelpOption, makePrivateOption});
    if (const auto exit = cl.parse(app.arguments()))
        return *exit;
    const QCommandLineParser& p = cl.parser();
    if (!p.positionalArguments().isEmpty())
        return cl.fail(QStringLiteral("unexpected argument '%1'").arg(p.positionalArguments().first()));

    QString dataDir = p.value(dataDirOption);
    const QString userFile = p.isSet(userFileOption) ? p.value(userFileOption) : FileSettingsStore::defaultUserFile();
    const QString systemFile =
        p.isSet(systemFileOption) ? p.value(systemFileOption) : FileSettingsStore::defaultSystemFile();
    setup::DataFolderOptions folder;
    folder.helpDir = p.value(helpDirOption);
    folder.replaceHelp = p.isSet(replaceHelpOption);
    folder.makePrivate = p.isSet(makePrivateOption);
    if (p.isSet(groupOption)) {
        const QByteArray name = p.value(groupOption).toLocal8Bit();
        const group* g = ::getgrnam(name.constData());
        if (!g)
            return cl.fail(QStringLiteral("no group %1").arg(QString::fromLocal8Bit(name)));
        folder.group = g->gr_gid;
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
