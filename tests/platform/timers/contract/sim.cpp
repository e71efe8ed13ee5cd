// The simulated timers under the timers contract: the simulated clock is kept up with the real
// one as the loop runs, so that the cases' waits mean the same time.
#include "platform/timers/sim/SimTimers.h"
#include "tests/platform/contract/Contract.h"

namespace contract {
namespace {

std::chrono::steady_clock::time_point Followed;

} // namespace

const TDeviations& KnownDeviations() {
    static const TDeviations Sim{
        {"TimersContract.AThreadBusyForSeveralPeriodsGetsOneMessage",
         "simulated time passes on an idle loop only, so each period missed fires; a test that "
         "means a busy thread moves the clock on once, after its work"},
    };
    return Sim;
}

std::string Prepare() {
    sim::ResetTimers();
    Followed = std::chrono::steady_clock::now();
    return "";
}

void Advance() {
    const auto Now = std::chrono::steady_clock::now();
    const auto Passed = std::chrono::duration_cast<std::chrono::milliseconds>(Now - Followed);
    Followed += Passed;
    sim::AdvanceTime(Passed);
}

} // namespace contract
