// The main window's batch work button and macro command entries.
#include "shell/UnitVantor.h"

namespace zelmora {

void TVantor::sBPackClick() {}

void TVantor::macroClick(int index)
{
    (void)index;
}

void TVantor::Macro_Start() {}

} // namespace zelmora
