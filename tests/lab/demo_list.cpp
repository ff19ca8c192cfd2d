// zelmora-demo-list: appends computers to a list file through the console's
// own record writer, for scripts/demo.sh and its test.
//
//   zelmora-demo-list FILE [ADDRESS NAME PORT PASSWORD COMMENT]...
//   zelmora-demo-list --selection FILE [ADDRESS NAME PORT PASSWORD COMMENT]...
//
// With --selection FILE is a selection (or macro) file of those computers
// instead, with the options "FLASH WRITE Disable" and "Synchronize time": a
// batch run that changes nothing a second run would undo.
//
// Five arguments a computer; an empty ADDRESS means "found by name", an empty
// PASSWORD stores none. The password is enciphered with the settings in use
// (CipherPassPhrase), as the console does, so point XDG_CONFIG_HOME where the
// console will read its settings.
#include "batch/SelectionFile.h"
#include "records/CipherSettings.h"
#include "records/ComputerFile.h"

#include "base/Errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

using namespace zelmora;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool selection = !args.isEmpty() && args.first() == QLatin1String("--selection");
    if (selection)
        args.removeFirst();
    if (args.isEmpty() || (args.size() - 1) % 5 != 0) {
        std::fprintf(stderr, "usage: zelmora-demo-list [--selection] FILE [ADDRESS NAME PORT PASSWORD COMMENT]...\n");
        return 2;
    }
    try {
        useSettingsForCipher();
        if (selection) {
            QList<PackRow> rows;
            for (qsizetype i = 1; i + 4 < args.size(); i += 5)
                rows << PackRow{true, args[i], args[i + 1], args[i + 2], args[i + 3]};
            PackOptions options;
            options.device(DeviceClass::FlashWrite) = {true, false};
            options.syncTime = true;
            SelectionFile::save(args[0], rows, options);
            std::printf("%s: %d computers\n", qPrintable(args[0]), int(rows.size()));
            return 0;
        }
        ComputerFile file(args[0]);
        if (!file.exists()) {
            QFile empty(file.path());
            if (!empty.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                std::fprintf(stderr, "zelmora-demo-list: %s: %s\n", qPrintable(file.path()),
                             qPrintable(empty.errorString()));
                return 1;
            }
        }
        for (qsizetype i = 1; i + 4 < args.size(); i += 5) {
            ComputerRecord record;
            record.IpAddress = args[i];
            record.ComputerName = args[i + 1];
            record.PortText = args[i + 2];
            if (!args[i + 3].isEmpty())
                record.Password = encipherPassword(args[i + 3]);
            record.Comment = args[i + 4];
            file.append(record);
        }
        std::printf("%s: %d computers\n", qPrintable(file.path()), file.count());
    } catch (const Error& e) {
        std::fprintf(stderr, "zelmora-demo-list: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
