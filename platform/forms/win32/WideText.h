// The program's texts are UTF-8; the system's wide calls take UTF-16, so that Cyrillic shows
// whatever the ANSI code page is.
#pragma once

#include <string>

namespace win {

std::wstring Widen(const std::string& Text);
std::string Narrow(const std::wstring& Text);

} // namespace win
