#pragma once
// Small text helpers shared by the ping and trace tools.

#include <QString>

namespace zelmora {

// The host part of what the user typed: a leading "http://" (any letter case)
// is dropped; nothing else is trimmed.
QString toolHostText(const QString& typed);

} // namespace zelmora

namespace zelmora {

// The ping count as typed: digits only reach here; empty counts as 1 and the
// value is brought into 1..12.
int pingCountFromText(const QString& text);

} // namespace zelmora
