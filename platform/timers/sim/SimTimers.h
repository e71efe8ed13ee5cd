// The simulated timers: time passes only when the test says so, and the due timers fire then,
// each at its own moment, on the test's thread.
#pragma once

#include "platform/timers/timers.h"

#include <chrono>

namespace sim {

// Lets Time pass on an idle message loop: every timer due on the way fires in the order of its
// moments (a period that fits several times fires several times), with GetTickCount64 at that
// moment; then the clock stands at the end.
void AdvanceTime(std::chrono::milliseconds Time);
// Forgets every timer; the clock goes on from where it stands.
void ResetTimers();

} // namespace sim
