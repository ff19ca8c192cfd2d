#include "records/SiteSettings.h"

#include "platform/CodePageSetting.h"
#include "platform/SettingsStore.h"
#include "records/CipherSettings.h"

namespace zelmora {

void useSettingsForFiles()
{
    useSettingsForCodePage();
    useSettingsForCipher();
}

void applyProgramSettings(ISettingsStore& store)
{
    applyFolderAndLanguage(store);
    useSettingsForFiles();
}

} // namespace zelmora
