#pragma once
// The checks the computer dialog applies to what the administrator typed.

#include <QString>

namespace zelmora {

// A dotted IPv4 address as the dialog accepts it: exactly three dots, no two
// in a row, four parts of one to three decimal digits, the first part 1..223
// and the others at most 255. Leading zeros are accepted.
bool TestIP(const QString& text);

// Every password up to this many bytes in the code page enciphers to at most
// the record's 255 characters; a longer one could be cut and then would not
// decipher to what was typed.
inline constexpr int MaxStoredPasswordBytes = 42;
bool passwordFitsRecord(const QString& password);

// True when the stored form deciphers to exactly this password: every
// character exists in the code page, and no control character of the
// cipher's noise set stands before the last one (deciphering drops those).
// Typing cannot give such characters; pasting can.
bool passwordSurvivesStorage(const QString& password);

} // namespace zelmora
