#include "platform/SettingsStore.h"

#include "base/Errors.h"

#include <QDir>
#include <QSettings>

#include <limits>
#include <mutex>

namespace zelmora {
namespace {

const QString kGroupKey = QStringLiteral("Zelmora/Zelmora.conf");

QString firstConfigDir(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    const QString first = value.split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
    return first.isEmpty() ? fallback : first;
}

QString readErrorText(const QString& name) { return QStringLiteral("Invalid data type for '%1'").arg(name); }
QString writeErrorText(const QString& name) { return QStringLiteral("Failed to set data for '%1'").arg(name); }

std::mutex g_storeMutex;
std::shared_ptr<ISettingsStore> g_store;

} // namespace

FileSettingsStore::FileSettingsStore() : FileSettingsStore(defaultUserFile(), defaultSystemFile()) {}

FileSettingsStore::FileSettingsStore(QString userFile, QString systemFile)
    : m_userFile(std::move(userFile)), m_systemFile(std::move(systemFile))
{
}

QString FileSettingsStore::defaultUserFile()
{
    return firstConfigDir("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config")) + QLatin1Char('/') +
           kGroupKey;
}

QString FileSettingsStore::defaultSystemFile()
{
    return firstConfigDir("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")) + QLatin1Char('/') + kGroupKey;
}

std::optional<QVariant> FileSettingsStore::lookup(const QString& name) const
{
    for (const QString& file : {m_userFile, m_systemFile}) {
        if (file.isEmpty())
            continue;
        QSettings settings(file, QSettings::IniFormat);
        if (settings.contains(name))
            return settings.value(name);
    }
    return std::nullopt;
}

bool FileSettingsStore::contains(const QString& name) { return lookup(name).has_value(); }

QString FileSettingsStore::readString(const QString& name)
{
    const auto value = lookup(name);
    if (!value)
        return {};
    if (value->typeId() == QMetaType::QStringList)
        throw SettingsError(readErrorText(name));
    return value->toString();
}

std::int32_t FileSettingsStore::readInteger(const QString& name)
{
    const auto value = lookup(name);
    if (!value || value->typeId() == QMetaType::QStringList)
        throw SettingsError(readErrorText(name));
    bool ok = false;
    const qlonglong number = value->toString().trimmed().toLongLong(&ok);
    // A DWORD holds 0 .. 2^32-1; signed values written by hand are accepted too.
    if (!ok || number < std::numeric_limits<std::int32_t>::min() ||
        number > static_cast<qlonglong>(std::numeric_limits<std::uint32_t>::max()))
        throw SettingsError(readErrorText(name));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

void FileSettingsStore::write(const QString& name, const QVariant& value)
{
    QSettings settings(m_userFile, QSettings::IniFormat);
    settings.setValue(name, value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw SettingsError(writeErrorText(name));
}

void FileSettingsStore::writeInteger(const QString& name, std::int32_t value) { write(name, value); }

void FileSettingsStore::writeString(const QString& name, const QString& value) { write(name, value); }

ISettingsStore& settingsStore()
{
    std::lock_guard lock(g_storeMutex);
    if (!g_store)
        g_store = std::make_shared<FileSettingsStore>();
    return *g_store;
}

void setSettingsStore(std::shared_ptr<ISettingsStore> store)
{
    std::lock_guard lock(g_storeMutex);
    g_store = std::move(store);
}

} // namespace zelmora
