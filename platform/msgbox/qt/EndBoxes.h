// EndMessageBoxes: the boxes answered for a user who has gone, at the end of a desktop session.
#pragma once

namespace win {

// Every open box returns IDOK at once, and every later MessageBoxA writes its text to standard
// error and returns IDOK without showing a box: the program's own end must not wait for an
// answer that nobody will give.
void EndMessageBoxes();

} // namespace win
