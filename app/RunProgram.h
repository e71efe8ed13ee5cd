// RunProgram: the program's run, the same for the Qt window and the Win32 one.
#pragma once

#include <exception>

// Sets Application up, then AfterInitialize, makes the main form into Form and runs the loop
// until it ends. Gives 0, or 1 when the window could not be set up; that error is shown.
template <class TApplication, class TFormClass, class TAfterInitialize>
int RunProgram(TApplication* Application, TFormClass*& Form, TAfterInitialize AfterInitialize) {
    int Result = 0;
    try {
        Application->Initialize();
        AfterInitialize();
        Application->SetTitle("Гомонец");
        Application->CreateForm(Form);
        Application->Run();
    } catch (const std::exception& E) {
        // Only a failure to set the window up gets here; the loop's handlers show their own.
        Application->ShowException(E);
        Result = 1;
    }
    Application->Finalize();
    return Result;
}
