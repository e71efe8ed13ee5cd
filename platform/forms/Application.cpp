// The application object's toolkit-free half, and the object itself.
#include "platform/forms/forms.h"

#include <algorithm>

namespace win {
namespace {

TApplication TheApplication;

} // namespace

TApplication* const Application = &TheApplication;

void TApplicationBase::Initialize() {
    InitializeToolkit();
    SetMessageExceptionHandler([this](const std::exception& E) { ShowException(E); });
}

void TApplicationBase::Finalize() {
    DestroyForms();
    SetMessageExceptionHandler(nullptr);
    FinalizeToolkit();
    OnMinimize = nullptr;
    OnRestore = nullptr;
}

void TApplicationBase::AddForm(TForm* Form) {
    FForms.push_back(Form);
    if (FMainForm == nullptr)
        FMainForm = Form;
}

void TApplicationBase::RemoveForm(TForm* Form) {
    FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
    if (FMainForm == Form)
        FMainForm = nullptr;
}

void TApplicationBase::DestroyForms() {
    while (!FForms.empty())
        delete FForms.back(); // the form's destructor takes it off the list
    FMinimized = false;
}

void TApplicationBase::Minimize() {
    if (FMinimized)
        return;
    FMinimized = true;
    if (FMainFormMinimized == TMainFormMinimized::BeforeOnMinimize)
        MinimizeMainForm();
    if (OnMinimize)
        OnMinimize();
    if (FMainFormMinimized == TMainFormMinimized::AfterOnMinimize)
        MinimizeMainForm();
}

void TApplicationBase::Restore() {
    if (!FMinimized)
        return;
    FMinimized = false;
    RestoreMainForm();
    if (OnRestore)
        OnRestore();
}

void TApplicationBase::ShowException(const std::exception& E) {
    std::string Text = E.what();
    if (!Text.empty() && static_cast<unsigned char>(Text.back()) > '.')
        Text += '.';
    if (OnErrorShown)
        OnErrorShown(Text);
    ShowErrorBox(Text);
}

} // namespace win
