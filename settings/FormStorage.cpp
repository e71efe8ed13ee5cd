#include "settings/FormStorage.h"

#include "platform/exception.h"
#include "platform/messages/messages.h"
#include "platform/placement/placement.h"
#include "platform/profile/profile.h"
#include "settings/WindowsCyrillic.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace {

// Files of an older layout carry a lower number and are not applied.
constexpr int FormVersion = 0;

// The read buffer holds 2048 bytes where a byte is a character; here a character takes up to
// four, and the cut is made by characters.
constexpr std::size_t MaxTextLength = 2047;
constexpr win::DWORD ReadBufferSize = 4 * MaxTextLength + 1;

bool IsBlank(char C) {
    return static_cast<unsigned char>(C) <= 32;
}

// Blanks and control characters, not the other white space. In UTF-8 these are single bytes
// that no other character's bytes can be mistaken for.
std::string Trimmed(std::string_view S) {
    while (!S.empty() && IsBlank(S.front()))
        S.remove_prefix(1);
    while (!S.empty() && IsBlank(S.back()))
        S.remove_suffix(1);
    return std::string(S);
}

// Line breaks are blanks that an entry, one line, cannot hold: written as the blank the box
// shows in their place.
std::string OneLine(std::string S) {
    std::replace(S.begin(), S.end(), '\r', ' ');
    std::replace(S.begin(), S.end(), '\n', ' ');
    return S;
}

// The first Count characters of UTF-8 text.
std::string FirstCharacters(const std::string& S, std::size_t Count) {
    std::size_t I = 0;
    for (std::size_t N = 0; N < Count && I < S.size(); ++N) {
        ++I;
        while (I < S.size() && (static_cast<unsigned char>(S[I]) & 0xC0) == 0x80)
            ++I;
    }
    return S.substr(0, I);
}

