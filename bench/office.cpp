// office: a channel shared by an office of stations, from one process, for benchmarks and tests.
// Each sender is a socket of its own (the same address, a port of its own) that sends a 195-byte
// datagram of three GSM 06.10 blocks (120 ms) every 120 ms to the group, paced by absolute
// deadlines and spread evenly over the 120 ms, as independent stations' sends are.
//   office GROUP PORT LOCAL SPEECH.raw MIX.raw SECONDS SENDERS...
// SENDERS, one argument a kind (the senders are numbered in the order given):
//   silence:COUNT[@START]  digital zeros, encoded
//   noise:COUNT[@START]    a quiet room's floor, about -60 dBFS, independent per sender
//   speech:COUNT[@START]   talkers: talker N speaks SPEECH.raw (16-bit mono, 8000 Hz) from N * 7 s
//                          into it, wrapping
//   churn:RATE[@START]     RATE datagrams of silence a second, each from a new socket (a new port)
// A sender starts START seconds (default 0) after the first send and sends until SECONDS.
// MIX.raw gets what the talkers sent, decoded and summed with saturation, each voice at the time
// it was sent, sample 0 being the start; with OFFICE_VOICES=DIR each talker's own voice goes to
// DIR/N.raw (N counting the talkers from 0) on the same time line. Prints "start=EPOCH" (the
// start on the wall clock, to align recordings with) at once, and at the end one line per kind
// given: "KIND:COUNT sent=N failed=F late=L" (late: sends more than 20 ms behind their time).
#include "platform/wave/front/GsmCodec.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Blocks = 3;
constexpr std::size_t Samples = Blocks * wave::TGsmCodec::BlockSamples; // 960: 120 ms
constexpr std::size_t DatagramBytes = Blocks * wave::TGsmCodec::BlockBytes;
constexpr std::int64_t PeriodNs = 120'000'000;
constexpr std::int64_t LateNs = 20'000'000;
// -60 dBFS: the standard deviation of the floor, full scale being 32768.
constexpr double NoiseSigma = 32.768;

enum class EKind { Silence, Noise, Speech, Churn };

struct TGroup {
    EKind Kind;
    std::string Text;  // as given, for the report
    std::size_t Count; // senders, or datagrams a second for a churner
    std::int64_t StartNs;
    long Sent = 0, Failed = 0, Late = 0;
    std::int64_t NextNs = 0; // a churner's next send
};

struct TSender {
    int Fd;
    TGroup* Group;
    std::size_t Talker; // index among the talkers, for speech
    std::size_t At;     // next sample of the speech
    std::mt19937 Random;
    std::normal_distribution<double> Floor{0.0, NoiseSigma};
    std::unique_ptr<wave::TGsmCodec> Encoder, Decoder;
};

std::int64_t NowNs(clockid_t Clock = CLOCK_MONOTONIC) {
    timespec T;
    clock_gettime(Clock, &T);
    return static_cast<std::int64_t>(T.tv_sec) * 1'000'000'000 + T.tv_nsec;
}

