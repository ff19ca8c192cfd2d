#pragma once
// Whether an interactive Connect attempt is under way. While it waits for the
// agent in a nested event loop the main window stays usable, and nothing else
// (a second Connect, the batch window, a macro) may take the connection then.

namespace zelmora {

bool connectAttemptRunning();

} // namespace zelmora
