// TForm1 on Win32: the main window made from the same form description as the Qt one, its
// components, and the call control shared with it.
#pragma once

#include "app/CallControl.h"
#include "app/win32/CoolTrayIcon.h"
#include "app/win32/FormControls.h"
#include "app/win32/ProUrlLabel.h"
#include "app/win32/WinControl.h"
#include "audio/SenderPlayback.h"
#include "audio/soundin.h"
#include "audio/soundout.h"
#include "platform/forms/win32/forms.h"
#include "settings/FormStorage.h"

#include <cstdint>
#include <memory>

class TForm1 : public win::TForm {
public:
    explicit TForm1(win::TComponent* AOwner);
    ~TForm1() override;

    // The visible controls are made from the form description (Unit1.ui); the other
    // components are made and set in the constructor, in the description's order.
    TWinControl* Button1 = nullptr;
    TACMIn* ACMIn1 = nullptr;
    TWinControl* Label1 = nullptr;
    TACMOut* ACMOut1 = nullptr;
    // The datagrams' playback: ACMOut1 stays open through the call as the check that playback
    // works and plays nothing itself; each sender gets a component with its settings here.
    TSenderPlayback* SenderPlayback1 = nullptr;
    TWinControl* Label2 = nullptr;
    TWinControl* Label3 = nullptr;
    TWinControl* Label4 = nullptr;
    TWinControl* Label5 = nullptr;
    TWinControl* Edit1 = nullptr;
    TWinControl* Label6 = nullptr;
    TWinControl* ComboBox1 = nullptr;
    win::TXPManifest* XPManifest1 = nullptr;
    TWinControl* Button2 = nullptr;
    TCoolTrayIcon* CoolTrayIcon1 = nullptr;
    TWinControl* Label7 = nullptr;
    TProUrlLabel* ProUrlLabel1 = nullptr;
    TFormStorage* FormStorage1 = nullptr;

    void Button1Click(win::TObject* Sender);
    void ACMIn1BufferFull(win::TObject* Sender, void* Data, std::int32_t Size);
    void Button2Click(win::TObject* Sender);
    void CoolTrayIcon1Click(win::TObject* Sender);

protected:
    void WndProc(win::TMessage& Message) override;
    void Command(win::HWND Control, win::UINT Code) override;

private:
    void WMSocketRead(win::TMessage& Message);
    // The control of the form's description named so, which the form made.
    TWinControl* ControlNamed(const char* Name);

    TFormControls FControls{*this};
    std::unique_ptr<TCallControl> FCall;
};

extern TForm1* Form1;
