// What a message box of this process showed, read on the Win32 side of the tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test {

struct TBox {
    std::string Title;
    std::string Text;
    std::vector<std::string> Buttons; // the visible ones
    bool ErrorIcon = false;
};

// Runs Action on this thread; every box of this process that shows meanwhile is read by
// another thread (a box runs its own loop) and closed with OK, within ten seconds in all.
std::vector<TBox> BoxesShownBy(const std::function<void()>& Action);

// The first of them, if any.
std::optional<TBox> BoxShownBy(const std::function<void()>& Action);

} // namespace test
