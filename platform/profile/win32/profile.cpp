// The profile-string functions are kernel32's own: a file name without a path lies in the
// Windows directory, and the system decides how the file is read, written and cached.
#include "platform/profile/profile.h"

#include <windows.h>

namespace win {

DWORD GetLastError() {
    return ::GetLastError();
}

void SetLastError(DWORD dwErrCode) {
    ::SetLastError(dwErrCode);
}

UINT GetWindowsDirectoryA(char* lpBuffer, UINT uSize) {
    return ::GetWindowsDirectoryA(lpBuffer, uSize);
}

DWORD GetModuleFileNameA(HMODULE hModule, char* lpFilename, DWORD nSize) {
    return ::GetModuleFileNameA(reinterpret_cast<::HMODULE>(hModule), lpFilename, nSize);
}

DWORD GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpDefault,
                               char* lpReturnedString, DWORD nSize, const char* lpFileName) {
    return ::GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize,
                                      lpFileName);
}

BOOL WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpString,
                                const char* lpFileName) {
    return ::WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, lpFileName);
}

} // namespace win
