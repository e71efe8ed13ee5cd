#include "platform/profile/posix/IniText.h"

#include <cstring>

namespace ini {
namespace {

using win::DWORD;

constexpr std::string_view Bom = "\xEF\xBB\xBF";
constexpr std::string_view CrLf = "\r\n";

bool IsBlank(char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\v' || C == '\f';
}

std::string_view TrimLeft(std::string_view S) {
    while (!S.empty() && IsBlank(S.front()))
        S.remove_prefix(1);
    return S;
}

char Lower(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

bool SameName(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I)
        if (Lower(A[I]) != Lower(B[I]))
            return false;
    return true;
}

struct TLine {
    std::size_t Begin; // first byte
    std::size_t End;   // past the last byte before the line end
    std::size_t Next;  // past the line end; equals End on a last line without one
};

// Lines end in LF or CRLF; a CR elsewhere is a blank inside the line.
class TLines {
public:
    explicit TLines(std::string_view Text)
        : FText(Text), FPos(Text.starts_with(Bom) ? Bom.size() : 0) {}
    bool Next(TLine& Line) {
        if (FPos >= FText.size())
            return false;
        std::size_t Lf = FText.find('\n', FPos);
        Line.Begin = FPos;
        if (Lf == std::string_view::npos) {
            Line.End = Line.Next = FText.size();
        } else {
            Line.End = Lf > FPos && FText[Lf - 1] == '\r' ? Lf - 1 : Lf;
            Line.Next = Lf + 1;
        }
        FPos = Line.Next;
        return true;
    }

private:
    std::string_view FText;
    std::size_t FPos;
};

enum class TKind { Other, Section, Entry };

struct TParsed {
    TKind Kind = TKind::Other;
    std::string_view Name; // of the section or the key
    std::string_view Value;
};

TParsed Parse(std::string_view Text, const TLine& Line) {
    std::string_view S = TrimLeft(Text.substr(Line.Begin, Line.End - Line.Begin));
    if (S.empty() || S.front() == ';')
        return {};
    if (S.front() == '[') {
        S.remove_prefix(1);
        return {TKind::Section, Trim(S.substr(0, S.find(']'))), {}};
    }
    std::size_t Eq = S.find('=');
    if (Eq == std::string_view::npos)
        return {};
    return {TKind::Entry, TrimRight(S.substr(0, Eq)), Trim(S.substr(Eq + 1))};
}

std::string Entry(std::string_view Key, std::string_view Value) {
    std::string S;
    S.reserve(Key.size() + Value.size() + 3);
    S.append(Key).append("=").append(Value).append(CrLf);
    return S;
}

// What a file that ends without a line end needs before a line is added.
std::string_view MissingLineEnd(std::string_view Text) {
    if (Text.empty() || Text == Bom || Text.back() == '\n')
        return {};
    return Text.back() == '\r' ? std::string_view("\n") : CrLf;
}

bool HasLineBreak(std::string_view S) {
    return S.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

std::string_view TrimRight(std::string_view S) {
    while (!S.empty() && IsBlank(S.back()))
        S.remove_suffix(1);
    return S;
}

std::string_view Trim(std::string_view S) {
    return TrimRight(TrimLeft(S));
}

// The value of Key in the first section named App.
std::optional<std::string_view> FindValue(std::string_view Text, std::string_view App,
                                          std::string_view Key) {
    TLines Lines(Text);
    TLine Line;
    bool InSection = false;
    while (Lines.Next(Line)) {
        TParsed P = Parse(Text, Line);
        if (P.Kind == TKind::Section) {
            if (InSection)
                return std::nullopt;
            InSection = SameName(P.Name, App);
        } else if (InSection && P.Kind == TKind::Entry && SameName(P.Name, Key)) {
            return P.Value;
        }
    }
    return std::nullopt;
}

// The names that a null section or key asks for, each followed by a NUL; cut
// off once Limit is reached, as the caller cuts it there anyway.
std::string ListNames(std::string_view Text, std::optional<std::string_view> App,
                      std::size_t Limit) {
    std::string List;
    TLines Lines(Text);
    TLine Line;
    bool InSection = false;
    while (List.size() < Limit && Lines.Next(Line)) {
        TParsed P = Parse(Text, Line);
        if (!App) {
            if (P.Kind == TKind::Section)
                List.append(P.Name).push_back('\0');
        } else if (P.Kind == TKind::Section) {
            if (InSection)
                break;
            InSection = SameName(P.Name, *App);
        } else if (InSection && P.Kind == TKind::Entry) {
            List.append(P.Name).push_back('\0');
        }
    }
    return List;
}

std::string_view ReadValue(std::string_view Text, std::string_view App, std::string_view Key,
                           std::string_view Default, bool& Found) {
    std::optional<std::string_view> Value = FindValue(Text, App, Key);
    Found = Value.has_value();
    return Found ? Unquoted(*Value) : TrimRight(Default);
}

std::string_view Unquoted(std::string_view Value) {
    if (Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') &&
        Value.back() == Value.front())
        return Value.substr(1, Value.size() - 2);
    return Value;
}

win::DWORD CopyText(std::string_view S, char* Out, DWORD Size) {
    S = S.substr(0, S.find('\0'));
    std::size_t N = S.size() < Size ? S.size() : Size - 1;
    if (N < S.size()) {
        // Back off to the lead byte of a UTF-8 sequence that the cut would split.
        std::size_t Lead = N;
        while (Lead > 0 && N - Lead < 3 && (static_cast<unsigned char>(S[Lead]) & 0xC0) == 0x80)
            --Lead;
        if (Lead < N && static_cast<unsigned char>(S[Lead]) >= 0xC0)
            N = Lead;
    }
    std::memcpy(Out, S.data(), N);
    Out[N] = '\0';
    return static_cast<DWORD>(N);
}

win::DWORD CopyList(std::string_view List, char* Out, DWORD Size) {
    if (Size < 2) {
        Out[0] = '\0';
        return 0;
    }
    if (List.size() + 1 <= Size) {
        std::memcpy(Out, List.data(), List.size());
        Out[List.size()] = '\0';
        if (List.empty())
            Out[1] = '\0';
        return static_cast<DWORD>(List.size());
    }
    std::memcpy(Out, List.data(), Size - 2);
    Out[Size - 2] = '\0';
    Out[Size - 1] = '\0';
    return Size - 2;
}

std::string WithValue(std::string_view Text, std::string_view App, std::string_view Key,
                      std::string_view Value) {
    TLines Lines(Text);
    TLine Line;
    std::optional<TLine> Last; // of the section: its header or its last entry
    while (Lines.Next(Line)) {
        TParsed P = Parse(Text, Line);
        if (P.Kind == TKind::Section) {
            if (Last)
                break;
            if (SameName(P.Name, App))
                Last = Line;
        } else if (Last && P.Kind == TKind::Entry) {
            if (SameName(P.Name, Key)) {
                // The key keeps its spelling and indentation; only the value changes.
                std::size_t KeyEnd =
                    static_cast<std::size_t>(P.Name.data() - Text.data()) + P.Name.size();
                std::string S(Text.substr(0, KeyEnd));
                S.append("=").append(Value).append(Text.substr(Line.End));
                return S;
            }
            Last = Line;
        }
    }
    std::string S;
    if (Last) {
        S.reserve(Text.size() + Key.size() + Value.size() + 5);
        if (Last->Next == Last->End) {
            S.append(Text).append(MissingLineEnd(Text)).append(Entry(Key, Value));
        } else {
            S.append(Text.substr(0, Last->Next))
                .append(Entry(Key, Value))
                .append(Text.substr(Last->Next));
        }
        return S;
    }
    S.reserve(Text.size() + App.size() + Key.size() + Value.size() + 9);
    S.append(Text).append(MissingLineEnd(Text));
    S.append("[").append(App).append("]").append(CrLf).append(Entry(Key, Value));
    return S;
}

// The text without every section named App (Key null) or without the entries
// of Key in them; nullopt when there is nothing to delete.
std::optional<std::string> WithoutEntries(std::string_view Text, std::string_view App,
                                          const std::optional<std::string_view>& Key) {
    std::string S;
    std::size_t Copied = 0;
    bool Deleted = false;
    bool InSection = false;
    TLines Lines(Text);
    TLine Line;
    while (Lines.Next(Line)) {
        TParsed P = Parse(Text, Line);
        if (P.Kind == TKind::Section)
            InSection = SameName(P.Name, App);
        bool Drop = InSection && (!Key || (P.Kind == TKind::Entry && SameName(P.Name, *Key)));
        if (Drop) {
            S.append(Text.substr(Copied, Line.Begin - Copied));
            Copied = Line.Next;
            Deleted = true;
        }
    }
    if (!Deleted)
        return std::nullopt;
    S.append(Text.substr(Copied));
    return S;
}

bool IsSectionName(std::string_view App) {
    return !HasLineBreak(App) && App.find(']') == std::string_view::npos;
}

bool IsKey(std::string_view Key) {
    return !Key.empty() && !HasLineBreak(Key) && Key.find('=') == std::string_view::npos &&
           Key.front() != '[' && Key.front() != ';';
}

bool IsValue(std::string_view Value) {
    return !HasLineBreak(Value);
}

} // namespace ini
