// A sound backend (ALSA, or the sound server's own API) under the wave contract, its
// device a private PulseAudio server with null sinks; skipped where such a server cannot run.
#include "tests/platform/contract/Contract.h"
#include "tests/support/PulseServer.h"

#include <memory>

namespace contract {

const TDeviations& KnownDeviations() {
    static const TDeviations None;
    return None;
}

std::string Prepare() {
    // One server for the whole program: alsa-lib reads its configuration once.
    static const std::string Why = [] {
        if (auto Missing = test::PulseServer::Unavailable(); !Missing.empty())
            return Missing;
        static test::PulseServer Server;
        if (!Server.Start())
            return "no PulseAudio server: " + Server.Error();
        Server.Export();
        return std::string();
    }();
    return Why;
}

void Advance() {}

} // namespace contract
