// The half of the application object that no toolkit changes: the forms it owns and the main
// form, the title, the minimised state and its events, and the error display's text.
#pragma once

#include "platform/messages/messages.h"
#include "platform/wintypes.h"

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace win {

// The toolkit's form and application object (platform/forms/forms.h picks them).
class TForm;
class TApplication;

class TApplicationBase {
public:
    TApplicationBase(const TApplicationBase&) = delete;
    TApplicationBase& operator=(const TApplicationBase&) = delete;
    virtual ~TApplicationBase() = default;

    // The toolkit's own set-up, then the standard error display for exceptions that leave
    // window procedures.
    void Initialize();
    // Destroys the forms, releases the error display and what the toolkit set up, and forgets
    // the minimise and restore events. Initialize may follow again.
    void Finalize();

    const std::string& Title() const { return FTitle; }
    void SetTitle(std::string Value) { FTitle = std::move(Value); }

    // The application owns the form; the first form created becomes the main form.
    template <class TFormClass> void CreateForm(TFormClass*& Reference) {
        Reference = new TFormClass(nullptr);
        AddForm(Reference);
    }
    TForm* MainForm() const { return FMainForm; }
    // Destroys the forms the application owns, the last created first, and leaves the
    // minimised state without OnRestore.
    void DestroyForms();

    // The application's minimised state. Minimising runs OnMinimize (the tray icon hides the
    // main form there) and minimises a main form that is still shown; restoring leaves the
    // state, brings a minimised main form back to normal and runs OnRestore. Each runs only
    // where the state changes.
    void Minimize();
    void Restore();
    bool Minimized() const { return FMinimized; }
    std::function<void()> OnMinimize;
    std::function<void()> OnRestore;

    // The standard error display: a box titled with the application title, an error icon and
    // OK, showing the message with a full stop added when its last character sorts after '.'.
    void ShowException(const std::exception& E);
    void HandleException(const std::exception& E) { ShowException(E); }
    // Told the text of every error box that ShowException shows, before it shows it.
    std::function<void(const std::string& Text)> OnErrorShown;

protected:
    // Whether the toolkit minimises a main form that is still shown before OnMinimize hides it
    // in the tray or after, where OnMinimize left it shown.
    enum class TMainFormMinimized { BeforeOnMinimize, AfterOnMinimize };
    explicit TApplicationBase(TMainFormMinimized When) : FMainFormMinimized(When) {}

    const std::vector<TForm*>& Forms() const { return FForms; }

    // The toolkit's part of each step above.
    virtual void InitializeToolkit() {}
    virtual void FinalizeToolkit() {}
    // The main form, where it is shown and not minimised, goes to the taskbar.
    virtual void MinimizeMainForm() = 0;
    // The main form, where it is shown minimised, comes back to normal.
    virtual void RestoreMainForm() = 0;
    // The modal box of the error display, owned by the main form or the application's window.
    virtual void ShowErrorBox(const std::string& Text) = 0;

private:
    friend class TForm;
    void AddForm(TForm* Form);
    void RemoveForm(TForm* Form);

    const TMainFormMinimized FMainFormMinimized;
    std::string FTitle;
    TForm* FMainForm = nullptr;
    std::vector<TForm*> FForms;
    bool FMinimized = false;
};

// The program's one application object.
extern TApplication* const Application;

// For a form's window or the application's: activates the program with that form (for the
// application's window, the main form) in front.
BOOL SetForegroundWindow(HWND Wnd);

} // namespace win
