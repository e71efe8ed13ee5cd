#include "app/win32/Unit1.h"

#include "app/DesignedPlace.h"
#include "app/LogLine.h"
#include "app/form/Unit1Form.h"
#include "platform/exception.h"

#include <windows.h>

TForm1* Form1 = nullptr;

static_assert(NamesReadAsDescribed(form::Form1Controls, form::Form1Description.ControlCount),
              "a control's accessible name is not what Windows would read for it");

namespace {

::HWND Sys(win::HWND Wnd) {
    return reinterpret_cast<::HWND>(Wnd);
}

} // namespace

// Works only after FControls.Make has registered the windows. The caller owns the returned
// wrapper; a name that is not found throws, so a null handle is never wrapped.
TWinControl* TForm1::ControlNamed(const char* Name) {
    const win::HWND Wnd = FindControl(Name);
    if (Wnd == nullptr)
        throw win::Exception(std::string("The form has no control ") + Name);
    return new TWinControl(Wnd);
}

TForm1::TForm1(win::TComponent* AOwner) : TForm(AOwner) {
    const form::TFormDesc& Desc = form::Form1Description;
    SetName(Desc.Name);
    SetCaption(Desc.Caption);
    SetBounds(DesignedLeft, DesignedTop, Desc.ClientWidth, Desc.ClientHeight);
    SetStayOnTop(true);
    FControls.Make(Desc.Controls, Desc.ControlCount);

    Label1 = ControlNamed("Label1");
    Label2 = ControlNamed("Label2");
    Label3 = ControlNamed("Label3");
    Label4 = ControlNamed("Label4");
    Label5 = ControlNamed("Label5");
    Label6 = ControlNamed("Label6");
    Label7 = ControlNamed("Label7");
    Button1 = ControlNamed("Button1");
    Edit1 = ControlNamed("Edit1");
    ComboBox1 = ControlNamed("ComboBox1");
    Button2 = ControlNamed("Button2");
    for (int I = 0; I < Desc.ControlCount; ++I)
        if (Desc.Controls[I].Class == form::TControlClass::TProUrlLabel) {
            ProUrlLabel1 =
                new TProUrlLabel(*this, FindControl(Desc.Controls[I].Name), Desc.Controls[I].Color);
            ProUrlLabel1->SetURL(Desc.Controls[I].URL != nullptr ? Desc.Controls[I].URL : "");
        }

    CreateComponents(this, *this, LogLine);
    if (win::Application != nullptr)
        win::Application->OnErrorShown = [this](const std::string& Text) { ErrorShown(Text); };
}

TForm1::~TForm1() {
    BeforeDestruction();
    if (win::Application != nullptr)
        win::Application->OnErrorShown = nullptr;
    DestroyComponents();
    delete ProUrlLabel1;
    for (TWinControl* C : {Button1, Label1, Label2, Label3, Label4, Label5, Edit1, Label6,
                           ComboBox1, Button2, Label7})
        delete C;
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::WndProc(win::TMessage& Message) {
    if (!CallMessage(Message))
        TForm::WndProc(Message);
}

void TForm1::Command(win::HWND Control, win::UINT Code) {
    // Other notifications, such as a change in Edit1, end here. A static control's click has the
    // same code 0, so the handles below decide which button it was.
    if (Code != BN_CLICKED)
        return;
    if (Control == Button1->Handle())
        Button1Click(Button1);
    else if (Control == Button2->Handle())
        Button2Click(Button2);
}

std::string TForm1::AddressText() const {
    return Edit1->Text();
}

std::string TForm1::ChannelText() const {
    return ComboBox1->Text();
}

std::string TForm1::CounterCaption(TCounter Which) const {
    return Counter(Which)->Text();
}

void TForm1::SetCounterCaption(TCounter Which, const std::string& Caption) {
    Counter(Which)->SetText(Caption);
}

win::HWND TForm1::NotifyWindow() const {
    return Handle();
}

win::TComponent* TForm1::MakeXPManifest(win::TComponent* Owner) {
    return XPManifest1 = new win::TXPManifest(Owner);
}

TTrayIcon* TForm1::MakeTrayIcon(win::TComponent* Owner) {
    return CoolTrayIcon1 = new TCoolTrayIcon(Owner);
}

void TForm1::RestoreApplication() {
    win::Application->Restore();
}

void TForm1::ShowNormal() {
    if (::IsIconic(Sys(Handle())))
        ::ShowWindow(Sys(Handle()), SW_RESTORE);
    Show();
}

void TForm1::BringToFront() {
    win::SetForegroundWindow(Handle());
}
