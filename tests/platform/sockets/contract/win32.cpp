// wsock32 under the sockets contract, in a network namespace that sockets/win32/in_netns.sh
// makes for it, with the prefix's wineserver inside; run any other way it skips, so that no
// datagram leaves the machine.
#include "tests/platform/contract/Contract.h"
#include "tests/platform/sockets/contract/SocketsDriver.h"

#include <cstdlib>

namespace contract {

// What the system's wsock32, as Wine 8.0 has it, does otherwise than the table asks; the
// implementation forwards to it and mends only a bind to an address that no interface has,
// which Wine takes as INADDR_ANY on every interface.
const TDeviations& KnownDeviations() {
    static const TDeviations Known{
        {"SocketsContract.StartupTakesVersionsFromOneOne",
         "Wine 8.0 starts version 1.0 and with a null WSADATA, and cleans up without a start"},
        {"SocketsContract.SocketRefusesWhatIsNotUdp",
         "Wine 8.0 makes sockets of other families and types, or refuses them with other numbers"},
        {"SocketsContract.BindRules",
         "Wine 8.0 refuses an address of another family with WSAEFAULT, not WSAEAFNOSUPPORT"},
        {"SocketsContract.OptionRules",
         "Wine 8.0 takes a time-to-live out of range, and refuses short options with WSAEINVAL"},
        {"SocketsContract.MembershipRules",
         "Wine 8.0 joins on an unbound socket, and refuses with WSAEINVAL where the table "
         "asks for WSAEFAULT or WSAEADDRNOTAVAIL"},
        {"SocketsContract.SendRules",
         "Wine 8.0 takes unknown send flags, and refuses a null address with WSAEINVAL"},
        {"SocketsContract.DatagramToAnAddressArrivesWithItsSource",
         "Wine 8.0 answers a short source buffer with WSAEWOULDBLOCK, not WSAEFAULT"},
        {"SocketsContract.AsyncSelectTellsReadinessToReadOnly",
         "Wine 8.0 takes events other than FD_READ in WSAAsyncSelect"},
        {"SocketsContract.RecvTruncatesAndPeeks", "Wine 8.0 takes unknown receive flags"},
        {"SocketsContract.ClosedHandlesAreNoSockets",
         "Wine 8.0 refuses options on a closed handle with WSAEINVAL, not WSAENOTSOCK"},
    };
    return Known;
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
