// LogLine: one line of the program's log, where a user or a debugger sees it.
#pragma once

#include <string>

// On standard error, prefixed with the program's name; on Windows also to the debugger.
void LogLine(const std::string& Line);
