// correlate: finds a reference sound in a recording, for shell tests; both files raw 16-bit
// little-endian mono. Prints "correlation=C lag=L" (L in samples) and exits 0; 2 on bad use.
//   correlate REFERENCE.raw RECORDING.raw [MIN_LAG MAX_LAG]
#include "tests/support/Correlation.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace {

bool ReadRaw(const char* Path, std::vector<std::int16_t>& Samples) {
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        return false;
    const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)),
                                  std::istreambuf_iterator<char>());
    Samples.resize(Bytes.size() / 2);
    for (std::size_t I = 0; I < Samples.size(); ++I)
        Samples[I] = static_cast<std::int16_t>(static_cast<unsigned char>(Bytes[2 * I]) |
                                               static_cast<unsigned char>(Bytes[2 * I + 1]) << 8);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: correlate REFERENCE.raw RECORDING.raw [MIN_LAG MAX_LAG]\n");
        return 2;
    }
    std::vector<std::int16_t> Reference, Recording;
    for (const auto& [Path, Samples] : {std::pair{argv[1], &Reference}, {argv[2], &Recording}})
        if (!ReadRaw(Path, *Samples)) {
            std::fprintf(stderr, "correlate: cannot read %s\n", Path);
            return 2;
        }
    long MinLag = 0, MaxLag = static_cast<long>(Recording.size());
    if (argc == 5) {
        MinLag = std::strtol(argv[3], nullptr, 10);
        MaxLag = std::strtol(argv[4], nullptr, 10);
    }
    const auto Match = test::Correlate(Recording, Reference, MinLag, MaxLag);
    std::printf("correlation=%.3f lag=%ld\n", Match.Value, Match.Lag);
    return 0;
}
