// Simulated message box: recorded in the shared log and closed at once.
#include "platform/msgbox/msgbox.h"
#include "platform/msgbox/sim/SimMsgBox.h"
#include "platform/sim/CallLog.h"

#include <cstdio>

namespace sim {
namespace {

std::function<void(const char*)>& Hook() {
    static std::function<void(const char*)> H;
    return H;
}

std::string Quoted(const char* Text) {
    return Text == nullptr ? std::string("null") : "\"" + std::string(Text) + "\"";
}

} // namespace

void SetMessageBoxHook(std::function<void(const char* Text)> NewHook) {
    Hook() = std::move(NewHook);
}

} // namespace sim

namespace win {

int MessageBoxA(HWND hWnd, const char* lpText, const char* lpCaption, UINT uType) {
    char Owner[24] = "null";
    if (hWnd != nullptr)
        std::snprintf(Owner, sizeof Owner, "0x%zx", reinterpret_cast<std::size_t>(hWnd));
    char Style[16];
    std::snprintf(Style, sizeof Style, "0x%x", uType);
    sim::Log().Record("MessageBoxA(" + std::string(Owner) + ", " + sim::Quoted(lpText) + ", " +
                      sim::Quoted(lpCaption) + ", " + Style + ")");
    // A copy: the hook may replace itself.
    auto Hook = sim::Hook();
    if (Hook)
        Hook(lpText == nullptr ? "" : lpText);
    return static_cast<int>(sim::Log().Result("MessageBoxA", IDOK));
}

} // namespace win
