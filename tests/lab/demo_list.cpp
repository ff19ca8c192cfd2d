// zelmora-demo-list: appends computers to a list file through the console's
// own record writer, for scripts/demo.sh and its test.
//
//   zelmora-demo-list FILE [ADDRESS NAME PORT PASSWORD COMMENT]...
//
// Five arguments a computer; an empty ADDRESS means "found by name", an empty
// PASSWORD stores none. The password is enciphered with the settings in use
// (CipherPassPhrase), as the console does, so point XDG_CONFIG_HOME where the
// console will read its settings.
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
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || (args.size() - 1) % 5 != 0) {
        std::fprintf(stderr, "usage: zelmora-demo-list FILE [ADDRESS NAME PORT PASSWORD COMMENT]...\n");
        return 2;
    }
    try {
        useSettingsForCipher();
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
