#include "platform/CodePageSetting.h"

#include "base/AnsiCodec.h"
#include "base/Errors.h"
#include "platform/SettingsStore.h"

namespace zelmora {

void useSettingsForCodePage()
{
    const QString setting = QStringLiteral("CodePage");
    ISettingsStore& store = settingsStore();
    if (!store.contains(setting))
        return;
    const QString name = store.readSiteText(setting).trimmed();
    if (!ansi::setCodePage(name))
        throw SettingsError(QStringLiteral("The setting '%1' names the code page \"%2\", which this system does not "
                                           "know. Name a single-byte code page such as windows-1251 or windows-1252, "
                                           "or remove the setting to use windows-1251.")
                                .arg(setting, name));
}

} // namespace zelmora
