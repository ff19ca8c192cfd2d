#pragma once
// The single-byte code page of every text in the console's files and on the
// agent wire. Windows-1251 by default (Latin and Cyrillic, what a Russian
// Windows agent speaks); setCodePage() may name another single-byte code page.
// Lengths, cuts to capacity and comparisons are made on the encoded bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace zelmora::ansi {

// Encodes text; a character the code page cannot hold becomes '?'.
QByteArray encode(const QString& text);
// The first bytes of encode(text), at most capacity of them, written at out;
// gives how many. Makes no buffer of its own for a single-byte code page.
qsizetype encodeInto(const QString& text, char* out, qsizetype capacity);
// Decodes bytes; never fails (every byte maps to some character).
QString decode(QByteArrayView bytes);

// Name of the code page in use ("windows-1251" unless changed).
QString codePage();
// Switches the code page; returns false (and keeps the old one) when the name
// is unknown to the converter. Call before any worker thread starts.
bool setCodePage(const QString& name);

} // namespace zelmora::ansi
