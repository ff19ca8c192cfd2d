#pragma once
// Writes a whole buffer to a descriptor, going on after short writes and
// interrupted calls. Shared by the file layer, the set-up step and the ICMP
// helper, which all write through descriptors rather than streams.

#include <QtGlobal>

namespace zelmora {

// False when the descriptor refuses (errno tells why) or stops taking bytes.
bool writeAll(int fd, const char* data, qsizetype size);

} // namespace zelmora
