#pragma once
// Wipes a typed or deciphered password from memory once it is no longer
// needed, so it does not linger in freed heap blocks or a core dump.
//
// Qt's strings are implicitly shared: only a buffer this variable holds alone
// is overwritten (writing through a shared one would detach and wipe a fresh
// copy, leaving the original behind; it would also change what other owners
// see). A shared buffer is merely released here; its last owner wipes it.
// QLineEdit keeps its own copies; clear the edit (QLineEdit::clear) as well.

#include <QByteArray>
#include <QString>

namespace zelmora {

// Overwrites the whole buffer with zeros, keeping its size, when the buffer is
// this variable's alone; returns whether it did.
bool secureWipe(QByteArray& bytes) noexcept;
bool secureWipe(QString& text) noexcept;
// secureWipe, then empties the variable.
void secureClear(QByteArray& bytes) noexcept;
void secureClear(QString& text) noexcept;

// Wipes its value when it leaves scope: for a password held in a local.
template <typename T>
class WipeOnExit {
public:
    explicit WipeOnExit(T& value) : m_value(value) {}
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    ~WipeOnExit() { secureClear(m_value); }

private:
    T& m_value;
};

} // namespace zelmora