void SleepUntil(std::int64_t Ns) {
    timespec T{static_cast<time_t>(Ns / 1'000'000'000), static_cast<long>(Ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &T, nullptr) != 0) {
    }
}

bool ParseGroup(const char* Arg, TGroup& Group) {
    char Kind[16];
    std::size_t Count = 0;
    double Start = 0;
    int Used = 0;
    const int Got = std::sscanf(Arg, "%15[a-z]:%zu%n@%lf%n", Kind, &Count, &Used, &Start, &Used);
    if (Got < 2 || Arg[Used] != '\0' || Count == 0 || Count > 1000 || Start < 0 || Start > 3600)
        return false;
    const std::string K = Kind;
    if (K == "silence")
        Group.Kind = EKind::Silence;
    else if (K == "noise")
        Group.Kind = EKind::Noise;
    else if (K == "speech")
        Group.Kind = EKind::Speech;
    else if (K == "churn")
        Group.Kind = EKind::Churn;
    else
        return false;
    Group.Text = Arg;
    Group.Count = Count;
    Group.StartNs = std::llround(Start * 1e9);
    return true;
}

int OpenSocket(const sockaddr_in& Local) {
    const int Fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int Ttl = 3;
    if (Fd < 0)
        return -1;
    if (bind(Fd, reinterpret_cast<const sockaddr*>(&Local), sizeof Local) != 0 ||
        setsockopt(Fd, IPPROTO_IP, IP_MULTICAST_IF, &Local.sin_addr, sizeof Local.sin_addr) != 0 ||
        setsockopt(Fd, IPPROTO_IP, IP_MULTICAST_TTL, &Ttl, sizeof Ttl) != 0) {
        close(Fd);
        return -1;
    }
    return Fd;
}

bool WriteRaw(const std::string& Path, const std::vector<int>& Sum) {
    std::FILE* F = std::fopen(Path.c_str(), "wb");
    if (F == nullptr)
        return false;
    std::vector<std::int16_t> Out(Sum.size());
    std::transform(Sum.begin(), Sum.end(), Out.begin(),
                   [](int V) { return static_cast<std::int16_t>(std::clamp(V, -32768, 32767)); });
    const bool Ok = std::fwrite(Out.data(), 2, Out.size(), F) == Out.size();
    return std::fclose(F) == 0 && Ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: office GROUP PORT LOCAL SPEECH.raw MIX.raw SECONDS "
                             "{silence|noise|speech}:COUNT[@START]|churn:RATE[@START]...\n");
        return 2;
    }
    sockaddr_in Local{}, Group{};
    Local.sin_family = Group.sin_family = AF_INET;
    const int Port = std::atoi(argv[2]);
    Group.sin_port = htons(static_cast<std::uint16_t>(Port));
    if (inet_pton(AF_INET, argv[1], &Group.sin_addr) != 1 ||
        inet_pton(AF_INET, argv[3], &Local.sin_addr) != 1 || Port <= 0 || Port > 65535) {
        std::fprintf(stderr, "office: bad address or port\n");
        return 2;
    }
    const double Seconds = std::atof(argv[6]);
    if (!(Seconds > 0 && Seconds <= 3600)) {
        std::fprintf(stderr, "office: bad length %s\n", argv[6]);
        return 2;
    }
    std::vector<TGroup> Groups(static_cast<std::size_t>(argc - 7));
    for (int I = 7; I < argc; ++I)
        if (!ParseGroup(argv[I], Groups[static_cast<std::size_t>(I - 7)])) {
            std::fprintf(stderr, "office: bad senders %s\n", argv[I]);
            return 2;
        }
    std::vector<std::int16_t> Speech;
    if (std::any_of(Groups.begin(), Groups.end(),
                    [](const TGroup& G) { return G.Kind == EKind::Speech; })) {
        std::ifstream In(argv[4], std::ios::binary);
        const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), {});
        Speech.resize(Bytes.size() / 2);
        std::memcpy(Speech.data(), Bytes.data(), Speech.size() * 2);
        if (Speech.size() < Samples) {
            std::fprintf(stderr, "office: no speech in %s\n", argv[4]);
            return 2;
        }
    }

    std::vector<TSender> Senders;
    std::vector<TGroup*> Churners;
    std::size_t Talkers = 0;
    for (TGroup& G : Groups) {
        if (G.Kind == EKind::Churn) {
            Churners.push_back(&G);
            continue;
        }
        for (std::size_t N = 0; N < G.Count; ++N) {
            const int Fd = OpenSocket(Local);
            if (Fd < 0) {
                std::perror("office: socket");
                return 1;
            }
            const bool Talks = G.Kind == EKind::Speech;
            Senders.push_back(
                {Fd,
                 &G,
                 Talks ? Talkers : 0,
                 Talks ? (Talkers * 7 * 8000) % Speech.size() : 0,
                 std::mt19937(static_cast<std::mt19937::result_type>(Senders.size() + 1)),
                 {},
                 std::make_unique<wave::TGsmCodec>(),
                 std::make_unique<wave::TGsmCodec>()});
            Talkers += Talks ? 1 : 0;
        }
    }
    // A churner's datagram: silence through an encoder that has settled on it.
    std::uint8_t Quiet[DatagramBytes];
    {
        wave::TGsmCodec Encoder;
        const std::int16_t Zeros[wave::TGsmCodec::BlockSamples] = {};
        for (int Round = 0; Round < 4; ++Round)
            for (std::size_t B = 0; B < Blocks; ++B)
                Encoder.Encode(Zeros, Quiet + B * wave::TGsmCodec::BlockBytes);
    }

    const auto Ticks = static_cast<std::int64_t>(std::ceil(Seconds * 1e9 / PeriodNs));
    const std::size_t Total = static_cast<std::size_t>(Ticks + 1) * Samples;
    std::vector<int> Mix(Total, 0);
    const char* VoicesDir = std::getenv("OFFICE_VOICES");
    std::vector<std::vector<int>> Voices(VoicesDir != nullptr ? Talkers : 0,
                                         std::vector<int>(Total, 0));

    const std::int64_t Start = NowNs() + 50'000'000;
    const std::int64_t End = Start + Ticks * PeriodNs;
    for (TGroup* C : Churners)
        C->NextNs = Start + C->StartNs;
    std::printf("start=%.6f\n", static_cast<double>(NowNs(CLOCK_REALTIME) + Start - NowNs()) / 1e9);
    std::fflush(stdout);

    // Churners' sends due before Until (and before the end), each from a socket of its own.
    auto Churn = [&](std::int64_t Until) {
        for (TGroup* C : Churners)
            for (; C->NextNs < Until && C->NextNs < End;
                 C->NextNs += 1'000'000'000 / static_cast<std::int64_t>(C->Count)) {
                SleepUntil(C->NextNs);
                if (NowNs() - C->NextNs > LateNs)
                    ++C->Late;
                const int Fd = OpenSocket(Local);
                if (Fd >= 0 &&
                    sendto(Fd, Quiet, sizeof Quiet, 0, reinterpret_cast<const sockaddr*>(&Group),
                           sizeof Group) == static_cast<ssize_t>(sizeof Quiet))
                    ++C->Sent;
                else
                    ++C->Failed;
                if (Fd >= 0)
                    close(Fd);
            }
    };

    const std::size_t Count = Senders.size();
    for (std::int64_t T = 0; T < Ticks; ++T) {
        const std::int64_t Tick = Start + T * PeriodNs;
        for (std::size_t N = 0; N < Count; ++N) {
            const std::int64_t When =
                Tick + static_cast<std::int64_t>(N) * PeriodNs / static_cast<std::int64_t>(Count);
            Churn(When);
            TSender& S = Senders[N];
            if (When - Start < S.Group->StartNs)
                continue;
            SleepUntil(When);
            if (NowNs() - When > LateNs)
                ++S.Group->Late;
            std::int16_t Pcm[Samples] = {};
            if (S.Group->Kind == EKind::Speech) {
                for (std::size_t I = 0; I < Samples; ++I)
                    Pcm[I] = Speech[(S.At + I) % Speech.size()];
                S.At = (S.At + Samples) % Speech.size();
            } else if (S.Group->Kind == EKind::Noise) {
                for (auto& X : Pcm)
                    X = static_cast<std::int16_t>(
                        std::clamp(std::lround(S.Floor(S.Random)), -32768L, 32767L));
            }
            std::uint8_t Datagram[DatagramBytes];
            for (std::size_t B = 0; B < Blocks; ++B)
                S.Encoder->Encode(Pcm + B * wave::TGsmCodec::BlockSamples,
                                  Datagram + B * wave::TGsmCodec::BlockBytes);
            if (sendto(S.Fd, Datagram, sizeof Datagram, 0,
                       reinterpret_cast<const sockaddr*>(&Group),
                       sizeof Group) == static_cast<ssize_t>(sizeof Datagram))
                ++S.Group->Sent;
            else
                ++S.Group->Failed;
            if (S.Group->Kind != EKind::Speech)
                continue;
            for (std::size_t B = 0; B < Blocks; ++B)
                S.Decoder->Decode(Datagram + B * wave::TGsmCodec::BlockBytes,
                                  Pcm + B * wave::TGsmCodec::BlockSamples);
            const std::size_t At = static_cast<std::size_t>(T) * Samples + N * Samples / Count;
            for (std::size_t I = 0; I < Samples; ++I) {
                Mix[At + I] += Pcm[I];
                if (!Voices.empty())
                    Voices[S.Talker][At + I] = Pcm[I];
            }
        }
        Churn(Tick + PeriodNs);
    }

    for (const TSender& S : Senders)
        close(S.Fd);
    bool Written = WriteRaw(argv[5], Mix);
    for (std::size_t N = 0; N < Voices.size(); ++N)
        Written = WriteRaw(std::string(VoicesDir) + "/" + std::to_string(N) + ".raw", Voices[N]) &&
                  Written;
    for (const TGroup& G : Groups)
        std::printf("%s sent=%ld failed=%ld late=%ld\n", G.Text.c_str(), G.Sent, G.Failed, G.Late);
    if (!Written) {
        std::perror("office: writing the mix");
        return 1;
    }
    return 0;
}
