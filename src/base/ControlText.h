#pragma once
// Text an agent chose (its computer name, its clock reply) reaches the
// batch log as it came. On a terminal, or in a log file later read with cat
// or less, its control characters act: an escape sequence sets the window
// title, clears the screen or colours what follows, a CR or backspaces
// overwrite a line with another, BEL rings. So the text log shows every
// control character as an escape instead: C0 (U+0000 to U+001F) and DEL as
// \xHH ("\x1B", "\x0D", "\x07", "\x00"), C1 (U+0080 to U+009F) as \u00HH,
// and a backslash itself as "\\", so the form reads back unambiguously.
// Every other character, Cyrillic included, is kept.

#include <QString>

namespace zelmora {

QString visibleControls(const QString& text);

} // namespace zelmora
