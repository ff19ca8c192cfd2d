#pragma once
// The settings every reader and writer of the console's files applies before
// it touches one, in this order: the code page of their texts (and of the
// agent wire), then the cipher's pass phrase (whose check needs the code
// page). The console and every program call these, so none of them deciphers
// a stored password with the built-in values while the site set its own.

namespace zelmora {

class ISettingsStore;

// The code page, then the cipher's pass phrase, from the settings store in
// use (settingsStore()). Throws SettingsError with a text that says what is
// wrong; nothing is enciphered or deciphered with a wrong value afterwards.
void useSettingsForFiles();

// For the programs without a window: the data folder and the language from
// store, then useSettingsForFiles(). store must be the store in use (a
// program installs its own with setSettingsStore first). Throws Error.
void applyProgramSettings(ISettingsStore& store);

} // namespace zelmora
