// The profile-string functions over a real file: read whole at every call, replaced whole at every
// write. Nothing is cached, so another program's edits are seen at once. The text rules are
// IniText's; here are the file, its safe replacement and the errors.
#include "platform/profile/profile.h"

#include "platform/profile/posix/IniText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {
namespace {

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
        return ERROR_GEN_FAILURE;
    }
}

BOOL Fail(DWORD Error) {
    LastError = Error;
    return FALSE;
}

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
        FFd = -1;
        return ::close(Fd) == 0;
    }

private:
    int FFd;
};

std::string ConfigDirectory() {
    std::string Dir;
    const char* Xdg = std::getenv("XDG_CONFIG_HOME");
    if (Xdg != nullptr && Xdg[0] == '/') {
        Dir = Xdg;
    } else {
        const char* Home = std::getenv("HOME");
        if (Home != nullptr && Home[0] == '/') {
            Dir = Home;
        } else {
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
        Dir.append(Dir == "/" ? ".config" : "/.config");
    }
    while (Dir.size() > 1 && Dir.back() == '/')
        Dir.pop_back();
    return Dir;
}

bool MakeDirectories(const std::string& Dir) {
    struct stat St;
    std::size_t From = 1;
    for (;;) {
        std::size_t Slash = Dir.find('/', From);
        std::string Part = Dir.substr(0, Slash);
        if (::stat(Part.c_str(), &St) != 0) {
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
        ssize_t N = ::write(Fd, Text.data(), Text.size());
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0) {
            if (N == 0)
                errno = ENOSPC;
            return false;
        }
        Text.remove_prefix(static_cast<std::size_t>(N));
    }
    return true;
}

// The pid in the name of a temporary file that SaveFile made for the file named Base:
// ".<Base>.<pid>.<n>"; 0 for any other name.
pid_t TemporaryOwner(std::string_view Name, std::string_view Base) {
    if (!Name.starts_with('.') || Name.substr(1, Base.size()) != Base ||
        Name.substr(1 + Base.size(), 1) != ".")
        return 0;
    Name.remove_prefix(Base.size() + 2);
    const std::size_t Dot = Name.find('.');
    const std::string_view Pid = Name.substr(0, Dot);
    const std::string_view Number = Dot == std::string_view::npos ? "" : Name.substr(Dot + 1);
    auto Digits = [](std::string_view S) {
        return !S.empty() && S.size() <= 9 && S.find_first_not_of("0123456789") == S.npos;
    };
    if (!Digits(Pid) || !Digits(Number))
        return 0;
    return static_cast<pid_t>(std::stol(std::string(Pid)));
}

// A save killed between writing its temporary file and the rename leaves that file, as large as
// the settings, for good; the next save takes away those of processes that no longer run.
void RemoveStaleTemporaries(const std::string& Dir, std::string_view Base) {
    DIR* D = ::opendir(Dir.c_str());
    if (D == nullptr)
        return;
    const int DirFd = ::dirfd(D);
    while (const dirent* E = ::readdir(D)) {
        const pid_t Owner = TemporaryOwner(E->d_name, Base);
        if (Owner <= 0 || Owner == ::getpid() || ::kill(Owner, 0) == 0 || errno != ESRCH)
            continue;
        struct stat St;
        if (::fstatat(DirFd, E->d_name, &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(St.st_mode))
            ::unlinkat(DirFd, E->d_name, 0);
    }
    ::closedir(D);
}

// A new file beside the old one, flushed and renamed over it: whatever fails,
// the old file stays whole.
BOOL SaveFile(const std::string& Path, std::string_view Text, const TFile& Old) {
    std::size_t Slash = Path.rfind('/');
    std::string Dir = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
    RemoveStaleTemporaries(Dir, std::string_view(Path).substr(Slash + 1));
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

BOOL WriteProfile(const char* App, const char* Key, const char* Value, const char* FileName) {
    std::string_view Section = ini::Trim(App);
    if (!ini::IsSectionName(Section))
        return Fail(ERROR_INVALID_PARAMETER);
    std::optional<std::string_view> Name;
    if (Key != nullptr) {
        Name = ini::Trim(Key);
        if (!ini::IsKey(*Name))
            return Fail(ERROR_INVALID_PARAMETER);
    }
    if (Value != nullptr && !ini::IsValue(Value))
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
        return SaveFile(Path, ini::WithValue(Old.Text, Section, *Name, Value), Old);
    std::optional<std::string> Text = ini::WithoutEntries(Old.Text, Section, Name);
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
        if (lpBuffer == nullptr || Dir.size() >= uSize)
            return static_cast<UINT>(Dir.size() + 1);
        std::memcpy(lpBuffer, Dir.c_str(), Dir.size() + 1);
        return static_cast<UINT>(Dir.size());
    } catch (const std::bad_alloc&) {
        LastError = ERROR_NOT_ENOUGH_MEMORY;
        return 0;
    }
}

DWORD GetModuleFileNameA(HMODULE hModule, char* lpFilename, DWORD nSize) {
    if (hModule != nullptr || (lpFilename == nullptr && nSize > 0)) {
        LastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    try {
        std::string Path(256, '\0');
        for (;;) {
            const ssize_t N = ::readlink("/proc/self/exe", Path.data(), Path.size());
            if (N < 0) {
                LastError = ErrorOf(errno);
                return 0;
            }
            if (static_cast<std::size_t>(N) < Path.size()) {
                Path.resize(static_cast<std::size_t>(N));
                break;
            }
            Path.resize(Path.size() * 2);
        }
        // A program file replaced (by an upgrade) or removed while it runs reads with this
        // added; its name is still the program's.
        constexpr std::string_view Deleted = " (deleted)";
        struct stat St;
        if (Path.ends_with(Deleted) && ::stat(Path.c_str(), &St) != 0)
            Path.resize(Path.size() - Deleted.size());
        if (Path.size() >= nSize) {
            if (nSize > 0) {
                std::memcpy(lpFilename, Path.data(), nSize - 1);
                lpFilename[nSize - 1] = '\0';
            }
            LastError = ERROR_INSUFFICIENT_BUFFER;
            return nSize;
        }
        std::memcpy(lpFilename, Path.c_str(), Path.size() + 1);
        LastError = ERROR_SUCCESS;
        return static_cast<DWORD>(Path.size());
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
    std::string_view Default = ini::TrimRight(lpDefault != nullptr ? lpDefault : "");
    try {
        TFile File;
        std::string Path = ProfilePath(lpFileName, false);
        if (!Path.empty())
            File = LoadFile(Path);
        if (lpAppName == nullptr || lpKeyName == nullptr) {
            std::string List;
            if (File.State == TFile::Read) {
                LastError = ERROR_SUCCESS;
                std::optional<std::string_view> App;
                if (lpAppName != nullptr)
                    App = ini::Trim(lpAppName);
                List = ini::ListNames(File.Text, App, nSize);
            }
            return ini::CopyList(List, lpReturnedString, nSize);
        }
        if (File.State == TFile::Read) {
            bool Found = false;
            const std::string_view Value = ini::ReadValue(File.Text, ini::Trim(lpAppName),
                                                          ini::Trim(lpKeyName), Default, Found);
            LastError = Found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
            return ini::CopyText(Value, lpReturnedString, nSize);
        }
        return ini::CopyText(Default, lpReturnedString, nSize);
    } catch (const std::bad_alloc&) {
        LastError = ERROR_NOT_ENOUGH_MEMORY;
        return ini::CopyText(Default, lpReturnedString, nSize);
    }
}

BOOL WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpString,
                                const char* lpFileName) {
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
