// The application object and the form base: main form, message loop, minimised state, error
// display.
#pragma once

#include "platform/classes.h"
#include "platform/forms/FormHookList.h"
#include "platform/forms/StoredForm.h"
#include "platform/messages/messages.h"
#include "platform/placement/placement.h"
#include "platform/wintypes.h"

#include <QByteArray>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace win {

class TForm;

class TApplication {
public:
    // Needs the QApplication. Makes the application's own window, installs the standard error
    // display for exceptions that leave window procedures, and maps the forms' font.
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
    // the forms.
    void Run();
    // Ends Run's message loop, and nested ones with it.
    void Terminate();
    // Destroys the forms the application owns, the last created first.
    void DestroyForms();
    // Before the QApplication goes: destroys the forms, releases the application's window
    // and the error display. Initialize may follow again.
    void Finalize();

    // The application's minimised state, which IsIconic(Handle()) reports. Minimising runs
    // OnMinimize (the tray icon hides the main form there) and minimises a main form that is
    // still shown; restoring leaves the state and brings a minimised main form back to normal.
    void Minimize();
    void Restore();
    bool Minimized() const { return FMinimized; }
    std::function<void()> OnMinimize;
    std::function<void()> OnRestore;

    // The application's own window: WM_SYSCOMMAND with SC_MINIMIZE or SC_RESTORE minimises or
    // restores the application.
    HWND Handle() const { return FHandle; }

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
    void WndProc(TMessage& Message);

    std::string FTitle;
    HWND FHandle = nullptr;
    TForm* FMainForm = nullptr;
    std::vector<TForm*> FForms;
    bool FMinimized = false;
    bool FRunning = false;
};

extern TApplication* const Application;

// A top-level window with a window handle of its own (the target of messages such as
// WM_SOCKETREAD), following the application's minimised state when it is the main form.
class TForm : public QWidget, public TComponent, public TStoredForm {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    HWND Handle() const override { return FHandle; }
    HWND ApplicationHandle() const override;
    // The object name.
    std::string Name() const override;
    // A child found by its object name; "Text" is its Qt property "text", or "currentText"
    // where it has none (a combo box).
    std::optional<std::string> ControlText(const std::string& Control,
                                           const std::string& Property) const override;
    void SetControlText(const std::string& Control, const std::string& Property,
                        const std::string& Text) override;

    void AddHooks(TFormHooks* Hooks) override { FHooks.Add(Hooks); }
    void RemoveHooks(TFormHooks* Hooks) override { FHooks.Remove(Hooks); }

    // The form's answer to a request to close, and to the desktop session's end; the close goes
    // ahead when it is true.
    virtual bool CloseQuery() { return true; }

    // Showing runs the BeforeShow hooks first, once: a hook that shows the form itself (in
    // another state) makes that showing. Hidden while minimised (into the tray), the
    // form gets a new native window (a new X window id), mapped only at the next showing.
    void setVisible(bool Visible) override;

protected:
    // Messages sent or posted to Handle().
    virtual void WndProc(TMessage& Message);
    // First thing in a derived destructor, while the controls and components still exist:
    // marks the form as being destroyed and runs the Destroying hooks once.
    void BeforeDestruction();

    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void SessionEnd();
    // The child and its Qt property that ControlText names, or a null object.
    std::pair<QObject*, QByteArray> TextProperty(const std::string& Control,
                                                 const std::string& Property) const;

    HWND FHandle = nullptr;
    TFormHookList FHooks;
    bool FDestructionBegun = false;
    bool FShowing = false;
};

// A visual-styles manifest has no counterpart here: the forms take the desktop's own style.
class TXPManifest : public TComponent {
public:
    using TComponent::TComponent;
};

// The form whose window handle this is, or null.
QWidget* FindControl(HWND Wnd);

// For the application's window or the main form: activates the program with the main form
// in front.
BOOL SetForegroundWindow(HWND Wnd);

} // namespace win
