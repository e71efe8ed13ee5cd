#include "app/LogLine.h"

#include <windows.h>

#include <cstdio>

void LogLine(const std::string& Line) {
    const std::string Text = "gomonets: " + Line + "\n";
    // A program started from the menu has no console: a debugger, or DebugView, shows this.
    ::OutputDebugStringA(Text.c_str());
    std::fputs(Text.c_str(), stderr);
    // The C library buffers a standard error that is a file: a log read while the program runs,
    // or left by one that crashed, must hold every line already told.
    std::fflush(stderr);
}
