// The profile functions over files of our own, under the profile contract, in a temporary
// directory of this run.
#include "tests/platform/contract/Contract.h"
#include "tests/platform/profile/contract/ProfileDriver.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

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

} // namespace

const TDeviations& KnownDeviations() {
    static const TDeviations None;
    return None;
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
