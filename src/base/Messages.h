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

// Texts about the files of the data folder that the message table above does
// not hold: refusals of a file that is no plain file of ours, and a list that
// another console changed. English and Russian side by side; the current
// language is the message table's. "%1" stands for the file's path.
enum class FileMsg : int {
    NotRegular, // %1 path, %2 one of the Kind texts
    KindFolder,
    KindPipe,
    KindDevice,
    KindSocket,
    KindOther,
    LinkRefused, // %1 path
    TooLarge,    // %1 path, %2 the limit in bytes
    ListFull,    // %1 the most records a list may hold
    FolderBusy,  // %1 folder, %2 seconds waited
    ListChanged, // the window's row is no longer the record in the file
};
inline constexpr int FileMsgCount = 11;

struct FileMessagePair {
    FileMsg id;
    const char* english;
    const char* russian; // UTF-8 source text
};

const std::array<FileMessagePair, FileMsgCount>& fileMessagePairs();
// The text in the message table's current language (English before one is applied).
QString fileMessage(FileMsg id);
QString fileMessage(FileMsg id, bool russian);

} // namespace zelmora
