// The profile functions over files of our own, under the profile contract.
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
