#pragma once
// Keeps the stored and typed agent passwords out of reach of other processes
// of the same user: at start-up the console makes itself non-dumpable (the
// kernel then refuses ptrace attach, /proc/PID/mem and pidfd_getfd to anyone
// without CAP_SYS_PTRACE) and sets its core-file size to 0, so a crash leaves
// no core holding a password.
//
// For debugging, start the console with ZELMORA_ALLOW_DEBUG=1 in its
// environment: both steps are left out and a debugger may attach as usual.

namespace zelmora {

inline constexpr const char* AllowDebugVariable = "ZELMORA_ALLOW_DEBUG";

struct HardeningResult {
    bool skipped = false; // ZELMORA_ALLOW_DEBUG=1 was set
    bool dumpableOff = false;
    bool coreOff = false;
};

// Reads ZELMORA_ALLOW_DEBUG; call before anything holds a secret.
HardeningResult denyDumpsAndTracing();

} // namespace zelmora
