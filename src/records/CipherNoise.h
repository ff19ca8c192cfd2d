#pragma once
// The outer layer of the password cipher: noise characters scattered through
// the text before encryption and removed after it, and the two gated entry
// points of records/StringCipher.h (EncipherText, DecipherText).
//
// Enciphering: AddNoise, then EncryptToHex with CipherPassPhrase and RC4.
// Deciphering: DecryptFromHex, then RemoveNoise. The values below must be the
// same for every writer and reader of the console's files (docs/file-formats.md).

#include "records/StringCipher.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

namespace zelmora {

// The built-in pass phrase: 64 printable ASCII characters.
QByteArray BuiltInCipherPassPhrase();
// The pass phrase in use: the setting "CipherPassPhrase" when it is present
// and not empty, otherwise the built-in one. Read once, on first use.
QByteArray CipherPassPhrase();
// Forgets the value read, so the next use reads the setting again (after a
// test or an installer changed it).
void reloadCipherPassPhrase();
// Where the setting comes from: the settings store installs itself here at
// start-up (the cipher lives below the platform layer and cannot reach it).
// The source answers the setting's text, or nothing when it is absent.
using CipherPassPhraseSource = std::function<std::optional<QString>()>;
void setCipherPassPhraseSource(CipherPassPhraseSource source);

// The 30 noise characters as a 256-bit membership map: every ASCII control
// character (0x00-0x1F, 0x7F) except NUL, LF and CR.
using NoiseCharMap = std::array<std::uint64_t, 4>;
const NoiseCharMap& NoiseCharSet();
bool isNoiseChar(unsigned char c);

// Inserts L + random(L) noise characters at random places before the last
// character of a text of L bytes; the empty text stays empty.
QByteArray AddNoise(const QByteArray& text);
// Deletes every noise character before the last one; the last character is
// never examined.
QByteArray RemoveNoise(const QByteArray& text);

} // namespace zelmora
