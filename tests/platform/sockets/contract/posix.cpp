// The BSD-socket implementation under the sockets contract, in a network namespace that
// in_netns.sh makes for it; run any other way it skips, so that no datagram leaves the machine.
#include "tests/platform/contract/Contract.h"
#include "tests/platform/sockets/contract/SocketsDriver.h"

#include <cstdlib>

namespace contract {

const TDeviations& KnownDeviations() {
    static const TDeviations None;
    return None;
}

std::string Prepare() {
    return LocalAddress().empty() ? "run by in_netns.sh, in a network namespace of its own" : "";
}

void Advance() {}

std::string LocalAddress() {
    const char* A = std::getenv("GOMONETS_CONTRACT_ADDR");
    return A == nullptr ? "" : A;
}

} // namespace contract
