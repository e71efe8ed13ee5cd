// The INI text rules of the profile functions, as pure functions over the bytes of a file: where
// a key's value stands, the lists of names, and the text with a value written or entries deleted.
// No file is touched here; platform/profile/posix/profile.cpp reads and replaces the file.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ini {

std::string_view TrimRight(std::string_view S);
// Without the blanks (space, tab, CR, VT, FF) at either end.
std::string_view Trim(std::string_view S);

// The value of Key in the first section named App, trimmed, quotes kept; nullopt when there is
// none. Names are matched without regard to ASCII case.
std::optional<std::string_view> FindValue(std::string_view Text, std::string_view App,
                                          std::string_view Key);
// What a read of Key gives: its value without enclosing quotes, else Default without its
// trailing blanks; Found tells which.
std::string_view ReadValue(std::string_view Text, std::string_view App, std::string_view Key,
                           std::string_view Default, bool& Found);
// The value without one enclosing pair of matching quotation marks (" or ').
std::string_view Unquoted(std::string_view Value);
// The section names (App nullopt) or the keys of the first section named App, each followed by a
// NUL; cut off once Limit bytes are reached.
std::string ListNames(std::string_view Text, std::optional<std::string_view> App,
                      std::size_t Limit);

// Copies S up to its first NUL into Out (Size >= 1 bytes) with a terminator, cut to Size - 1
// bytes before a UTF-8 sequence that would not fit whole; the bytes copied.
win::DWORD CopyText(std::string_view S, char* Out, win::DWORD Size);
// Copies a list of names with its final NUL; cut short, it ends in two NULs and gives Size - 2.
win::DWORD CopyList(std::string_view List, char* Out, win::DWORD Size);

// Whether a section name, a key and a value can be written without breaking the layout.
bool IsSectionName(std::string_view App);
bool IsKey(std::string_view Key);
bool IsValue(std::string_view Value);

// The text with Key in the first section named App set to Value: in place, the key spelt as
// before; else after the section's last entry; else in a new section at the end. New lines end in
// CRLF; every other byte stays.
std::string WithValue(std::string_view Text, std::string_view App, std::string_view Key,
                      std::string_view Value);
// The text without every section named App (Key nullopt) or without the entries of Key in them;
// nullopt when there is nothing to delete.
std::optional<std::string> WithoutEntries(std::string_view Text, std::string_view App,
                                          const std::optional<std::string_view>& Key);

} // namespace ini
