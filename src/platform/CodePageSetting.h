#pragma once
// The setting "CodePage": the code page of every text in the console's files
// and on the agent wire (windows-1251 when absent).

namespace zelmora {

// Switches the codec to the code page the setting names. Throws SettingsError
// with a clear text when the name is not one the system's converter knows, or
// cannot be read as written; the code page in use is then left as it was.
// Called once at start-up, before any file is read or any worker starts.
void useSettingsForCodePage();

} // namespace zelmora
