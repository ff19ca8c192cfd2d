#include "fleet/FleetStates.h"

namespace zelmora {
namespace {

constexpr bool rowsInOrder()
{
    for (int i = 0; i < kFleetStateCount; ++i) {
        if (fleetStateIndex(kFleetStates[i].id) != i)
            return false;
    }
    return true;
}
static_assert(rowsInOrder(), "each state's row is at the index of its FleetState value");

} // namespace

QString fleetStateKey(FleetState s) { return QString::fromLatin1(fleetState(s).key); }

QString fleetStateText(FleetState s, bool russian)
{
    return QString::fromUtf8(russian ? fleetState(s).russian : fleetState(s).english);
}

std::optional<FleetState> fleetStateOfKey(QStringView key)
{
    for (const FleetStateInfo& s : kFleetStates) {
        if (key == QLatin1String(s.key))
            return s.id;
    }
    return std::nullopt;
}

} // namespace zelmora
