#pragma once
// Runs the calling thread one step below normal priority. Qt's thread
// priorities do not reach Linux's normal scheduling class, where every thread
// has priority 0; a thread's own nice value does. Raising it needs no
// privilege, and it ends with the thread.

namespace zelmora {

// How much nicer than its starter a "below normal" worker is scheduled.
inline constexpr int BelowNormalNiceSteps = 5;

void lowerCurrentThreadPriority(int niceSteps = BelowNormalNiceSteps);

} // namespace zelmora
