#pragma once
// The user's own folder for state that outlives a program run but is no
// setting: ($XDG_STATE_HOME or ~/.local/state)/Zelmora. Not made here; whoever
// writes into it makes it private.

#include <QString>

namespace zelmora {

QString userStateFolder();

} // namespace zelmora
