// The program's icon, as Explorer shows it: the first icon group among its resources.
#pragma once

#include <windows.h>

namespace win {

// At the given size, or the system's application icon where the program has none; the caller
// owns it (DestroyIcon).
HICON ProgramIcon(int Width, int Height);

} // namespace win
