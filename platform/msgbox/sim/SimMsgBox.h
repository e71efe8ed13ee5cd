// Test control of the simulated message box: what happens while a box is "shown".
//
// MessageBoxA records "MessageBoxA(null, \"Server error: -1\", null, 0x10000)" in sim::Log() (an
// owner prints as its number in hex, a caption in quotes), calls the hook, and returns the result
// scripted for "MessageBoxA" (default IDOK).
#pragma once

#include <functional>

namespace sim {

// Runs inside every MessageBoxA, as the user would act while the box is open (a real box runs
// the message loop meanwhile). An empty hook removes it.
void SetMessageBoxHook(std::function<void(const char* Text)> Hook);

} // namespace sim
