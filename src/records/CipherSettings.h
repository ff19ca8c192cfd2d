#pragma once
// Wires the password cipher to the settings: the pass phrase comes from the
// setting "CipherPassPhrase" of the store in use (the built-in value when
// absent). Called once at start-up, before any file is read.

#include <QString>

#include <optional>

namespace zelmora {

// The site's pass phrase exactly as written in the settings, nullopt when the
// setting is absent. Throws SettingsError, with a text that says what is wrong
// and how to write it, when the value cannot be what the site meant: changed
// by the settings file's format, empty, or holding a character the code page
// in use cannot store (the cipher works on the code page's bytes).
std::optional<QString> siteCipherPassPhrase();

// Checks the setting (throws as above, so a start-up can stop before any
// password is enciphered or deciphered with the wrong phrase), then lets the
// cipher take its pass phrase from it.
void useSettingsForCipher();

} // namespace zelmora
