#pragma once
// Wires the password cipher to the settings: the pass phrase comes from the
// setting "CipherPassPhrase" of the store in use (the built-in value when
// absent). Called once at start-up, before any file is read.

namespace zelmora {

void useSettingsForCipher();

} // namespace zelmora
