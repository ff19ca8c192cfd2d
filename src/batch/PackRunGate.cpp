#include "batch/PackRunGate.h"

namespace zelmora {

std::atomic<bool> PackRunGate::s_active{false};

bool PackRunGate::tryEnter()
{
    bool expected = false;
    return s_active.compare_exchange_strong(expected, true);
}

void PackRunGate::leave() { s_active.store(false); }

bool PackRunGate::active() { return s_active.load(); }

} // namespace zelmora
