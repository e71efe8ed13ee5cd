// gomonets.exe: the program's entry on Windows.
#include "app/win32/Unit1.h"
#include "platform/forms/win32/forms.h"

#include <windows.h>

#include <exception>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int Result = 0;
    try {
        win::Application->Initialize();
        win::Application->SetTitle("Гомонец");
        win::Application->CreateForm(Form1);
        win::Application->Run();
    } catch (const std::exception& E) {
        // Only a failure to set the window up gets here; the loop's handlers show their own.
        win::Application->ShowException(E);
        Result = 1;
    }
    win::Application->Finalize();
    return Result;
}
