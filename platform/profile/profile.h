// The profile-string functions: texts under keys in the sections of an INI file.
#pragma once

#include "platform/wintypes.h"

namespace win {

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;

// The outcome of the last profile call on this thread: ERROR_SUCCESS, or why
// it failed or fell back to its default.
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

// The directory in which a file name without a "/" is looked for: the
// user's configuration directory, $XDG_CONFIG_HOME, or ~/.config when that
// is unset, empty or not absolute. Returns the length of the path when it
// fits in uSize with its terminator, else the size that would be needed;
// 0 when there is no home directory. The directory is made, mode 0700, by
// the first write into it.
UINT GetWindowsDirectoryA(char* lpBuffer, UINT uSize);

using HMODULE = struct HINSTANCE__*;

// The path of the program's file, for a null hModule (on Linux the target of /proc/self/exe,
// also after the file was replaced or removed; any other module: 0 and
// ERROR_INVALID_PARAMETER). Returns its length without the terminator; a path that does not
// fit is cut to nSize - 1 bytes and terminated, and nSize returned with
// ERROR_INSUFFICIENT_BUFFER. The settings file's name is made from it.
DWORD GetModuleFileNameA(HMODULE hModule, char* lpFilename, DWORD nSize);

// The largest file that the profile functions read or rewrite; a larger
// one reads as if it held nothing, and writes to it fail and leave it be.
constexpr DWORD PROFILE_MAX_FILE_SIZE = 16u << 20;

// The layout read: "[section]" lines, and "key=value" lines under them.
// Section names and keys are matched without regard to case (ASCII); key
// and value are trimmed of blanks around "="; the first section of a name,
// and the first entry of a key in it, count. A line without "=", or whose
// first character other than a blank is ";", is no entry. Bytes are taken
// as they are: UTF-8 on Linux, a leading UTF-8 byte-order mark skipped; a
// NUL byte ends the value that holds it.
//
// Copies the value of lpKeyName, with one enclosing pair of matching
// quotation marks (" or ') removed, or else lpDefault (null: "") without
// its trailing blanks. Returns the number of bytes copied without the
// terminator: at most nSize - 1, cut before a UTF-8 sequence that would not
// fit whole. A null lpAppName lists the file's section names, a null
// lpKeyName the keys of that section: each name followed by a NUL and the
// list by a second one; cut short, the list returns nSize - 2. A name
// without a "/" is that of a file in GetWindowsDirectoryA. Whenever the
// default is used, GetLastError tells why (ERROR_FILE_NOT_FOUND for an
// absent file or key). A file that is no regular file is never read.
DWORD GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpDefault,
                               char* lpReturnedString, DWORD nSize, const char* lpFileName);

// Sets lpKeyName in section lpAppName to lpString. An existing entry gets
// the value where it stands, its key spelt as before; a new entry goes after
// the last entry of the first section of the name, a new section at the end
// of the file; new lines end in CRLF. Every other byte of the file stays as
// it was. A null lpString deletes the key's entries from the sections of
// that name, a null lpKeyName those sections. Names and value may hold no
// line break, nor a section name "]", nor a key "=" or a leading "[" or ";"
// (ERROR_INVALID_PARAMETER). The whole file is written anew beside the old
// one, flushed and renamed over it (through a symbolic link to its target,
// keeping the old file's mode), so the old file stays whole whenever a write
// fails; then FALSE and GetLastError. All three of lpAppName, lpKeyName and
// lpString null asks to flush a cache: there is none, and as on Windows the
// result is FALSE, with GetLastError ERROR_SUCCESS.
BOOL WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpString,
                                const char* lpFileName);

} // namespace win
