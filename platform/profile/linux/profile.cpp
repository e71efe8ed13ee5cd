// The profile-string functions over a real file: read whole at every call, replaced whole at every
// write. Nothing is cached, so another program's edits are seen at once.
#include "platform/profile/profile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {
namespace {

// One value per thread, so a failure in one thread does not overwrite what another is about to
// read.
thread_local DWORD LastError = ERROR_SUCCESS;

DWORD ErrorOf(int Errno) {
    switch (Errno) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        // An errno without a case of its own still becomes an error, so a failure is not taken for
        // success.
        return ERROR_GEN_FAILURE;
    }
}

// Sets the error and gives FALSE in one step, so a failing path is a single return.
// MakeDirectories uses it as a bool.
BOOL Fail(DWORD Error) {
    LastError = Error;
    return FALSE;
}

// Owns one descriptor and closes it on every way out of a scope. Copying is deleted because two
// owners would close the same number twice.
class TFd {
public:
    explicit TFd(int Fd) : FFd(Fd) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    int Get() const { return FFd; }
    // close() reports the write-back errors of some file systems (NFS).
    bool Close() {
        int Fd = FFd;
        // Cleared before the close, whatever its result, so the destructor cannot close a number
        // that another thread has been given since.
        FFd = -1;
        return ::close(Fd) == 0;
    }

private:
    int FFd;
};

// --- The text of the file -----------------------------------------------------------------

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

std::string_view TrimRight(std::string_view S) {
    while (!S.empty() && IsBlank(S.back()))
        S.remove_suffix(1);
    return S;
}

