// Texts of a settings file written on Windows, which holds the system's ANSI code page: on
// Cyrillic machines the Windows Cyrillic one (code page 1251).
#pragma once

#include <string>
#include <string_view>

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no sequence cut.
bool IsUtf8(std::string_view Bytes);

// As UTF-8, every byte one character; the one byte that the code page leaves unassigned (0x98)
// reads as U+FFFD.
std::string FromWindowsCyrillic(std::string_view Bytes);
