// The tooltips of the notification area's icons as Wine keeps them, for scripts that check what a
// user sees on pointing at a tray icon. Prints one line per icon, in UTF-8, a break within a
// tooltip written as "\n"; prints nothing where no icon is shown.
//
// Wine's notification area is a window of its own per icon, in the shell's process, with a
// tooltip control that holds the text; that control answers TTM_GETTEXTW only with memory of its
// own process, so the question and its answer travel through memory lent in that process.
// Windows itself keeps the icons in a toolbar of the taskbar instead: this is for Wine only.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

namespace {

// The tooltip control copies at most this many characters (its INFOTIPSIZE).
constexpr std::size_t MostCharacters = 1024;

bool IsTrayIcon(HWND Wnd) {
    wchar_t Class[64] = {};
    ::GetClassNameW(Wnd, Class, static_cast<int>(std::size(Class)));
    const std::size_t Length = std::wcslen(Class);
    const std::wstring Tail = L"tray_icon";
    return Length >= Tail.size() && Tail == Class + Length - Tail.size();
}

bool IsTooltip(HWND Wnd) {
    wchar_t Class[64] = {};
    ::GetClassNameW(Wnd, Class, static_cast<int>(std::size(Class)));
    return std::wcscmp(Class, TOOLTIPS_CLASSW) == 0;
}

// The text of the tool that is the icon's own window, read in the process that owns the tooltip.
bool TipText(HWND Tip, HWND Icon, std::wstring& Text) {
    DWORD Pid = 0;
    ::GetWindowThreadProcessId(Tip, &Pid);
    HANDLE Process =
        ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, Pid);
    if (Process == nullptr)
        return false;
    const SIZE_T Size = sizeof(TTTOOLINFOW) + MostCharacters * sizeof(wchar_t);
    auto* Remote = static_cast<char*>(
        ::VirtualAllocEx(Process, nullptr, Size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    bool Done = false;
    if (Remote != nullptr) {
        TTTOOLINFOW Info{};
        Info.cbSize = sizeof Info;
        Info.hwnd = Icon;
        Info.uId = reinterpret_cast<UINT_PTR>(Icon);
        Info.uFlags = TTF_IDISHWND;
        Info.lpszText = reinterpret_cast<wchar_t*>(Remote + sizeof Info);
        const wchar_t Empty = 0;
        DWORD_PTR Result = 0;
        std::vector<wchar_t> Buffer(MostCharacters + 1, 0);
        Done = ::WriteProcessMemory(Process, Remote, &Info, sizeof Info, nullptr) &&
               ::WriteProcessMemory(Process, Info.lpszText, &Empty, sizeof Empty, nullptr) &&
               ::SendMessageTimeoutW(Tip, TTM_GETTEXTW, MostCharacters,
                                     reinterpret_cast<LPARAM>(Remote), SMTO_ABORTIFHUNG, 2000,
                                     &Result) != 0 &&
               ::ReadProcessMemory(Process, Info.lpszText, Buffer.data(),
                                   MostCharacters * sizeof(wchar_t), nullptr);
        if (Done)
            Text = Buffer.data();
        ::VirtualFreeEx(Process, Remote, 0, MEM_RELEASE);
    }
    ::CloseHandle(Process);
    return Done;
}

BOOL CALLBACK EachWindow(HWND Wnd, LPARAM Found) {
    HWND Owner = ::GetWindow(Wnd, GW_OWNER);
    std::wstring Text;
    if (IsTooltip(Wnd) && Owner != nullptr && IsTrayIcon(Owner) && TipText(Wnd, Owner, Text))
        reinterpret_cast<std::vector<std::wstring>*>(Found)->push_back(Text);
    return TRUE;
}

} // namespace

int main() {
    // Lines end as a script reads them, without a carriage return.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    std::vector<std::wstring> Tips;
    ::EnumWindows(EachWindow, reinterpret_cast<LPARAM>(&Tips));
    for (const std::wstring& Tip : Tips) {
        const int Size =
            ::WideCharToMultiByte(CP_UTF8, 0, Tip.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string Utf8(Size > 0 ? Size : 1, '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, Tip.c_str(), -1, Utf8.data(), Size, nullptr, nullptr);
        // A line break is one byte in UTF-8, never part of another character.
        std::string Line;
        for (char C : std::string(Utf8.c_str()))
            Line += C == '\n' ? std::string("\\n") : std::string(1, C);
        std::printf("%s\n", Line.c_str());
    }
    return 0;
}
