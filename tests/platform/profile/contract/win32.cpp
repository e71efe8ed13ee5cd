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
        {"ProfileContract.WriteKeepsEveryOtherByteOfTheFile",
         "Wine 8.0 rewrites the whole file in its own layout: blanks around '=' and blank lines "
         "dropped, LF made CRLF, a line without '=' taken as an entry, new keys after it"},
        {"ProfileContract.ByteOrderMarkIsSkippedAndTheBytesReadAsTheyAre",
         "Wine 8.0 reads a file with a UTF-8 byte-order mark as Unicode and gives its texts in "
         "the ANSI code page"},
    };
    static const TDeviations None;
    return UnderWine() ? Wine : None;
}

std::string Prepare() {
    return "";
}

void Advance() {}

} // namespace contract
