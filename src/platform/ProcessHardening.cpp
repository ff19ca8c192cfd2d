#include "platform/ProcessHardening.h"

#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace zelmora {

HardeningResult denyDumpsAndTracing()
{
    HardeningResult result;
    const char* allow = std::getenv(AllowDebugVariable);
    if (allow && std::strcmp(allow, "1") == 0) {
        result.skipped = true;
        return result;
    }
    result.dumpableOff = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    const rlimit none{0, 0};
    result.coreOff = ::setrlimit(RLIMIT_CORE, &none) == 0;
    return result;
}

} // namespace zelmora
