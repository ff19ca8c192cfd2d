#pragma once
// Only one user may hold the agent connection. A batch run holds it from the
// moment it is started until its FINISH line, also after its log window was
// closed early; Start, a macro entry and Connect ask here first and refuse
// while a run goes on, so a run and another use never interleave.

#include <atomic>

namespace zelmora {

class PackRunGate {
public:
    // Takes the connection for a run; false when a run already holds it.
    static bool tryEnter();
    // Gives it back (the run's last act).
    static void leave();
    // True while a run holds the connection. Any thread.
    static bool active();

private:
    static std::atomic<bool> s_active;
};

} // namespace zelmora
