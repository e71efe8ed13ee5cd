// What the form storage asks of its form: the window, the texts of named controls, and the
// moments of the form's life.
#pragma once

#include "platform/messages/messages.h"

#include <functional>
#include <optional>
#include <string>

namespace win {

// Notifications to components that follow a form's life (the form storage). Each runs on the
// main thread; an exception that leaves one goes to the standard error display, and the
// showing, closing or destruction goes on.
struct TFormHooks {
    std::function<void()> BeforeShow;   // the form is about to become visible; it is not yet
    std::function<void()> CloseAllowed; // the form was asked to close and the close goes ahead
    std::function<void()> Destroying;   // the form is being destroyed; its controls still exist
    // The desktop session ends (Qt: commitDataRequest; Win32: WM_QUERYENDSESSION/WM_ENDSESSION)
    // and the form's close query allowed it; the program may be killed after, unclosed.
    std::function<void()> SessionEnding;
};

class TStoredForm {
public:
    // The window for Get/SetWindowPlacement.
    virtual HWND Handle() const = 0;
    // The application's own window: minimised (IsIconic) while the program sits in the tray,
    // and the target of WM_SYSCOMMAND SC_MINIMIZE.
    virtual HWND ApplicationHandle() const = 0;
    // The form's name (the default section), e.g. "Form1".
    virtual std::string Name() const = 0;
    // The value of Property ("Text") of the control named Control, as UTF-8; nullopt where
    // there is no such control or property.
    virtual std::optional<std::string> ControlText(const std::string& Control,
                                                   const std::string& Property) const = 0;
    virtual void SetControlText(const std::string& Control, const std::string& Property,
                                const std::string& Text) = 0;
    // The hooks stay registered until removed; their owner removes them before it goes.
    virtual void AddHooks(TFormHooks* Hooks) = 0;
    virtual void RemoveHooks(TFormHooks* Hooks) = 0;

protected:
    ~TStoredForm() = default;
};

} // namespace win
