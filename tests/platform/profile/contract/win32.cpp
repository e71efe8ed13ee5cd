// kernel32's profile functions under the profile contract, on files in a directory of this run
// under the Windows temporary directory.
#include "tests/platform/contract/Contract.h"
#include "tests/platform/profile/contract/ProfileDriver.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <windows.h>

namespace contract {
namespace {

struct TScratch {
    std::filesystem::path Dir;
    TScratch() {
        Dir = std::filesystem::temp_directory_path() /
              ("gomonets-profile-contract-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
    }
    ~TScratch() {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }
};

TScratch& Scratch() {
    static TScratch S;
    return S;
}

bool UnderWine() {
    return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

} // namespace

// kernel32's profile functions as Wine 8.0 has them, which the implementation forwards to.
const TDeviations& KnownDeviations() {
    static const TDeviations Wine{
        {"ProfileContract.AbsentFileOrKeyGivesTheDefault",
         "Wine 8.0 leaves the last error at 0 for a key absent from a file that exists"},
    };
    static const TDeviations None;
    return UnderWine() ? Wine : None;
}

std::string Prepare() {
    return "";
}

void Advance() {}

std::string ScratchFile() {
    static int Count = 0;
    return (Scratch().Dir / ("case" + std::to_string(++Count) + ".INI")).string();
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
    std::ofstream(Path, std::ios::binary) << Bytes;
}

} // namespace contract
