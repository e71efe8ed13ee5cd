// TForm1 on Win32: the main window made from the same form description as the Qt one; what it
// does is the shared window logic's.
#pragma once

#include "app/MainWindowLogic.h"
#include "app/win32/CoolTrayIcon.h"
#include "app/win32/FormControls.h"
#include "app/win32/ProUrlLabel.h"
#include "app/win32/WinControl.h"
#include "platform/forms/win32/forms.h"

class TForm1 : public win::TForm, public TMainWindowLogic {
public:
    explicit TForm1(win::TComponent* AOwner);
    ~TForm1() override;

    // The visible controls are made from the form description (Unit1.ui); the other
    // components, ACMIn1, ACMOut1, SenderPlayback1 and FormStorage1 among them, are the shared
    // logic's.
    TWinControl* Button1 = nullptr;
    TWinControl* Label1 = nullptr;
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

protected:
    void WndProc(win::TMessage& Message) override;
    void Command(win::HWND Control, win::UINT Code) override;

private:
    std::string AddressText() const override;
    std::string ChannelText() const override;
    std::string CounterCaption(TCounter Counter) const override;
    void SetCounterCaption(TCounter Counter, const std::string& Caption) override;
    win::HWND NotifyWindow() const override;
    win::TComponent* MakeXPManifest(win::TComponent* Owner) override;
    TTrayIcon* MakeTrayIcon(win::TComponent* Owner) override;
    void RestoreApplication() override;
    void ShowNormal() override;
    void BringToFront() override;

    // The control of the form's description named so, which the form made.
    TWinControl* ControlNamed(const char* Name);
    TWinControl* Counter(TCounter Which) const { return Which == TCounter::Sent ? Label1 : Label2; }

    TFormControls FControls{*this};
};

extern TForm1* Form1;
