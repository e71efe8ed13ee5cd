// The application object and the form base on Win32: a form is a real top-level window with the
// controls as its child windows, run by the system's message loop.
#pragma once

#include "platform/forms/Application.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/XPManifest.h"
#include "platform/messages/messages.h"
#include "platform/wintypes.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace win {

class TApplication final : public TApplicationBase {
public:
    // Minimised first, so that a main form hidden in the tray is still an icon, as the settings
    // store it.
    TApplication() : TApplicationBase(TMainFormMinimized::BeforeOnMinimize) {}

    // Shows the main form and runs the message loop until the main form closes; then destroys
    // the forms. Tab, Enter and the arrows move and press as in a dialog.
    void Run();
    // Handles the messages waiting for this thread, as Run's loop would, and returns.
    void ProcessMessages();
    // Ends Run's message loop.
    void Terminate();

    // The main form's window, which stands for the application (there is no window of the
    // application's own here): it is an icon while the program sits in the tray, and minimising
    // it sends the program there.
    HWND Handle() const;

protected:
    // Loads the common controls of the visual styles.
    void InitializeToolkit() override;
    // Without a tray to hide in, the main form stays on the taskbar, from where it comes back.
    void MinimizeMainForm() override;
    void RestoreMainForm() override;
    void ShowErrorBox(const std::string& Text) override;

private:
    bool DialogMessage(void* Msg);
};

// A top-level window: fixed size, a caption, a minimise box and a close box. Its handle is the
// target of messages such as WM_SOCKETREAD; its children are the controls, known by name.
class TForm : public TFormBase {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    HWND Handle() const override { return FHandle; }
    std::string Name() const override { return FName; }
    void SetName(std::string Value) { FName = std::move(Value); }

    std::string Caption() const;
    void SetCaption(const std::string& Value);
    // The frame's place on the screen and the client area's size.
    void SetBounds(int Left, int Top, int ClientWidth, int ClientHeight);
    void SetStayOnTop(bool Value);

    // Showing runs the BeforeShow hooks first.
    void Show();
    void Hide();
    bool Visible() const;
    // Asks the form to close, as its close box does.
    void Close();

    // A child window that the form knows by name, with its text colour (0x00BBGGRR) on the
    // form's face; a control that Tab stops at gets WS_TABSTOP from its maker.
    void AddControl(const std::string& ControlName, HWND Control, DWORD TextColor);
    HWND FindControl(const std::string& ControlName) const;
    void SetControlColor(HWND Control, DWORD TextColor);
    // A control's "Text" as UTF-8; nullopt where there is no such control or property.
    std::optional<std::string> ControlText(const std::string& Control,
                                           const std::string& Property) const override;
    void SetControlText(const std::string& Control, const std::string& Property,
                        const std::string& Text) override;

protected:
    // Messages sent or posted to Handle(). The base answers the window's own (close, minimise,
    // colours, the default button) and hands the rest to the system.
    virtual void WndProc(TMessage& Message);
    // A button's click or another child's notification (WM_COMMAND), by the child's window.
    virtual void Command(HWND Control, UINT Code);

private:
    friend class TApplication;
    friend struct TFormWindow;

    HWND FHandle = nullptr;
    std::string FName;
    std::map<std::string, HWND> FControls;
    std::map<HWND, DWORD> FColors;
};

} // namespace win
