#pragma once
// The checks the computer dialog applies to what the administrator typed, and
// the record its Apply stores. One function judges a computer for every way
// one enters the list (the dialog, an import), so both accept and refuse the
// same computers for the same reasons.

#include "records/ComputerRecord.h"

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

// What the dialog's fields take: the address field holds at most 15 digits
// and dots, the port field at most 6 digits; the port the dialog proposes.
inline constexpr int IpFieldLength = 15;
inline constexpr int PortFieldLength = 6;
inline const QString DefaultPortText = QStringLiteral("2046");

// A computer as the dialog's fields hold it.
struct ComputerEntry {
    bool byAddress = true; // the IP radio button; false: by computer name
    QString ip;
    QString name;
    QString port = DefaultPortText;
    QString comment;
    bool passwordOption = false; // "Automatically to enter the password ..."
    QString password;
    QString confirmation;
};

// Why an entry cannot be stored, in the order the dialog checks.
enum class EntryProblem {
    None,
    BadIp,              // not an address TestIP accepts, or beyond the field's 15 digits and dots
    NoName,             // by name, and the name is empty
    BadPort,            // not digits only, or longer than the field's 6
    PasswordMismatch,   // the two password fields differ
    PasswordTooLong,    // longer than a record can hold enciphered
    PasswordUnstorable, // holds characters its stored form would lose
};

// The dialog's rules, all of them: the first problem found, or None.
EntryProblem checkComputerEntry(const ComputerEntry& entry);
// The problem's text in the current language (empty for None).
QString entryProblemText(EntryProblem problem);

// The record the dialog's Apply stores for an entry that passed the check:
// the address or the name (the other empty), the port, the comment, and the
// password enciphered when the option is on.
ComputerRecord entryRecord(const ComputerEntry& entry);

} // namespace zelmora
