// TCoolTrayIcon: the program's icon in the notification area, with its tooltip, its click and the
// main form's minimising to the tray.
#pragma once

#include "app/TrayIcon.h"
#include "platform/forms/win32/forms.h"

#include <string>

class TCoolTrayIcon : public TTrayIcon {
public:
    // The icon is the program's own (its first icon resource).
    explicit TCoolTrayIcon(win::TComponent* AOwner);
    ~TCoolTrayIcon() override;

    std::string Hint() const { return FHint; }
    void SetHint(const std::string& Value) override;
    // The icon stays in the tray while this is on; when the taskbar is made anew (Explorer
    // restarted), the icon is added to the new one.
    bool IconVisible() const { return FIconVisible; }
    void SetIconVisible(bool Value) override;
    // Whether the tray holds the icon now.
    bool InTray() const { return FInTray; }
    // While on, minimising the application hides the main form, and its taskbar entry with it,
    // when the icon is in the tray to bring it back from; without it the form stays minimised.
    bool MinimizeToTray() const { return FMinimizeToTray; }
    void SetMinimizeToTray(bool Value) override;

    // The hidden window that the tray sends the icon's mouse messages to.
    win::HWND Handle() const { return FHandle; }
    // The message those come as: WParam the icon's id, LParam the mouse message.
    static constexpr win::UINT WM_TRAYNOTIFY = win::WM_USER + 1;

private:
    friend struct TCoolTrayIconWindow;
    void WndProc(win::TMessage& Message);
    void Notify(win::DWORD Action);
    void ApplicationMinimized();

    win::HWND FHandle = nullptr;
    void* FIcon = nullptr;
    std::string FHint;
    bool FIconVisible = false;
    bool FInTray = false;
    bool FMinimizeToTray = false;
    win::UINT FTaskbarCreated = 0;
};
