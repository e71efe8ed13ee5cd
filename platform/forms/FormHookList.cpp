/*
 * Keeps form hooks in the order they were added and runs them through a wrapper that stops
 * whatever a handler throws.
 */
#include "platform/forms/FormHookList.h"

#include "platform/exception.h"
#include "platform/messages/messages.h"

#include <algorithm>

namespace win {

void CallHandler(const std::function<void()>& Handler) noexcept {
    try {
        Handler();
    } catch (const std::exception& E) {
        HandleMessageException(E);
    } catch (...) {
        HandleMessageException(Exception("Unknown exception"));
    }
}

void TFormHookList::Add(TFormHooks* Hooks) {
    FHooks.push_back(Hooks);
}

void TFormHookList::Remove(TFormHooks* Hooks) {
    FHooks.erase(std::remove(FHooks.begin(), FHooks.end(), Hooks), FHooks.end());
}

void TFormHookList::Run(std::function<void()> TFormHooks::*Which) const {
    const std::vector<TFormHooks*> Hooks = FHooks;
    // The lookup comes before H is read, since a removed set may already be destroyed. Sets added
    // meanwhile wait for the next Run.
    for (TFormHooks* H : Hooks)
        if (std::find(FHooks.begin(), FHooks.end(), H) != FHooks.end() && H->*Which)
            CallHandler(H->*Which);
}

} // namespace win