std::string_view Trim(std::string_view S) {
    return TrimRight(TrimLeft(S));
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
std::string ListNames(std::string_view Text, const char* App, std::size_t Limit) {
    std::string List;
    TLines Lines(Text);
    TLine Line;
    bool InSection = false;
    while (List.size() < Limit && Lines.Next(Line)) {
        TParsed P = Parse(Text, Line);
        if (App == nullptr) {
            if (P.Kind == TKind::Section)
                List.append(P.Name).push_back('\0');
        } else if (P.Kind == TKind::Section) {
            if (InSection)
                break;
            InSection = SameName(P.Name, Trim(App));
        } else if (InSection && P.Kind == TKind::Entry) {
            List.append(P.Name).push_back('\0');
        }
    }
    return List;
}

std::string_view Unquoted(std::string_view Value) {
    if (Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') &&
        Value.back() == Value.front())
        return Value.substr(1, Value.size() - 2);
    return Value;
}

DWORD CopyText(std::string_view S, char* Out, DWORD Size) {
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

DWORD CopyList(std::string_view List, char* Out, DWORD Size) {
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

// --- The file -----------------------------------------------------------------------------

std::string ConfigDirectory() {
    std::string Dir;
    const char* Xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path counts; a relative or empty one falls through to HOME, and that in
    // turn to the password entry of the effective user. An empty result means none of them served.
    if (Xdg != nullptr && Xdg[0] == '/') {
        Dir = Xdg;
    } else {
        const char* Home = std::getenv("HOME");
        if (Home != nullptr && Home[0] == '/') {
            Dir = Home;
        } else {
            // The strings of Pw lie in this buffer, so pw_dir has to be copied before the buffer
            // goes.
            std::vector<char> Buffer(16384);
            passwd Pw;
            passwd* Found = nullptr;
            if (getpwuid_r(geteuid(), &Pw, Buffer.data(), Buffer.size(), &Found) != 0 ||
                Found == nullptr || Pw.pw_dir == nullptr || Pw.pw_dir[0] != '/')
                return {};
            Dir = Pw.pw_dir;
        }
        while (Dir.size() > 1 && Dir.back() == '/')
            Dir.pop_back();
        // A home of "/" already ends in the slash, so it gives "/.config" and not "//.config".
        Dir.append(Dir == "/" ? ".config" : "/.config");
    }
    while (Dir.size() > 1 && Dir.back() == '/')
        Dir.pop_back();
    return Dir;
}

bool MakeDirectories(const std::string& Dir) {
    struct stat St;
    // Starting at 1 skips the leading slash, which would give an empty first part. "/a/b" is
    // handled as "/a", then "/a/b".
    std::size_t From = 1;
    for (;;) {
        std::size_t Slash = Dir.find('/', From);
        std::string Part = Dir.substr(0, Slash);
        if (::stat(Part.c_str(), &St) != 0) {
            // EEXIST is no failure: another process may have made the directory between the stat
            // and the mkdir.
            if (errno != ENOENT || (::mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST))
                return Fail(ErrorOf(errno));
        } else if (!S_ISDIR(St.st_mode)) {
            return Fail(ERROR_PATH_NOT_FOUND);
        }
        if (Slash == std::string::npos)
            return true;
        From = Slash + 1;
    }
}

// The path that a file name given to the profile functions stands for; empty
// (LastError set) when there is none.
std::string ProfilePath(const char* FileName, bool ForWriting) {
    if (FileName == nullptr || FileName[0] == '\0') {
        LastError = ERROR_INVALID_PARAMETER;
        return {};
    }
    // A name with a slash is used as it stands, relative to the current directory if it does not
    // start with one. A bare name belongs in the configuration directory, which only a write
    // creates; a read leaves no directories behind.
    if (std::strchr(FileName, '/') != nullptr)
        return FileName;
    std::string Dir = ConfigDirectory();
    if (Dir.empty()) {
        LastError = ERROR_PATH_NOT_FOUND;
        return {};
    }
    if (ForWriting && !MakeDirectories(Dir))
        return {};
    return Dir + "/" + FileName;
}

// State starts as Failed, so an early return needs only to set LastError. Text may hold part of a
// file after a failed read and counts only when State is Read; for a missing file it is empty. St
// is used by SaveFile only after a full read.
struct TFile {
    enum { Read, Missing, Failed } State = Failed;
    std::string Text;
    struct stat St {};
};

// Never opens a FIFO or device for good: the open does not block, and only a
// regular file is read.
TFile LoadFile(const std::string& Path) {
    TFile File;
    TFd Fd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (Fd.Get() < 0) {
        // Missing is kept apart from Failed because a write may start a new file in the first
        // case, but in the second would replace contents it never saw.
        File.State = errno == ENOENT ? TFile::Missing : TFile::Failed;
        LastError = ErrorOf(errno);
        return File;
    }
    if (::fstat(Fd.Get(), &File.St) != 0) {
        LastError = ErrorOf(errno);
        return File;
    }
    if (!S_ISREG(File.St.st_mode)) {
        LastError = ERROR_ACCESS_DENIED;
        return File;
    }
    // Checked before the reserve, so an oversized file costs no allocation.
    if (File.St.st_size > static_cast<off_t>(PROFILE_MAX_FILE_SIZE)) {
        LastError = ERROR_FILE_TOO_LARGE;
        return File;
    }
    File.Text.reserve(static_cast<std::size_t>(File.St.st_size));
    char Chunk[65536];
    for (;;) {
        ssize_t N = ::read(Fd.Get(), Chunk, sizeof Chunk);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0) {
            LastError = ErrorOf(errno);
            return File;
        }
        if (N == 0)
            break;
        // The file may grow while it is read.
        if (File.Text.size() + static_cast<std::size_t>(N) > PROFILE_MAX_FILE_SIZE) {
            LastError = ERROR_FILE_TOO_LARGE;
            return File;
        }
        File.Text.append(Chunk, static_cast<std::size_t>(N));
    }
    File.State = TFile::Read;
    return File;
}

bool WriteAll(int Fd, std::string_view Text) {
    while (!Text.empty()) {
        // A write may take fewer bytes than offered, so the part taken is removed and the rest
        // offered again.
        ssize_t N = ::write(Fd, Text.data(), Text.size());
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0) {
            // A write of zero bytes sets no errno, and the caller would otherwise report a stale
            // one.
            if (N == 0)
                errno = ENOSPC;
            return false;
        }
        Text.remove_prefix(static_cast<std::size_t>(N));
    }
    return true;
}

// A new file beside the old one, flushed and renamed over it: whatever fails,
// the old file stays whole.
BOOL SaveFile(const std::string& Path, std::string_view Text, const TFile& Old) {
    std::size_t Slash = Path.rfind('/');
    std::string Dir = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
    std::string Prefix = Path.substr(0, Slash + 1) + "." + Path.substr(Slash + 1) + "." +
                         std::to_string(::getpid()) + ".";
    std::string Temp;
    int Fd = -1;
    for (int N = 0; N < 100 && Fd < 0; ++N) {
        Temp = Prefix + std::to_string(N);
        Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (Fd < 0 && errno != EEXIST)
            return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorOf(errno));
    }
    if (Fd < 0)
        return Fail(ERROR_ACCESS_DENIED);
    TFd File(Fd);
    if (Old.State == TFile::Read) {
        // Owner first: a change of owner clears the set-id bits that the mode restores.
        if (::fchown(Fd, Old.St.st_uid, Old.St.st_gid) != 0) {
        }
        if (::fchmod(Fd, Old.St.st_mode & 07777) != 0) {
        }
    }
    if (!WriteAll(Fd, Text) || ::fsync(Fd) != 0 || !File.Close() ||
        ::rename(Temp.c_str(), Path.c_str()) != 0) {
        int Error = errno;
        ::unlink(Temp.c_str());
        return Fail(ErrorOf(Error));
    }
    // The rename itself reaches the disk with the directory.
    TFd DirFd(::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (DirFd.Get() >= 0)
        ::fsync(DirFd.Get());
    LastError = ERROR_SUCCESS;
    return TRUE;
}

bool HasLineBreak(std::string_view S) {
    return S.find_first_of("\r\n") != std::string_view::npos;
}

BOOL WriteProfile(const char* App, const char* Key, const char* Value, const char* FileName) {
    std::string_view Section = Trim(App);
    if (HasLineBreak(Section) || Section.find(']') != std::string_view::npos)
        return Fail(ERROR_INVALID_PARAMETER);
    std::optional<std::string_view> Name;
    if (Key != nullptr) {
        Name = Trim(Key);
        if (Name->empty() || HasLineBreak(*Name) || Name->find('=') != std::string_view::npos ||
            Name->front() == '[' || Name->front() == ';')
            return Fail(ERROR_INVALID_PARAMETER);
    }
    if (Value != nullptr && HasLineBreak(Value))
        return Fail(ERROR_INVALID_PARAMETER);

    std::string Path = ProfilePath(FileName, true);
    if (Path.empty())
        return FALSE;
    // Write through a symbolic link, not over it.
    struct stat Link;
    if (::lstat(Path.c_str(), &Link) == 0 && S_ISLNK(Link.st_mode)) {
        char* Target = ::realpath(Path.c_str(), nullptr);
        if (Target == nullptr)
            return Fail(ErrorOf(errno));
        Path = Target;
        std::free(Target);
    }
    TFile Old = LoadFile(Path);
    if (Old.State == TFile::Failed)
        return FALSE;

    if (Name && Value != nullptr)
        return SaveFile(Path, WithValue(Old.Text, Section, *Name, Value), Old);
    std::optional<std::string> Text = WithoutEntries(Old.Text, Section, Name);
    if (!Text) {
        LastError = ERROR_SUCCESS;
        return TRUE;
    }
    return SaveFile(Path, *Text, Old);
}

} // namespace

