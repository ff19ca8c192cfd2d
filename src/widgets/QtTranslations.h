#pragma once
// Qt's own texts (the file dialogs, the edit fields' context menus, Qt's
// standard buttons) in the console's language: Qt's Russian translations,
// Debian's qt6-translations-l10n, are installed while the console speaks
// Russian and taken away again for English. Without that package they stay
// English.

namespace zelmora {

// Returns false when Russian was asked for and Qt's translations are not there.
bool useQtTranslations(bool russian);

} // namespace zelmora
