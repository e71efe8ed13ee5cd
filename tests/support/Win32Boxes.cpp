#include "tests/support/Win32Boxes.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace test {
namespace {

std::string TextOf(::HWND Wnd) {
    std::wstring Text(static_cast<std::size_t>(::GetWindowTextLengthW(Wnd)) + 1, L'\0');
    Text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(Wnd, Text.data(), static_cast<int>(Text.size()))));
    const int Size = ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string Narrow(static_cast<std::size_t>(Size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Narrow.data(),
                          Size, nullptr, nullptr);
    return Narrow;
}

// Shown by its own style: where windows go to Wine's null display driver, the desktop itself
// is not visible, and so IsWindowVisible() is false for every window on it.
bool Shown(::HWND Wnd) {
    return (::GetWindowLongW(Wnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

std::string ClassOf(::HWND Wnd) {
    char Class[64] = {};
    ::GetClassNameA(Wnd, Class, sizeof Class);
    return Class;
}

} // namespace

std::vector<TBox> BoxesShownBy(const std::function<void()>& Action) {
    std::vector<TBox> Seen;
    std::atomic<bool> Done{false};
    std::thread Reader([&] {
        const DWORD Self = ::GetCurrentProcessId();
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Done && std::chrono::steady_clock::now() < Deadline) {
            ::HWND Box = nullptr;
            while ((Box = ::FindWindowExW(nullptr, Box, L"#32770", nullptr)) != nullptr) {
                DWORD Owner = 0;
                ::GetWindowThreadProcessId(Box, &Owner);
                if (Owner == Self && Shown(Box))
                    break;
            }
            if (Box == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            TBox B;
            B.Title = TextOf(Box);
            for (::HWND C = ::GetWindow(Box, GW_CHILD); C != nullptr;
                 C = ::GetWindow(C, GW_HWNDNEXT)) {
                if (!Shown(C))
                    continue;
                const std::string Class = ClassOf(C);
                const LONG_PTR Style = ::GetWindowLongPtrW(C, GWL_STYLE);
                if (Class == "Button")
                    B.Buttons.push_back(TextOf(C));
                else if (Class == "Static" && (Style & SS_TYPEMASK) == SS_ICON)
                    B.ErrorIcon = ::SendMessageW(C, STM_GETICON, 0, 0) ==
                                  reinterpret_cast<LRESULT>(
                                      ::LoadIconW(nullptr, MAKEINTRESOURCEW(32513) /* IDI_HAND */));
                else if (Class == "Static" && !TextOf(C).empty())
                    B.Text = TextOf(C);
            }
            Seen.push_back(B);
            // Gone before the next is looked for, so that none is read twice.
            ::PostMessageW(Box, WM_COMMAND, IDOK, 0);
            while (::IsWindow(Box) && std::chrono::steady_clock::now() < Deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    Action();
    Done = true;
    Reader.join();
    return Seen;
}

std::optional<TBox> BoxShownBy(const std::function<void()>& Action) {
    std::vector<TBox> Boxes = BoxesShownBy(Action);
    if (Boxes.empty())
        return std::nullopt;
    return Boxes.front();
}

} // namespace test
