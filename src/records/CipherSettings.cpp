#include "records/CipherSettings.h"

#include "platform/SettingsStore.h"
#include "records/CipherNoise.h"

namespace zelmora {

void useSettingsForCipher()
{
    setCipherPassPhraseSource([]() -> std::optional<QString> {
        ISettingsStore& store = settingsStore();
        const QString name = QStringLiteral("CipherPassPhrase");
        if (!store.contains(name))
            return std::nullopt;
        return store.readString(name);
    });
}

} // namespace zelmora
