// The simulated sockets under the sockets contract: one host in memory, delivering at once.
#include "platform/sim/CallLog.h"
#include "platform/sockets/sim/SimWinsock.h"
#include "tests/platform/contract/Contract.h"
#include "tests/platform/sockets/contract/SocketsDriver.h"

namespace contract {

const TDeviations& KnownDeviations() {
    static const TDeviations Known{
        {"SocketsContract.BindRefusesAnAddressOfAnotherHost",
         "the simulated host owns every unicast address, so that a component test may give any "
         "address as the station's own"},
    };
    return Known;
}

std::string Prepare() {
    sim::ResetSockets();
    sim::Log().Clear();
    return "";
}

void Advance() {}

std::string LocalAddress() {
    return "192.0.2.10";
}

} // namespace contract
