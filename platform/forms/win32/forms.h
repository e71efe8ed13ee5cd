// The application object and the form base on Win32: a form is a real top-level window with the
// controls as its child windows, run by the system's message loop.
#pragma once

#include "platform/classes.h"
#include "platform/forms/FormHookList.h"
#include "platform/forms/StoredForm.h"
#include "platform/messages/messages.h"
#include "platform/wintypes.h"

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace win {

class TForm;

class TApplication {
public:
    // Installs the standard error display for exceptions that leave window procedures.
    void Initialize();

    const std::string& Title() const { return FTitle; }
    void SetTitle(std::string Value) { FTitle = std::move(Value); }

    // The application owns the form; the first form created becomes the main form.
    template <class TFormClass> void CreateForm(TFormClass*& Reference) {
        Reference = new TFormClass(nullptr);
        AddForm(Reference);
    }
    TForm* MainForm() const { return FMainForm; }

    // Shows the main form and runs the message loop until the main form closes; then destroys
    // the forms. Tab, Enter and the arrows move and press as in a dialog.
    void Run();
    // Handles the messages waiting for this thread, as Run's loop would, and returns.
    void ProcessMessages();
    // Ends Run's message loop.
    void Terminate();
    // Destroys the forms the application owns, the last created first.
    void DestroyForms();
    // Destroys the forms and releases the error display. Initialize may follow again.
    void Finalize();

    // The application's minimised state. Minimising runs OnMinimize (the tray icon hides the
    // main form there) and minimises a main form that is still shown; restoring leaves the
    // state and brings a minimised main form back to normal.
    void Minimize();
    void Restore();
    bool Minimized() const { return FMinimized; }
    std::function<void()> OnMinimize;
    std::function<void()> OnRestore;

    // The main form's window: there is no window of the application's own here.
    HWND Handle() const;

    // The standard error display: a box titled with the application title, an error icon and
    // OK, showing the message with a full stop added when its last character sorts after '.'.
    void ShowException(const std::exception& E);
    void HandleException(const std::exception& E) { ShowException(E); }
    // Told the text of every error box that ShowException shows, before it shows it.
    std::function<void(const std::string& Text)> OnErrorShown;

private:
    friend class TForm;
    void AddForm(TForm* Form);
    void RemoveForm(TForm* Form);
    bool DialogMessage(void* Msg);

    std::string FTitle;
    TForm* FMainForm = nullptr;
    std::vector<TForm*> FForms;
    bool FMinimized = false;
};

extern TApplication* const Application;

// A top-level window: fixed size, a caption, a minimise box and a close box. Its handle is the
// target of messages such as WM_SOCKETREAD; its children are the controls, known by name.
class TForm : public TComponent, public TStoredForm {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    HWND Handle() const override { return FHandle; }
    // The main form's window stands for the application: it is an icon while the program sits
    // in the tray, and minimising it sends the program there.
    HWND ApplicationHandle() const override;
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
    // The form's answer to a request to close; the close goes ahead when it is true.
    virtual bool CloseQuery() { return true; }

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

    // The hooks stay registered until removed; their owner removes them before it goes.
    void AddHooks(TFormHooks* Hooks) override { FHooks.Add(Hooks); }
    void RemoveHooks(TFormHooks* Hooks) override { FHooks.Remove(Hooks); }

protected:
    // Messages sent or posted to Handle(). The base answers the window's own (close, minimise,
    // colours, the default button) and hands the rest to the system.
    virtual void WndProc(TMessage& Message);
    // A button's click or another child's notification (WM_COMMAND), by the child's window.
    virtual void Command(HWND Control, UINT Code);
    // First thing in a derived destructor, while the controls and components still exist:
    // marks the form as being destroyed and runs the Destroying hooks once.
    void BeforeDestruction();

private:
    friend class TApplication;
    friend struct TFormWindow;

    HWND FHandle = nullptr;
    std::string FName;
    std::map<std::string, HWND> FControls;
    std::map<HWND, DWORD> FColors;
    TFormHookList FHooks;
    bool FDestructionBegun = false;
};

// The visual-styles manifest is a resource of the program (comctl32 version 6); the component
// only stands for it.
class TXPManifest : public TComponent {
public:
    using TComponent::TComponent;
};

// Brings the window to the front and activates it.
BOOL SetForegroundWindow(HWND Wnd);

} // namespace win
