#pragma once
// Programs a test starts with fork and exec (simulators, agents, tunnels).

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace zelmora::testing {

// In the child after fork: a test that dies (a sanitizer's stop with
// halt_on_error, a crash, a kill) takes the child with it. Otherwise the child
// lives on holding the test's standard error, and CTest waits on that pipe
// until the test's timeout, reporting a timeout instead of the failure.
// (The signal comes when the forking thread ends: start children from the
// test's own thread.)
inline void dieWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) // the test ended before prctl took hold
        ::_exit(127);
}

} // namespace zelmora::testing