int DigitOf(char C, int Base) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (Base == 16 && C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (Base == 16 && C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// Decimal, or hexadecimal after "0x"; a sign may lead. Whatever does not fit 32 bits is no
// integer.
std::optional<int> ToInteger(std::string_view S) {
    bool Negative = false;
    if (!S.empty() && (S.front() == '-' || S.front() == '+')) {
        Negative = S.front() == '-';
        S.remove_prefix(1);
    }
    int Base = 10;
    if (S.size() > 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X')) {
        Base = 16;
        S.remove_prefix(2);
    }
    if (S.empty())
        return std::nullopt;
    std::int64_t Value = 0;
    for (char C : S) {
        const int Digit = DigitOf(C, Base);
        if (Digit < 0 || Digit >= Base)
            return std::nullopt;
        Value = Value * Base + Digit;
        if (Value > std::int64_t{std::numeric_limits<int>::max()} + 1)
            return std::nullopt;
    }
    if (Negative)
        Value = -Value;
    if (Value < std::numeric_limits<int>::min() || Value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(Value);
}

// The words of a position, at every run of spaces and commas.
std::vector<std::string_view> Words(std::string_view S) {
    std::vector<std::string_view> Out;
    std::size_t I = 0;
    while (I < S.size()) {
        while (I < S.size() && (S[I] == ' ' || S[I] == ','))
            ++I;
        const std::size_t Start = I;
        while (I < S.size() && S[I] != ' ' && S[I] != ',')
            ++I;
        if (I > Start)
            Out.push_back(S.substr(Start, I - Start));
    }
    return Out;
}

win::LONG Word(const std::vector<std::string_view>& Words, std::size_t Index,
               std::int64_t Default) {
    if (Index < Words.size())
        if (std::optional<int> V = ToInteger(Words[Index]))
            return *V;
    return static_cast<win::LONG>(Default);
}

win::LONG Sum(win::LONG A, std::int64_t B) {
    return static_cast<win::LONG>(std::clamp<std::int64_t>(
        A + B, std::numeric_limits<win::LONG>::min(), std::numeric_limits<win::LONG>::max()));
}

// The profile functions read a value back with one pair of enclosing quotation marks taken
// off: a text that has such a pair of its own gets one more.
std::string Quoted(const std::string& Text) {
    if (!Text.empty() && (Text.front() == '"' || Text.front() == '\'') &&
        Text.back() == Text.front())
        return '"' + Text + '"';
    return Text;
}

// kernel32 cuts a value that fills the buffer at its last byte, inside a character if that is
// where it falls, and the text would then read as no UTF-8 at all.
void DropCutCharacter(std::string& S) {
    for (std::size_t Back = 1; Back <= 3 && Back <= S.size(); ++Back) {
        const auto Byte = static_cast<unsigned char>(S[S.size() - Back]);
        if ((Byte & 0xC0) == 0x80)
            continue;
        const std::size_t Length = (Byte & 0xE0) == 0xC0   ? 2
                                   : (Byte & 0xF0) == 0xE0 ? 3
                                   : (Byte & 0xF8) == 0xF0 ? 4
                                                           : 1;
        if (Length > Back)
            S.resize(S.size() - Back);
        return;
    }
}

// The program writes UTF-8; a value that is no UTF-8 comes from a Windows station, whose file
// holds its ANSI code page, the Cyrillic one where these texts are typed.
std::string Decoded(const std::string& Bytes) {
    return IsUtf8(Bytes) ? Bytes : FromWindowsCyrillic(Bytes);
}

// Taken once, as the program's screen object does at start-up.
int ScreenPixelsPerInch() {
    static const int PixelsPerInch = [] {
        win::HDC DC = win::GetDC(nullptr);
        const int N = win::GetDeviceCaps(DC, win::LOGPIXELSY);
        win::ReleaseDC(nullptr, DC);
        return N;
    }();
    return PixelsPerInch;
}

// MinMaxPos and NormPos are stored once for each screen size.
std::string ScreenSize() {
    return "(" + std::to_string(win::GetSystemMetrics(win::SM_CXSCREEN)) + "x" +
           std::to_string(win::GetSystemMetrics(win::SM_CYSCREEN)) + ")";
}

// The settings file for one reading or save. Releasing it asks the profile functions to flush
// their cache, so that nothing holds the file between operations.
class TIniFile {
public:
    TIniFile(const std::string& FileName, const std::string& Section)
        : FFileName(FileName), FSection(Section) {}
    ~TIniFile() { win::WritePrivateProfileStringA(nullptr, nullptr, nullptr, FFileName.c_str()); }
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // Default when the key is absent.
    std::string ReadBytes(const std::string& Key, const std::string& Default) const {
        std::string Buffer(ReadBufferSize, '\0');
        const win::DWORD N =
            win::GetPrivateProfileStringA(FSection.c_str(), Key.c_str(), Default.c_str(),
                                          Buffer.data(), ReadBufferSize, FFileName.c_str());
        Buffer.resize(std::min<std::size_t>(N, Buffer.size()));
        if (N + 1 >= ReadBufferSize)
            DropCutCharacter(Buffer);
        return Buffer;
    }

    std::string ReadString(const std::string& Key) const { return Decoded(ReadBytes(Key, "")); }

    // Absent, empty, or no integer: nothing.
    std::optional<int> ReadInteger(const std::string& Key) const {
        return ToInteger(ReadString(Key));
    }

    // The key with the screen size, or the plain key when that is absent or empty.
    std::optional<std::string> ReadPosition(const std::string& Key) const {
        std::string Value = ReadString(Key + ScreenSize());
        if (Value.empty())
            Value = ReadString(Key);
        if (Value.empty())
            return std::nullopt;
        return Value;
    }

    void WriteString(const std::string& Key, const std::string& Value) const {
        if (!win::WritePrivateProfileStringA(FSection.c_str(), Key.c_str(), Value.c_str(),
                                             FFileName.c_str()))
            throw win::Exception("Unable to write to " + FFileName);
    }

    void WriteInteger(const std::string& Key, int Value) const {
        WriteString(Key, std::to_string(Value));
    }

private:
    std::string FFileName;
    std::string FSection;
};

std::string Position(win::LONG A, win::LONG B, win::LONG C, win::LONG D) {
    return std::to_string(A) + "," + std::to_string(B) + "," + std::to_string(C) + "," +
           std::to_string(D);
}

// The form's placement record; a hidden form's with SW_HIDE, so that applying it moves the
// window without showing it.
std::optional<win::WINDOWPLACEMENT> PlacementOf(win::HWND Wnd) {
    win::WINDOWPLACEMENT P{};
    P.length = sizeof P;
    if (!win::GetWindowPlacement(Wnd, &P))
        return std::nullopt;
    if (!win::IsWindowVisible(Wnd))
        P.showCmd = win::SW_HIDE;
    return P;
}

void ReadPlacement(win::HWND Wnd, const TIniFile& File) {
    std::optional<win::WINDOWPLACEMENT> P = PlacementOf(Wnd);
    if (!P)
        return;
    if (std::optional<int> Flags = File.ReadInteger("Flags"))
        P->flags = static_cast<win::UINT>(*Flags);
    bool Found = false;
    if (std::optional<std::string> V = File.ReadPosition("MinMaxPos")) {
        const std::vector<std::string_view> W = Words(*V);
        P->ptMinPosition = {Word(W, 0, 0), Word(W, 1, 0)};
        P->ptMaxPosition = {Word(W, 2, 0), Word(W, 3, 0)};
        Found = true;
    }
    const win::RECT Current = P->rcNormalPosition;
    if (std::optional<std::string> V = File.ReadPosition("NormPos")) {
        const std::vector<std::string_view> W = Words(*V);
        P->rcNormalPosition = {Word(W, 0, Current.left), Word(W, 1, Current.top),
                               Word(W, 2, Current.right), Word(W, 3, Current.bottom)};
        Found = true;
    }
    if (!Found ||
        File.ReadInteger("PixelsPerInch").value_or(ScreenPixelsPerInch()) != ScreenPixelsPerInch())
        return;
    // A stored size never changes a window of fixed size.
    if ((win::GetWindowLongA(Wnd, win::GWL_STYLE) & win::WS_THICKFRAME) == 0) {
        P->rcNormalPosition.right =
            Sum(P->rcNormalPosition.left, std::int64_t{Current.right} - Current.left);
        P->rcNormalPosition.bottom =
            Sum(P->rcNormalPosition.top, std::int64_t{Current.bottom} - Current.top);
    }
    win::SetWindowPlacement(Wnd, &*P);
}

void ReadState(win::HWND Wnd, win::HWND ApplicationWnd, const TIniFile& File, bool FirstReading) {
    const int ShowCmd = File.ReadInteger("ShowCmd").value_or(0);
    // Normal until the application minimises; the tray then takes the window.
    if ((ShowCmd == 2 || ShowCmd == 6 || ShowCmd == 7) && FirstReading)
        win::PostMessage(ApplicationWnd, win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
    win::WINDOWPLACEMENT P{};
    P.length = sizeof P;
    if (!win::GetWindowPlacement(Wnd, &P))
        return;
    const win::UINT State = ShowCmd == 3 ? win::SW_SHOWMAXIMIZED : win::SW_SHOWNORMAL;
    if (P.showCmd == State)
        return;
    // As on Windows, a hidden window is shown in that state now; the showing under way finds it
    // shown.
    P.showCmd = State;
    win::SetWindowPlacement(Wnd, &P);
}

} // namespace

TFormStorage::TFormStorage(win::TComponent* AOwner, win::TStoredForm& Form)
    : TComponent(AOwner), FForm(Form), FIniSection(Form.Name()) {
    std::string Program(4096, '\0');
    const win::DWORD N =
        win::GetModuleFileNameA(nullptr, Program.data(), static_cast<win::DWORD>(Program.size()));
    Program.resize(std::min<std::size_t>(N, Program.size()));
    FIniFileName = DefaultIniFileName(Program);
    FHooks.BeforeShow = [this] { LoadSettings(); };
    FHooks.CloseAllowed = [this] { SaveSettings(false); };
    FHooks.Destroying = [this] {
        if (!FSettingsSaved)
            SaveSettings(true);
    };
    // The save that counts when the program is killed after the session's end.
    FHooks.SessionEnding = [this] { SaveSettings(false); };
    FForm.AddHooks(&FHooks);
}

TFormStorage::~TFormStorage() {
    MarkDestroying();
    FForm.RemoveHooks(&FHooks);
}

std::string TFormStorage::DefaultIniFileName(const std::string& ProgramFile) {
#ifdef _WIN32
    std::string Name = ProgramFile.substr(ProgramFile.find_last_of("\\/:") + 1);
#else
    std::string Name = ProgramFile.substr(ProgramFile.rfind('/') + 1);
#endif
    // A leading dot makes a hidden file on Linux, not an extension.
    const std::size_t Dot = Name.rfind('.');
    if (Dot != std::string::npos && Dot > 0)
        Name.resize(Dot);
    return Name + ".INI";
}

std::vector<TFormStorage::TStoredProp> TFormStorage::StoredControls() const {
    std::vector<TStoredProp> Out;
    for (const std::string& Line : FStoredProps) {
        const std::string Entry = Trimmed(Line);
        const std::size_t Dot = Entry.find('.');
        if (Dot == std::string::npos || Dot == 0 || Dot + 1 >= Entry.size())
            continue;
        std::string Name = Entry.substr(0, Dot);
        std::string Property = Entry.substr(Dot + 1);
        if (!FForm.ControlText(Name, Property))
            continue;
        std::string Key = Name + "_" + Property;
        Out.push_back({std::move(Name), std::move(Property), std::move(Key)});
    }
    return Out;
}

void TFormStorage::LoadSettings() {
    try {
        ReadSettings();
    } catch (const std::exception& E) {
        win::HandleMessageException(E);
    }
}

void TFormStorage::ReadSettings() {
    // A stored minimised state sends the program to the tray at start-up only: each return
    // from the tray is a showing too, and would otherwise go straight back.
    const bool FirstReading = !FSettingsLoaded;
    FSettingsSaved = false;
    FKeptValues.clear();
    const win::HWND Wnd = FForm.Handle();
    {
        TIniFile File(FIniFileName, FIniSection);
        if (File.ReadInteger("FormVersion").value_or(0) >= FormVersion) {
            ReadPlacement(Wnd, File);
            ReadState(Wnd, FForm.ApplicationHandle(), File, FirstReading);
            for (const TStoredProp& S : StoredControls()) {
                const std::string Current =
                    FForm.ControlText(S.Control, S.Property).value_or(std::string());
                const std::string Stored = File.ReadBytes(S.Key, Current);
                try {
                    FForm.SetControlText(S.Control, S.Property,
                                         Trimmed(FirstCharacters(Decoded(Stored), MaxTextLength)));
                } catch (const std::exception&) {
                    // A text that cannot be set leaves the box as it was; the next is still read.
                }
                // Written back byte for byte while the box still shows what was read: a
                // translation into UTF-8 would make the file useless to the Windows station.
                if (!IsUtf8(Stored))
                    FKeptValues[S.Key] = {
                        FForm.ControlText(S.Control, S.Property).value_or(std::string()),
                        Trimmed(Stored)};
            }
        }
        FSettingsLoaded = true;
    }

    // Placed by the desktop, not by the record read: the next save writes this one.
    if (std::optional<win::WINDOWPLACEMENT> P = PlacementOf(Wnd)) {
        // The border of a window of fixed size.
        P->ptMaxPosition = {-win::GetSystemMetrics(win::SM_CXBORDER),
                            -win::GetSystemMetrics(win::SM_CYBORDER)};
        win::SetWindowPlacement(Wnd, &*P);
    }
}

void TFormStorage::SaveSettings(bool AtDestroy) {
    if (!FSettingsLoaded)
        return;
    try {
        WriteSettings(AtDestroy);
    } catch (const std::exception& E) {
        win::HandleMessageException(E);
    }
}

void TFormStorage::WriteSettings(bool AtDestroy) {
    TIniFile File(FIniFileName, FIniSection);
    File.WriteInteger("FormVersion", FormVersion);

    win::WINDOWPLACEMENT P{};
    P.length = sizeof P;
    win::GetWindowPlacement(FForm.Handle(), &P);
    // In the tray the window is hidden, not minimised: the application is.
    if (win::IsIconic(FForm.ApplicationHandle()))
        P.showCmd = win::SW_SHOWMINIMIZED;
    File.WriteInteger("Flags", static_cast<int>(P.flags));
    File.WriteInteger("ShowCmd", static_cast<int>(P.showCmd));
    File.WriteInteger("PixelsPerInch", ScreenPixelsPerInch());
    const std::string Size = ScreenSize();
    const std::string MinMax =
        Position(P.ptMinPosition.x, P.ptMinPosition.y, P.ptMaxPosition.x, P.ptMaxPosition.y);
    File.WriteString("MinMaxPos" + Size, MinMax);
    File.WriteString("MinMaxPos", MinMax);
    const win::RECT& R = P.rcNormalPosition;
    const std::string Normal = Position(R.left, R.top, R.right, R.bottom);
    File.WriteString("NormPos" + Size, Normal);
    File.WriteString("NormPos", Normal);
    File.WriteString("Visible", AtDestroy ? "1" : "0");

    for (const TStoredProp& S : StoredControls()) {
        const std::string Text =
            OneLine(Trimmed(FForm.ControlText(S.Control, S.Property).value_or(std::string())));
        const auto Kept = FKeptValues.find(S.Key);
        if (Kept != FKeptValues.end() && OneLine(Trimmed(Kept->second.Text)) == Text)
            File.WriteString(S.Key, Quoted(Kept->second.Bytes));
        else
            File.WriteString(S.Key, Quoted(Text));
    }
    FSettingsSaved = true;
}
