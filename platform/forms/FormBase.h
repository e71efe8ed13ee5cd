// The half of a form that no toolkit changes: the hooks of the components that follow its life,
// its answer to a request to close, and the start of its destruction.
#pragma once

#include "platform/classes.h"
#include "platform/forms/FormHookList.h"
#include "platform/forms/StoredForm.h"

namespace win {

class TFormBase : public TComponent, public TStoredForm {
public:
    explicit TFormBase(TComponent* AOwner) : TComponent(AOwner) {}

    HWND ApplicationHandle() const override;
    void AddHooks(TFormHooks* Hooks) override { FHooks.Add(Hooks); }
    void RemoveHooks(TFormHooks* Hooks) override { FHooks.Remove(Hooks); }

    // The form's answer to a request to close, and to the desktop session's end; the close goes
    // ahead when it is true.
    virtual bool CloseQuery() { return true; }

protected:
    // First thing in a derived destructor, while the controls and components still exist:
    // marks the form as being destroyed and runs the Destroying hooks once.
    void BeforeDestruction();
    bool DestructionBegun() const { return FDestructionBegun; }

    // CloseQuery, through the standard error display: a query that throws refuses.
    bool QueryClose();
    // A request to close the form: true, after the CloseAllowed hooks, where CloseQuery allows
    // the close.
    bool AllowClose();
    // Before the form becomes visible: the BeforeShow hooks, once, so that a hook that shows
    // the form itself (in another state) makes that showing; none while it is being destroyed.
    void RunBeforeShow();
    void RunSessionEnding() const { FHooks.Run(&TFormHooks::SessionEnding); }

private:
    TFormHookList FHooks;
    bool FDestructionBegun = false;
    bool FShowing = false;
};

} // namespace win
