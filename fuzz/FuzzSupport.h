#pragma once
// Shared by the fuzz entry points: a settings store with nothing in it, so a
// run never reads the machine's settings and always uses the built-in values.

#include "platform/SettingsStore.h"

#include <memory>

namespace zelmora::fuzz {

class EmptySettingsStore : public ISettingsStore {
public:
    QString readString(const QString&) override { return {}; }
    std::int32_t readInteger(const QString&) override { return 0; }
    void writeInteger(const QString&, std::int32_t) override {}
    void writeString(const QString&, const QString&) override {}
    bool contains(const QString&) override { return false; }
};

inline void useEmptySettings()
{
    setSettingsStore(std::make_shared<EmptySettingsStore>());
}

} // namespace zelmora::fuzz

// Each entry point stops the run at once when one of its own checks fails.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            __builtin_trap();                                                                                          \
    } while (false)
