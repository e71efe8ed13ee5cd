// kernel32's profile functions under the profile contract.
#include "tests/platform/contract/Contract.h"

#include <windows.h>

namespace contract {
namespace {

bool UnderWine() {
    return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

} // namespace

// kernel32's profile functions as Wine 8.0 has them, which the implementation forwards to.
const TDeviations& KnownDeviations() {
    static const TDeviations Wine{
        {"ProfileContract.AbsentFileOrKeyGivesTheDefault",
         "Wine 8.0 leaves the last error at 0 for a key absent from a file that exists"},
    };
    static const TDeviations None;
    return UnderWine() ? Wine : None;
}

std::string Prepare() {
    return "";
}

void Advance() {}

} // namespace contract
