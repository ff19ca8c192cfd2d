#pragma once
// The two settings of runs beyond the local link and the one-at-a-time order:
// PresenceCheck (0 the ARP proof, 1 routed computers proven by their connect)
// and BatchParallel (computers at once, 1..BatchParallelMax). Both are
// optional: an absent or unreadable value leaves the default, so an old
// settings file starts the console exactly as before.

namespace zelmora {

class ISettingsStore;

// Reads both into the program-wide values.
void readRunSettings(ISettingsStore& store);

} // namespace zelmora
