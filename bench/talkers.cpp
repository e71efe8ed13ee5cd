// talkers: many stations' speech from one process, for benchmarks. Encodes a speech file as GSM
// 06.10 in the voice format (195-byte datagrams of three 65-byte blocks, 120 ms each) and sends
// it from COUNT sockets at once, each its own sender (the same address, a port of its own), each
// from a place of the speech of its own, every 120 ms to the group, as COUNT stations would; the
// senders' sends are spread evenly over the 120 ms, as independent stations' are.
//   talkers GROUP PORT LOCAL SPEECH.raw MIX.raw PHASE...
// A PHASE is SECONDS:COUNT; the phases run one after another, the senders of a phase being the
// first COUNT. SPEECH.raw is 16-bit mono at 8000 Hz; sender N starts N * 7 s into it (wrapping).
// MIX.raw gets what was sent, decoded and summed over the senders with saturation, each voice at
// the time it was sent (from the first send on), to compare with what a station plays. Prints one
// line per phase: "phase SECONDS:COUNT sent=N late=L" (late: ticks more than 20 ms behind).
#include "platform/wave/front/GsmCodec.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Blocks = 3;
constexpr std::size_t Samples = Blocks * wave::TGsmCodec::BlockSamples; // 960: 120 ms
constexpr long PeriodNs = 120'000'000;

std::int64_t NowNs() {
    timespec T;
    clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<std::int64_t>(T.tv_sec) * 1'000'000'000 + T.tv_nsec;
}

