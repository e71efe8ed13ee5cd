// gomonets: the program's entry.
#include "app/Unit1.h"
#include "platform/forms.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    win::Application->Initialize();
    win::Application->SetTitle("Гомонец");
    win::Application->CreateForm(Form1);
    win::Application->Run();
    win::Application->Finalize();
    return 0;
}
