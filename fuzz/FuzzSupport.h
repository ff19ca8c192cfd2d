#pragma once
// Shared by the fuzz entry points. The cipher is left without a settings
// source, so a run never reads the machine's settings and always uses the
// built-in values.

namespace zelmora::fuzz {
inline void useEmptySettings() {}
} // namespace zelmora::fuzz

// Each entry point stops the run at once when one of its own checks fails.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            __builtin_trap();                                                                                          \
    } while (false)
