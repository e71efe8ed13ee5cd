// gomonets: the program's entry.
#include "app/EndSignals.h"
#include "app/NoDisplay.h"
#include "app/RunProgram.h"
#include "app/Unit1.h"
#include "platform/forms/forms.h"

#include <QApplication>

int main(int argc, char** argv) {
    ExitQuietlyWithoutDisplay();
    QApplication App(argc, argv);
    DisplayOpened();
    // App must outlive this call, whose result is the exit code; the lambda is handed over, not
    // called here.
    return RunProgram(win::Application, Form1, [] { CloseMainFormOnEndSignals(); });
}