void SleepUntil(std::int64_t Ns) {
    timespec T{static_cast<time_t>(Ns / 1'000'000'000), static_cast<long>(Ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &T, nullptr) != 0) {
    }
}

struct TSender {
    int Fd;
    std::size_t At; // sample of the speech
    std::unique_ptr<wave::TGsmCodec> Encoder, Decoder;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: talkers GROUP PORT LOCAL SPEECH.raw MIX.raw SECONDS:COUNT...\n");
        return 2;
    }
    std::ifstream In(argv[4], std::ios::binary);
    const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), {});
    std::vector<std::int16_t> Speech(Bytes.size() / 2);
    std::memcpy(Speech.data(), Bytes.data(), Speech.size() * 2);
    if (Speech.size() < Samples) {
        std::fprintf(stderr, "talkers: no speech in %s\n", argv[4]);
        return 2;
    }
    std::vector<std::pair<int, std::size_t>> Phases;
    std::size_t Most = 0;
    for (int I = 6; I < argc; ++I) {
        int Seconds = 0;
        std::size_t Count = 0;
        if (std::sscanf(argv[I], "%d:%zu", &Seconds, &Count) != 2 || Seconds <= 0 || Count > 1000) {
            std::fprintf(stderr, "talkers: bad phase %s\n", argv[I]);
            return 2;
        }
        Phases.emplace_back(Seconds, Count);
        Most = std::max(Most, Count);
    }
    sockaddr_in Local{}, Group{};
    Local.sin_family = Group.sin_family = AF_INET;
    Group.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
    if (inet_pton(AF_INET, argv[1], &Group.sin_addr) != 1 ||
        inet_pton(AF_INET, argv[3], &Local.sin_addr) != 1) {
        std::fprintf(stderr, "talkers: bad address\n");
        return 2;
    }
    std::vector<TSender> Senders;
    for (std::size_t N = 0; N < Most; ++N) {
        const int Fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int Ttl = 3;
        if (Fd < 0 || bind(Fd, reinterpret_cast<const sockaddr*>(&Local), sizeof Local) != 0 ||
            setsockopt(Fd, IPPROTO_IP, IP_MULTICAST_IF, &Local.sin_addr, sizeof Local.sin_addr) !=
                0 ||
            setsockopt(Fd, IPPROTO_IP, IP_MULTICAST_TTL, &Ttl, sizeof Ttl) != 0) {
            std::perror("talkers: socket");
            return 1;
        }
        Senders.push_back({Fd, (N * 7 * 8000) % Speech.size(), std::make_unique<wave::TGsmCodec>(),
                           std::make_unique<wave::TGsmCodec>()});
    }
    long AllTicks = 0;
    for (const auto& Phase : Phases)
        AllTicks += Phase.first * 1'000'000'000L / PeriodNs;
    const std::size_t Total = static_cast<std::size_t>(AllTicks + 1) * Samples;
    std::vector<int> Sum(Total, 0);
    const char* VoicesDir = std::getenv("TALKERS_VOICES");
    std::vector<std::vector<std::int16_t>> Voices(VoicesDir != nullptr ? Most : 0,
                                                  std::vector<std::int16_t>(Total, 0));
    std::int64_t Tick = NowNs();
    std::size_t TickIndex = 0;
    for (const auto& [Seconds, Count] : Phases) {
        const long Ticks = Seconds * 1'000'000'000L / PeriodNs;
        long Sent = 0, Late = 0;
        for (long T = 0; T < Ticks; ++T, Tick += PeriodNs, ++TickIndex) {
            SleepUntil(Tick);
            for (std::size_t N = 0; N < Count; ++N) {
                const std::int64_t When = Tick + static_cast<std::int64_t>(N) * PeriodNs /
                                                     static_cast<std::int64_t>(Count);
                SleepUntil(When);
                if (NowNs() - When > 20'000'000)
                    ++Late;
                TSender& S = Senders[N];
                std::int16_t Pcm[Samples];
                for (std::size_t I = 0; I < Samples; ++I)
                    Pcm[I] = Speech[(S.At + I) % Speech.size()];
                S.At = (S.At + Samples) % Speech.size();
                std::uint8_t Datagram[Blocks * wave::TGsmCodec::BlockBytes];
                for (std::size_t B = 0; B < Blocks; ++B) {
                    S.Encoder->Encode(Pcm + B * wave::TGsmCodec::BlockSamples,
                                      Datagram + B * wave::TGsmCodec::BlockBytes);
                    S.Decoder->Decode(Datagram + B * wave::TGsmCodec::BlockBytes,
                                      Pcm + B * wave::TGsmCodec::BlockSamples);
                }
                const std::size_t At = TickIndex * Samples + N * Samples / Count;
                for (std::size_t I = 0; I < Samples; ++I)
                    Sum[At + I] += Pcm[I];
                if (!Voices.empty())
                    std::copy(Pcm, Pcm + Samples,
                              Voices[N].begin() + static_cast<std::ptrdiff_t>(At));
                if (sendto(S.Fd, Datagram, sizeof Datagram, 0,
                           reinterpret_cast<const sockaddr*>(&Group),
                           sizeof Group) == static_cast<ssize_t>(sizeof Datagram))
                    ++Sent;
            }
        }
        std::printf("phase %d:%zu sent=%ld late=%ld\n", Seconds, Count, Sent, Late);
        std::fflush(stdout);
    }
    std::FILE* Mix = std::fopen(argv[5], "wb");
    if (Mix == nullptr) {
        std::perror("talkers: mix");
        return 1;
    }
    for (int V : Sum) {
        const auto Out = static_cast<std::int16_t>(std::clamp(V, -32768, 32767));
        std::fwrite(&Out, sizeof Out, 1, Mix);
    }
    std::fclose(Mix);
    for (std::size_t N = 0; N < Voices.size(); ++N) {
        const std::string Path = std::string(VoicesDir) + "/" + std::to_string(N) + ".raw";
        std::FILE* F = std::fopen(Path.c_str(), "wb");
        if (F == nullptr ||
            std::fwrite(Voices[N].data(), 2, Voices[N].size(), F) != Voices[N].size()) {
            std::perror("talkers: voice");
            return 1;
        }
        std::fclose(F);
    }
    for (const TSender& S : Senders)
        close(S.Fd);
    return 0;
}
