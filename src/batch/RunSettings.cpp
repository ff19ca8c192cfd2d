#include "batch/RunSettings.h"

#include "base/Errors.h"
#include "base/ProgramState.h"
#include "platform/SettingsStore.h"

#include <optional>

namespace zelmora {
namespace {

std::optional<std::int32_t> optionalInteger(ISettingsStore& store, const QString& name)
{
    try {
        if (!store.contains(name))
            return std::nullopt;
        return store.readInteger(name);
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

void readRunSettings(ISettingsStore& store)
{
    setPresenceCheckMode(presenceCheckFromSetting(optionalInteger(store, QStringLiteral("PresenceCheck")).value_or(0)));
    setBatchParallel(optionalInteger(store, QStringLiteral("BatchParallel")).value_or(1));
}

} // namespace zelmora
