#pragma once
// The agent's password, kept only as a salted hash from the system's
// password-hashing library (yescrypt, as for login passwords), never as the
// password itself.

#include <QByteArray>

namespace zelmora::agentd {

// A new hash of password with a fresh random salt. Empty when the library
// cannot make one (it has no random source).
QByteArray hashPassword(const QByteArray& password);

// True when password gives hash. Compared in constant time; a hash the
// library does not know never matches.
bool verifyPassword(const QByteArray& password, const QByteArray& hash);

} // namespace zelmora::agentd
