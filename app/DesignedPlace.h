// Where the main window first opens, the frame's top-left corner in screen pixels, until the
// settings place it; both windows open there.
#pragma once

inline constexpr int DesignedLeft = 192;
inline constexpr int DesignedTop = 109;
