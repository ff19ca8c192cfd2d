#pragma once
// The new password for --set-password: asked twice on the terminal without
// echo, or read as two lines from standard input when that is no terminal.

#include <QByteArray>
#include <QString>

#include <optional>

namespace zelmora::agentd {

// The password (empty: none is to be asked), or nothing with error set when
// the two differ or could not be read. in/out are descriptors (0 and 2 for
// the program).
std::optional<QByteArray> readNewPassword(int in, int out, QString& error);

} // namespace zelmora::agentd
