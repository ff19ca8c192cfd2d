#pragma once
// The entry points of the password cipher (module Creep2). Every password that
// goes into a file passes through EncipherText; DecipherText gives it back.
// Texts are byte strings in the console's code page (base/AnsiCodec.h).

#include <QByteArray>

namespace zelmora {

// The gate key every caller passes; a different key makes both calls return
// their input unchanged.
QByteArray CipherGateKey();

QByteArray EncipherText(const QByteArray& text, const QByteArray& key);
QByteArray DecipherText(const QByteArray& text, const QByteArray& key);

} // namespace zelmora
