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

} // namespace zelmora
