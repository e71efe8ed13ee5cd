// gomonets.exe: the program's entry on Windows.
#include "app/RunProgram.h"
#include "app/win32/Unit1.h"
#include "platform/forms/win32/forms.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return RunProgram(win::Application, Form1, [] {});
}
