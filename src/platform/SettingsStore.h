#pragma once
// The settings store that stands where the Windows registry key stood.
// DirAdmin (text) and LangAdmin (32-bit integer) are read and written with the
// registry's semantics: a missing or mistyped integer raises a read error that
// names the value; a failed write raises an error that names the value.

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>

namespace zelmora {

class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    // The text value, or an empty text when absent. Throws SettingsError when the
    // value exists but is not a text.
    virtual QString readString(const QString& name) = 0;
    // Throws SettingsError naming the value when absent or not a 32-bit integer.
    virtual std::int32_t readInteger(const QString& name) = 0;
    // Throws SettingsError naming the value when it cannot be stored.
    virtual void writeInteger(const QString& name, std::int32_t value) = 0;
    virtual void writeString(const QString& name, const QString& value) = 0;
    // True when the value exists (in the user's or the system-wide file).
    virtual bool contains(const QString& name) = 0;
    // A text the site writes by hand, taken exactly as written or not at all:
    // throws SettingsError naming the value and the file when the file format
    // would change it (cut at a ';' comment, split at ',' into a list, quotes
    // or backslashes dropped, a line continued) or when it holds a control
    // character. An empty text when absent. Stores that hold values as they
    // were given read them as readString does.
    virtual QString readSiteText(const QString& name) { return readString(name); }
};

// Settings files in the freedesktop places: the user's file
// ($XDG_CONFIG_HOME or ~/.config)/Zelmora/Zelmora.conf is read first and
// written; the system-wide file (first of $XDG_CONFIG_DIRS or /etc/xdg)
// /Zelmora/Zelmora.conf is the read fallback, written by the installer.
class FileSettingsStore : public ISettingsStore {
public:
    FileSettingsStore(); // the default places
    FileSettingsStore(QString userFile, QString systemFile);

    static QString defaultUserFile();
    static QString defaultSystemFile();

    QString userFile() const { return m_userFile; }
    QString systemFile() const { return m_systemFile; }

    QString readString(const QString& name) override;
    std::int32_t readInteger(const QString& name) override;
    void writeInteger(const QString& name, std::int32_t value) override;
    void writeString(const QString& name, const QString& value) override;
    bool contains(const QString& name) override;
    QString readSiteText(const QString& name) override;

private:
    std::optional<QVariant> lookup(const QString& name) const;
    // The file that holds the value, the user's first; empty when neither does.
    QString fileHolding(const QString& name) const;
    void write(const QString& name, const QByteArray& valueText);

    QString m_userFile;
    QString m_systemFile;
};

// The store the console uses; tests may install another one.
ISettingsStore& settingsStore();

// The data folder (DirAdmin) and the language (LangAdmin, English when not
// set) from store, as the programs without a window read them. Throws Error
// when a value cannot be read.
void applyFolderAndLanguage(ISettingsStore& store);
void setSettingsStore(std::shared_ptr<ISettingsStore> store);

} // namespace zelmora
