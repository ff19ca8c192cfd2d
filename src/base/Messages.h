#pragma once
// The user messages in both languages and the program-wide current table.
// The texts of both languages are constants; MessageTable switches which set is
// current in one atomic step, so the batch runner may read a message from its
// thread while the UI thread switches the language.

#include <QString>

#include <array>

namespace zelmora {

enum class Msg : int {
    DataFileMissing,
    Reinstall,
    NoRecords,
    NotSelected,
    BadIp,
    NoName,
    PasswordMismatch,
    ConfirmDelete,
    ComputerUnavailable,
    ServerUnavailable,
    WrongPassword,
    ListEmpty,
    NoneSelected,
    FileExists,
    MacroLimit,
    ConnectionClosed,
};
inline constexpr int MsgCount = 16;

struct MessagePair {
    Msg id;
    const char* name; // MsgDataFileMissing, ...
    const char* english;
    const char* russian; // UTF-8 source text
};

// The constant pairs, in table order.
const std::array<MessagePair, MsgCount>& messagePairs();

// Which texts MessageTable currently serves.
enum class MessageLanguage : int { None = -1, English = 0, Russian = 1 };

class MessageTable {
public:
    // Fills the table with one language's texts (or empties it with None).
    static void fill(MessageLanguage language);
    static MessageLanguage language();
    // The current text of a message; empty before the language is first applied.
    static QString text(Msg id);
};

// Every other text the console shows the user beyond the message table and
// the caption tables, in one place: English and Russian side by side, the
// current language is the message table's. "%1", "%2" are filled in by the
// caller. A text that is the same in both languages is written twice.
enum class ExtraMsg : int {
    NotRegular, // %1 path, %2 one of the Kind texts
    KindFolder,
    KindPipe,
    KindDevice,
    KindSocket,
    KindOther,
    KindLink,       // a symbolic link below the data folder
    KindHardLinked, // a file that has other names
    LinkRefused,    // %1 path
    TooLarge,       // %1 path, %2 the limit in bytes
    ListFull,       // %1 the most records a list may hold
    FolderBusy,     // %1 folder, %2 seconds waited
    ListChanged,    // the window's row is no longer the record in the file
    // The batch windows.
    MacroNameRefused, // the typed macro name is no plain file name
    RunInProgress,    // a batch run still holds the agent connection
    ErrorOpenFile,    // a selection or macro file cannot be opened (same in both)
    NoFailedRows,     // none of the last run's failed computers is in the list
    // The batch log window's progress and result.
    ProgressOf,        // %1 computers done of %2
    RunStopping,       // after Stop, until the computers under way are closed
    SummaryOk,         // %1 computers without an error
    SummaryFailed,     // %1 with one
    SummaryNotStarted, // %1 a Stop left out
    // The computer dialog.
    PasswordTooLong,    // longer than a record can hold enciphered
    PasswordUnstorable, // holds characters its stored form would lose
    // The audit journal.
    AuditNotWritten, // %1 why, %2 entries kept for the next chance
    AuditNoAnswer,   // an action's outcome when the user ended the wait for the reply
    // What to do after a failure of the settings or the data folder.
    NotSetUp,  // no settings: run the set-up step
    JoinGroup, // %1 the data folder, %2 the user's login name
    NotSaved,  // after a failed write of the computer list
    // Help that cannot be opened.
    HelpFileMissing,   // %1 the help file
    HelpViewerMissing, // %1 the packages that are missing
    HelpNotOpened,     // %1 the help file
    // Enrolling computers in bulk: the dialog's port rule, reading a CSV file,
    // the import's verdicts and summary.
    BadPort,             // %1 the most digits
    CsvNotUtf8,          // the line is no UTF-8 text
    CsvUnclosedQuote,    // a quoted field runs to the end of the file
    CsvStrayQuote,       // a quote inside an unquoted field, or text after a closing one
    CsvTooManyFields,    // %1 the columns there are
    CsvAddressAndName,   // a row gives both
    ImportDuplicateList, // %1 the row of the list
    ImportDuplicateLine, // %1 the earlier line of the file
    ImportVerdictAdd,
    ImportVerdictSkip,
    ImportVerdictUpdate,
    ImportVerdictError,
    ImportSummary, // %1 added, %2 updated, %3 duplicates skipped, %4 rows with errors
    ImportNothing, // the file holds no computers
    ImportBadRows, // %1 rows with errors: nothing imported
    CsvFilter,     // the file dialogs' filter
    // Finding agents on a range of addresses.
    ScanBadRange,  // not a range of IPv4 addresses
    ScanTooLarge,  // %1 the most addresses
    ScanLoopback,  // the range holds loopback addresses
    ScanMulticast, // ... multicast addresses
    ScanNoHost,    // ... addresses no computer has
    ScanSummary,   // %1 greeted, %2 refused, %3 no answer, %4 no greeting
    ScanNotTried,  // %1 addresses a stop left out
    ScanBadPort,   // the port is no number from 1 to 65535
    // TLS with pinned keys.
    TlsKeyMismatch,  // %1 computer, %2 the pinned fingerprint, %3 the one shown
    TlsNoTls,        // %1 computer, %2 why the handshake failed
    TlsPinFileBad,   // %1 why the pin file cannot be used
    TlsTrustAsk,     // %1 computer, %2 the fingerprint shown
    TlsTrustReplace, // %1 computer, %2 the pinned fingerprint, %3 the one shown
    TlsTrusted,      // %1 computer
    TlsNoComputer,   // Trust computer with no computer selected
    // The fleet window.
    WantsNothing, // a wanted state whose selection ticks no device class
};
inline constexpr int ExtraMsgCount = 64;

struct ExtraMessagePair {
    ExtraMsg id;
    const char* english;
    const char* russian; // UTF-8 source text
};

const std::array<ExtraMessagePair, ExtraMsgCount>& extraMessagePairs();
// The text in the message table's current language (English before one is applied).
QString extraMessage(ExtraMsg id);
QString extraMessage(ExtraMsg id, bool russian);

} // namespace zelmora
