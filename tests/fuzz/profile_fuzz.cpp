// Any bytes as the settings file, through the INI text rules in memory: the program's reads of
// it, then one write of a key and its deletion.
//
// Every read gives a terminated text that fits its buffer, a small buffer a prefix of what the
// 2048-byte one gives. The write reads back as written, changes no other key's value, and leaves
// every byte outside the written line as it was; the deletion leaves the key absent and every
// other key's value as it was. Which key and value are written follows from a hash of the input.
#include "platform/profile/posix/IniText.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* Section = "Set";

struct TKey {
    const char* Name;
    const char* Default;
};

// What the form storage reads, with the defaults it gives; "Visible" is only ever written.
constexpr TKey Keys[] = {
    {"FormVersion", "0"},
    {"Flags", "0"},
    {"ShowCmd", "0"},
    {"PixelsPerInch", "96"},
    {"MinMaxPos(1024x768)", ""},
    {"MinMaxPos", ""},
    {"NormPos(1024x768)", ""},
    {"NormPos", ""},
    {"Edit1_Text", "169.254.146.31"},
    {"ComboBox1_Text", "224.0.0.1"},
    {"Visible", nullptr},
};

constexpr std::size_t BigSize = 2048;
constexpr std::uint32_t SmallSizes[] = {1, 2, 3, 16};

struct TValue {
    std::string Written;
    std::string ReadBack; // through the 2048-byte buffer
};

const std::vector<TValue>& Values() {
    static const std::vector<TValue> V = {
        {"0", "0"},
        {"", ""},
        {"-32000,-32000,-1,-1", "-32000,-32000,-1,-1"},
        {"\"'224.0.0.1'\"", "'224.0.0.1'"},
        {"\"\"\"\"", "\"\""},
        {"a=b;[c]", "a=b;[c]"},
        {"\xD0\x9A\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB", "\xD0\x9A\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB"},
        {std::string(2100, 'x'), std::string(BigSize - 1, 'x')},
    };
    return V;
}

std::string Escaped(std::string_view S) {
    std::string Out;
    for (unsigned char C : S) {
        if (C >= 0x20 && C < 0x7F && C != '\\') {
            Out.push_back(static_cast<char>(C));
        } else {
            char Hex[5];
            std::snprintf(Hex, sizeof Hex, "\\x%02X", C);
            Out.append(Hex);
        }
    }
    return Out;
}

[[noreturn]] void Fail(const std::string& What, std::string_view Old = {},
                       std::string_view New = {}) {
    std::fprintf(stderr, "profile_fuzz: %s\n", What.c_str());
    if (!Old.empty() || !New.empty())
        std::fprintf(stderr, "before: \"%s\"\nafter:  \"%s\"\n", Escaped(Old).c_str(),
                     Escaped(New).c_str());
    std::abort();
}

// One read into a buffer of exactly Size bytes, so that a write past it is caught.
std::string Read(std::string_view Text, const TKey& Key, std::uint32_t Size) {
    std::vector<char> Buffer(Size, '\x7F');
    bool Found = false;
    const win::DWORD N = ini::CopyText(ini::ReadValue(Text, Section, Key.Name, Key.Default, Found),
                                       Buffer.data(), Size);
    if (N >= Size || Buffer[N] != '\0' || std::strlen(Buffer.data()) != N)
        Fail(std::string("read of ") + Key.Name + " gives a length that is not its text's");
    return std::string(Buffer.data(), N);
}

// The key's value through the 2048-byte buffer; with Small, the small buffers checked against it.
std::string ReadKey(std::string_view Text, const TKey& Key, bool Small = false) {
    const std::string Big = Read(Text, Key, BigSize);
    if (Big.find('\n') != std::string::npos)
        Fail(std::string("the value of ") + Key.Name + " spans lines");
    if (!Small)
        return Big;
    for (std::uint32_t Size : SmallSizes) {
        const std::string Cut = Read(Text, Key, Size);
        // A cut may back off to the start of a UTF-8 sequence, at most 3 bytes.
        const bool Whole = Big.size() < Size;
        if (Big.compare(0, Cut.size(), Cut) != 0 || (Whole && Cut != Big) ||
            (!Whole && Cut.size() + 3 < Size - 1))
            Fail(std::string("read of ") + Key.Name + " into " + std::to_string(Size) +
                 " bytes gives \"" + Escaped(Cut) + "\", of \"" + Escaped(Big) + "\"");
    }
    return Big;
}

std::string_view LineEndOf(std::string_view Line) {
    if (Line.ends_with("\r\n"))
        return "\r\n";
    if (Line.ends_with("\n"))
        return "\n";
    return {};
}

bool SameName(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I)
        if (std::tolower(static_cast<unsigned char>(A[I])) !=
            std::tolower(static_cast<unsigned char>(B[I])))
            return false;
    return true;
}

bool IsBlank(char C) {
    return C != '\0' && std::strchr(" \t\r\v\f", C) != nullptr;
}

// The indentation and key of Line (with its line end) when it is the entry Key=Value, the key
// spelt in any case; empty when it is not.
std::string_view EntryKey(std::string_view Line, std::string_view Key, std::string_view Value) {
    Line.remove_suffix(LineEndOf(Line).size());
    const std::string Tail = "=" + std::string(Value);
    if (!Line.ends_with(Tail))
        return {};
    Line.remove_suffix(Tail.size());
    std::string_view Name = Line;
    while (!Name.empty() && IsBlank(Name.front()))
        Name.remove_prefix(1);
    return SameName(Name, Key) ? Line : std::string_view();
}

