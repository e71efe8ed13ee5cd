// The hooks registered with a form, as both forms' implementations keep and run them.
#pragma once

#include "platform/forms/StoredForm.h"

#include <functional>
#include <vector>

namespace win {

// Runs an event handler; an exception goes to the standard error display instead of into the
// event loop.
void CallHandler(const std::function<void()>& Handler) noexcept;

class TFormHookList {
public:
    void Add(TFormHooks* Hooks);
    void Remove(TFormHooks* Hooks);
    // One notification of every registered set, in order, each through CallHandler. A hook may
    // remove hooks while they run; a removed set is passed over.
    void Run(std::function<void()> TFormHooks::*Which) const;

private:
    std::vector<TFormHooks*> FHooks;
};

} // namespace win
