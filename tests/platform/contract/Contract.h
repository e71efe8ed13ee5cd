// The contract tests: one table of cases per platform service, compiled once for each of its
// implementations, so that the simulated layer that the component tests stand on behaves as the
// real one does.
//
// A case table uses only the service's own calls, gtest and what is declared here; each
// implementation brings a driver that defines these functions for it. A case that an
// implementation cannot pass by its nature is listed in the driver's KnownDeviations, with the
// reason, and is skipped there with that reason shown.
//
// A new implementation joins a service's contract with a driver in
// tests/platform/<service>/contract/ (defining the functions below, and those of the service's
// <Service>Driver.h if it has one) and one line in the CMakeLists.txt there:
//     gomonets_add_contract_test(wave pulse LIBS platform_wave_pulse platform_messages_qt ...)
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace contract {

// Case name ("Suite.Case", or "Suite.Case/Row" for one row of a table) to the reason why this
// implementation deliberately differs there.
using TDeviations = std::map<std::string, std::string>;

// --- Defined by each implementation's driver ---

const TDeviations& KnownDeviations();
// Empty when the implementation can run here; else why not (no root, no sound server). Called
// before every case, which starts with the implementation in its initial state.
std::string Prepare();
// What the device or the network does while a case waits: a simulation completes what it holds,
// a real device needs nothing.
void Advance();

// --- Given by the harness ---

// The reason this case is a known deviation of the implementation under test, or empty.
std::string Deviation();

// Runs the message loop (and Advance) until Done answers true or Timeout passes; Done's answer.
bool RunUntil(const std::function<bool()>& Done,
              std::chrono::milliseconds Timeout = std::chrono::milliseconds(5000));
// Runs the message loop for a while, for cases in which something must not happen.
void RunFor(std::chrono::milliseconds Time);

} // namespace contract

// The first line of every case: skips it where it cannot run or is a known deviation.
#define CONTRACT_CASE()                                                                            \
    do {                                                                                           \
        if (const std::string Why_ = contract::Prepare(); !Why_.empty())                           \
            GTEST_SKIP() << Why_;                                                                  \
        if (const std::string Why_ = contract::Deviation(); !Why_.empty())                         \
            GTEST_SKIP() << "known deviation: " << Why_;                                           \
    } while (false)
