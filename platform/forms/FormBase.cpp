// The form's toolkit-free half.
#include "platform/forms/forms.h"

namespace win {

HWND TFormBase::ApplicationHandle() const {
    return Application->Handle();
}

void TFormBase::BeforeDestruction() {
    if (FDestructionBegun)
        return;
    FDestructionBegun = true;
    MarkDestroying();
    FHooks.Run(&TFormHooks::Destroying);
}

bool TFormBase::QueryClose() {
    bool Allowed = false;
    CallHandler([&] { Allowed = CloseQuery(); });
    return Allowed;
}

bool TFormBase::AllowClose() {
    if (!QueryClose())
        return false;
    FHooks.Run(&TFormHooks::CloseAllowed);
    return true;
}

void TFormBase::RunBeforeShow() {
    if (FDestructionBegun || FShowing)
        return;
    FShowing = true;
    FHooks.Run(&TFormHooks::BeforeShow);
    FShowing = false;
}

} // namespace win
