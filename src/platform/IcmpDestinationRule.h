#pragma once
// Which destinations the helper refuses to echo to. Its raw socket may send
// where a ping socket of the same user may not: to a multicast group (every
// host on the link answers), to 0.0.0.0 and the rest of 0.0.0.0/8 (which
// Linux delivers to the machine itself), and to loopback, where the helper
// would only spend its user's budget on this machine. The kernel already
// refuses broadcast to a socket without SO_BROADCAST, with EACCES; these are
// refused the same way, so the console shows one text for all of them.

#include <cstdint>

namespace zelmora::icmphelper {

// destination in host byte order.
bool refusesDestination(std::uint32_t destination);

} // namespace zelmora::icmphelper
