// gomonets: the program's entry.
#include "app/EndSignals.h"
#include "app/NoDisplay.h"
#include "app/Unit1.h"
#include "platform/forms/forms.h"

#include <QApplication>

#include <exception>

int main(int argc, char** argv) {
    ExitQuietlyWithoutDisplay();
    QApplication App(argc, argv);
    DisplayOpened();
    int Result = 0;
    try {
        win::Application->Initialize();
        CloseMainFormOnEndSignals();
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
