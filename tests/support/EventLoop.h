// Running the event loop from a test until posted messages have been handled.
#pragma once

#include <chrono>
#include <functional>

namespace test {

// Handles every event queued so far, including those posted while handling.
void ProcessPostedMessages();

// Runs the event loop until Done answers true or Timeout passes; the answer of Done.
bool RunUntil(const std::function<bool()>& Done,
              std::chrono::milliseconds Timeout = std::chrono::milliseconds(5000));

} // namespace test
