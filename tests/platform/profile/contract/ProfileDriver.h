// What the profile contract asks of an implementation's driver besides Contract.h.
#pragma once

#include <string>

namespace contract {

// The full name of a file that does not exist yet, in a directory of the test's own that the
// implementation may write; a new one for every call.
std::string ScratchFile();
// Puts Bytes into a file as they are: the case's own INI text.
void WriteFile(const std::string& Path, const std::string& Bytes);

} // namespace contract
