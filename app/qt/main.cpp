// gomonets: the program's entry.
#include "app/RunProgram.h"
#include "app/qt/EndSignals.h"
#include "app/qt/NoDisplay.h"
#include "app/qt/Unit1.h"
#include "platform/forms/forms.h"

#include <QApplication>

int main(int argc, char** argv) {
    ExitQuietlyWithoutDisplay();
    QApplication App(argc, argv);
    DisplayOpened();
    return RunProgram(win::Application, Form1, [] { CloseMainFormOnEndSignals(); });
}