// Whether New is Old with the entry written at the line [Begin, End) of New, whose indentation
// and key are Key: in place of the value of the same key's line of Old that starts there; inserted
// there as a new CRLF line; or added at the end, after a line end that Old lacked and a new
// section's header.
bool OnlyLineChanged(std::string_view Old, std::string_view New, std::size_t Begin, std::size_t End,
                     std::string_view Key) {
    const std::string_view Line = New.substr(Begin, End - Begin);
    const std::string_view After = New.substr(End);
    if (Begin <= Old.size() && Old.substr(0, Begin) == New.substr(0, Begin)) {
        const std::size_t Lf = Old.find('\n', Begin);
        const std::size_t OldEnd = Lf == std::string_view::npos ? Old.size() : Lf + 1;
        std::string_view OldLine = Old.substr(Begin, OldEnd - Begin);
        const bool SameEnd = LineEndOf(OldLine) == LineEndOf(Line);
        bool SameKey = OldLine.starts_with(Key);
        if (SameKey) {
            OldLine.remove_prefix(Key.size());
            while (!OldLine.empty() && IsBlank(OldLine.front()))
                OldLine.remove_prefix(1);
            SameKey = OldLine.starts_with('=');
        }
        if (SameKey && SameEnd && Old.substr(OldEnd) == After)
            return true;
        if (LineEndOf(Line) == "\r\n" && Old.substr(Begin) == After)
            return true;
    }
    if (!After.empty() || LineEndOf(Line) != "\r\n" || !New.starts_with(Old))
        return false;
    std::string_view Added = New.substr(Old.size(), Begin - Old.size());
    if (Added.ends_with("[Set]\r\n"))
        Added.remove_suffix(7);
    const bool Ended = Old.empty() || Old == "\xEF\xBB\xBF" || Old.ends_with('\n');
    return Added.empty() ? Ended
                         : !Ended && (Added == "\r\n" || (Added == "\n" && Old.ends_with('\r')));
}

bool WrittenInPlace(std::string_view Old, std::string_view New, std::string_view Key,
                    std::string_view Value) {
    // The entry follows its section's header, so it starts after a line end.
    for (std::size_t Lf = New.find('\n'); Lf != std::string_view::npos; Lf = New.find('\n', Lf)) {
        const std::size_t Begin = ++Lf;
        const std::size_t Next = New.find('\n', Begin);
        const std::size_t End = Next == std::string_view::npos ? New.size() : Next + 1;
        const std::string_view Written = EntryKey(New.substr(Begin, End - Begin), Key, Value);
        if (!Written.empty() && OnlyLineChanged(Old, New, Begin, End, Written))
            return true;
    }
    return false;
}

std::uint32_t Hash(const std::uint8_t* Data, std::size_t Size) {
    std::uint32_t H = 2166136261u;
    for (std::size_t I = 0; I < Size; ++I)
        H = (H ^ Data[I]) * 16777619u;
    return H;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string Old(reinterpret_cast<const char*>(Data), Size);

    std::vector<std::string> Before;
    for (const TKey& Key : Keys)
        Before.push_back(Key.Default != nullptr ? ReadKey(Old, Key, true) : "");

    const std::uint32_t H = Hash(Data, Size);
    const std::size_t Written = H % std::size(Keys);
    const TKey& Key = Keys[Written];
    const TValue& Value = Values()[H / std::size(Keys) % Values().size()];
    if (!ini::IsSectionName(Section) || !ini::IsKey(Key.Name) || !ini::IsValue(Value.Written))
        Fail(std::string("writing ") + Key.Name + " is refused");
    const std::string New = ini::WithValue(Old, Section, Key.Name, Value.Written);

    if (!WrittenInPlace(Old, New, Key.Name, Value.Written))
        Fail(std::string("writing ") + Key.Name + " changed bytes outside its line", Old, New);
    const TKey WrittenKey{Key.Name, "(absent)"};
    if (const std::string Got = ReadKey(New, WrittenKey); Got != Value.ReadBack)
        Fail(std::string(Key.Name) + " reads back as \"" + Escaped(Got) + "\"", Old, New);
    auto OthersKept = [&](std::string_view Text, const char* After) {
        for (std::size_t I = 0; I < std::size(Keys); ++I)
            if (I != Written && Keys[I].Default != nullptr && ReadKey(Text, Keys[I]) != Before[I])
                Fail(std::string(After) + " " + Key.Name + " changed the value of " + Keys[I].Name,
                     Old, Text);
    };
    OthersKept(New, "writing");

    // The entry just written is there to delete.
    const std::optional<std::string> Deleted = ini::WithoutEntries(New, Section, Key.Name);
    if (!Deleted)
        Fail(std::string("deleting ") + Key.Name + " found nothing", New);
    if (const std::string Got = ReadKey(*Deleted, WrittenKey); Got != "(absent)")
        Fail(std::string(Key.Name) + " reads as \"" + Escaped(Got) + "\" after its deletion", New,
             *Deleted);
    OthersKept(*Deleted, "deleting");
    return 0;
}
