// The system's own window timers under the timers contract, on the system's message loop.
#include "tests/platform/contract/Contract.h"

namespace contract {

const TDeviations& KnownDeviations() {
    static const TDeviations None;
    return None;
}

std::string Prepare() {
    return "";
}

void Advance() {}

} // namespace contract
