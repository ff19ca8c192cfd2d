#pragma once
// A data directory and settings store of a test's own, as the installation
// would leave them: DataDir/MACRO, DataDir/FILES, a list file with the given
// rows, and DirAdmin / LangAdmin in a settings file under the test's folder,
// installed as the store the console reads.

#include "platform/SettingsStore.h"
#include "records/ComputerFile.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <memory>

namespace zelmora::test {

// Creates base/data with its folders and a list file holding rows (any type
// with ip, name, port and password texts); returns the data directory.
template <class Rows>
QString makeDataDir(const QString& base, const Rows& rows)
{
    const QString dataDir = base + QStringLiteral("/data");
    QDir().mkpath(dataDir + QStringLiteral("/MACRO"));
    QDir().mkpath(dataDir + QStringLiteral("/FILES"));
    ComputerFile file(dataDir + QStringLiteral("/pcdata.dt"));
    QFile(file.path()).open(QIODevice::WriteOnly);
    for (const auto& r : rows) {
        ComputerRecord record;
        record.IpAddress = r.ip;
        record.ComputerName = r.name;
        record.PortText = r.port;
        if (!r.password.isEmpty())
            record.Password = encipherPassword(r.password);
        file.append(record);
    }
    return dataDir;
}

// Writes DirAdmin and LangAdmin into base/user.conf (base/system.conf as the
// fallback) and makes that the store in use.
inline std::shared_ptr<FileSettingsStore> installSettings(const QString& base, const QString& dataDir, int language)
{
    auto store =
        std::make_shared<FileSettingsStore>(base + QStringLiteral("/user.conf"), base + QStringLiteral("/system.conf"));
    store->writeString(QStringLiteral("DirAdmin"), dataDir);
    store->writeInteger(QStringLiteral("LangAdmin"), language);
    setSettingsStore(store);
    return store;
}

} // namespace zelmora::test
