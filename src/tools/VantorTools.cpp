// The main window's Tools menu: the ping and trace route windows.
#include "shell/UnitVantor.h"

namespace zelmora {

void TVantor::Ping1Click() {}
void TVantor::racert1Click() {}

} // namespace zelmora
