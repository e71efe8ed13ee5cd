#include "app/win32/Unit1.h"

#include "app/DesignedPlace.h"
#include "app/LogLine.h"
#include "app/form/Unit1Form.h"
#include "net/Multicast.h"
#include "platform/exception.h"

#include <windows.h>

TForm1* Form1 = nullptr;

static_assert(NamesReadAsDescribed(form::Form1Controls, form::Form1Description.ControlCount),
              "a control's accessible name is not what Windows would read for it");

namespace {

::HWND Sys(win::HWND Wnd) {
    return reinterpret_cast<::HWND>(Wnd);
}

void AddToCounter(TWinControl* Counter, std::int32_t Bytes) {
    Counter->SetText(CounterAfter(Counter->Text(), Bytes));
}

} // namespace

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

    ACMIn1 = new TACMIn(this);
    ACMIn1->OnBufferFull = [this](win::TObject* Sender, void* Data, std::int32_t Size) {
        ACMIn1BufferFull(Sender, Data, Size);
    };
    ACMOut1 = new TACMOut(this);
    SenderPlayback1 = new TSenderPlayback(this);
    FCall = std::make_unique<TCallControl>(*ACMIn1, *ACMOut1, *SenderPlayback1, LogLine);
    XPManifest1 = new win::TXPManifest(this);
    CoolTrayIcon1 = new TCoolTrayIcon(this);
    CoolTrayIcon1->SetHint("Гомонец");
    CoolTrayIcon1->SetMinimizeToTray(true);
    CoolTrayIcon1->OnClick = [this](win::TObject* Sender) { CoolTrayIcon1Click(Sender); };
    CoolTrayIcon1->SetIconVisible(true);
    // The tooltip tells who is heard and what fails; the designed window stays as it is.
    FCall->Status().OnChange = [this] { CoolTrayIcon1->SetHint(FCall->Status().Tooltip()); };
    if (win::Application != nullptr)
        win::Application->OnErrorShown = [this](const std::string& Text) {
            FCall->ErrorShown(Text);
        };
    FormStorage1 = new TFormStorage(this, *this);
    FormStorage1->SetIniSection("Set");
    FormStorage1->SetStoredProps({"Edit1.Text", "ComboBox1.Text"});
}

TForm1::~TForm1() {
    BeforeDestruction();
    if (win::Application != nullptr)
        win::Application->OnErrorShown = nullptr;
    FCall.reset();
    delete FormStorage1;
    delete CoolTrayIcon1;
    delete XPManifest1;
    delete SenderPlayback1;
    delete ACMOut1;
    delete ACMIn1;
    delete ProUrlLabel1;
    for (TWinControl* C : {Button1, Label1, Label2, Label3, Label4, Label5, Edit1, Label6,
                           ComboBox1, Button2, Label7})
        delete C;
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::WndProc(win::TMessage& Message) {
    if (Message.Msg == Multicast::WM_SOCKETREAD) {
        WMSocketRead(Message);
        return;
    }
    TForm::WndProc(Message);
}

void TForm1::Command(win::HWND Control, win::UINT Code) {
    if (Code != BN_CLICKED)
        return;
    if (Control == Button1->Handle())
        Button1Click(Button1);
    else if (Control == Button2->Handle())
        Button2Click(Button2);
}

void TForm1::Button1Click(win::TObject*) {
    FCall->Start(Edit1->Text(), ComboBox1->Text(), Handle());
}

void TForm1::Button2Click(win::TObject*) {
    FCall->Stop();
}

void TForm1::ACMIn1BufferFull(win::TObject*, void* Data, std::int32_t Size) {
    FCall->Send(Data, Size);
    AddToCounter(Label1, Size);
}

void TForm1::WMSocketRead(win::TMessage&) {
    FCall->ReceiveAndPlay([this](std::int32_t Bytes) { AddToCounter(Label2, Bytes); });
}

void TForm1::CoolTrayIcon1Click(win::TObject*) {
    win::Application->Restore();
    if (::IsIconic(Sys(Handle())))
        ::ShowWindow(Sys(Handle()), SW_RESTORE);
    Show();
    win::SetForegroundWindow(Handle());
}
