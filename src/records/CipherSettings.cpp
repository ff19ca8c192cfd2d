#include "records/CipherSettings.h"

#include "base/AnsiCodec.h"
#include "base/Errors.h"
#include "platform/SettingsStore.h"
#include "records/CipherNoise.h"

namespace zelmora {

namespace {
const QString kName = QStringLiteral("CipherPassPhrase");
}

std::optional<QString> siteCipherPassPhrase()
{
    ISettingsStore& store = settingsStore();
    if (!store.contains(kName))
        return std::nullopt;
    const QString phrase = store.readSiteText(kName);
    if (phrase.isEmpty())
        throw SettingsError(QStringLiteral("The setting '%1' is empty. Remove it to use the built-in pass phrase, or "
                                           "write the site's pass phrase in double quotes.")
                                .arg(kName));
    if (ansi::decode(ansi::encode(phrase)) != phrase)
        throw SettingsError(QStringLiteral("The setting '%1' holds a character that the code page %2 cannot store.")
                                .arg(kName, ansi::codePage()));
    return phrase;
}

void useSettingsForCipher()
{
    siteCipherPassPhrase();
    setCipherPassPhraseSource([] { return siteCipherPassPhrase(); });
}

} // namespace zelmora
