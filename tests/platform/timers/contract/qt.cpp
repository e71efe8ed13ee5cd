// The window timers over Qt's event loop, under the timers contract.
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
