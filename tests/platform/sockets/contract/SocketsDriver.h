// What the sockets contract asks of an implementation's driver besides Contract.h.
#pragma once

#include <string>

namespace contract {

// An IPv4 address of one of this host's interfaces, other than loopback: "10.77.0.1".
std::string LocalAddress();

} // namespace contract
