// The main window's Connect button: the connection sequence for the selected row.
#include "shell/UnitVantor.h"

namespace zelmora {

void TVantor::sbConClick() {}

} // namespace zelmora
