// Windows' volume mixer names a program's sound after the program, so a handle's name is not
// shown anywhere and is dropped.
#include "platform/wave/StreamName.h"

namespace wave {

void SetStreamName(win::HWAVEOUT, const char*) {}

} // namespace wave
