/*
 * Converts texts between UTF-8 and UTF-16 in two passes: the first call, given no buffer, returns
 * the length needed, and the second fills a string of exactly that size.
 */
#include "platform/forms/win32/WideText.h"

#include <windows.h>

namespace win {

std::wstring Widen(const std::string& Text) {
    // Handled apart, since the system call fails on a length of zero.
    if (Text.empty())
        return {};
    const int Length =
        ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
    std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Wide.data(),
                          Length);
    return Wide;
}

std::string Narrow(const std::wstring& Text) {
    if (Text.empty())
        return {};
    const int Length = ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()),
                                             nullptr, 0, nullptr, nullptr);
    // The source length was given, so no terminating null is counted.
    std::string Narrowed(static_cast<std::size_t>(Length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Narrowed.data(),
                          Length, nullptr, nullptr);
    return Narrowed;
}

} // namespace win