DWORD GetLastError() {
    return LastError;
}
void SetLastError(DWORD dwErrCode) {
    LastError = dwErrCode;
}

UINT GetWindowsDirectoryA(char* lpBuffer, UINT uSize) {
    try {
        std::string Dir = ConfigDirectory();
        if (Dir.empty()) {
            LastError = ERROR_PATH_NOT_FOUND;
            return 0;
        }
        // Too small a buffer gets nothing but the size needed, NUL included; success gives the
        // length without it. For "/home/u/.config", 15 characters, a uSize of 15 returns 16 and a
        // uSize of 16 returns 15.
        if (lpBuffer == nullptr || Dir.size() >= uSize)
            return static_cast<UINT>(Dir.size() + 1);
        std::memcpy(lpBuffer, Dir.c_str(), Dir.size() + 1);
        return static_cast<UINT>(Dir.size());
    } catch (const std::bad_alloc&) {
        LastError = ERROR_NOT_ENOUGH_MEMORY;
        return 0;
    }
}

DWORD GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpDefault,
                               char* lpReturnedString, DWORD nSize, const char* lpFileName) {
    if (lpReturnedString == nullptr || nSize == 0) {
        LastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    std::string_view Default = TrimRight(lpDefault != nullptr ? lpDefault : "");
    try {
        TFile File;
        std::string Path = ProfilePath(lpFileName, false);
        if (!Path.empty())
            File = LoadFile(Path);
        if (lpAppName == nullptr || lpKeyName == nullptr) {
            std::string List;
            if (File.State == TFile::Read) {
                LastError = ERROR_SUCCESS;
                List = ListNames(File.Text, lpAppName, nSize);
            }
            return CopyList(List, lpReturnedString, nSize);
        }
        if (File.State == TFile::Read) {
            std::optional<std::string_view> Value =
                FindValue(File.Text, Trim(lpAppName), Trim(lpKeyName));
            if (Value) {
                LastError = ERROR_SUCCESS;
                return CopyText(Unquoted(*Value), lpReturnedString, nSize);
            }
            LastError = ERROR_FILE_NOT_FOUND;
        }
        return CopyText(Default, lpReturnedString, nSize);
    } catch (const std::bad_alloc&) {
        LastError = ERROR_NOT_ENOUGH_MEMORY;
        return CopyText(Default, lpReturnedString, nSize);
    }
}

BOOL WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpString,
                                const char* lpFileName) {
    // With no cache to flush, the all-null call has nothing to do: it returns FALSE and leaves no
    // error.
    if (lpAppName == nullptr && lpKeyName == nullptr && lpString == nullptr)
        return Fail(ERROR_SUCCESS);
    if (lpAppName == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    try {
        return WriteProfile(lpAppName, lpKeyName, lpString, lpFileName);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
