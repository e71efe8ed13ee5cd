// What the sound server's backend adds to the device cases that every backend passes:
// a stream per sender, how it recovers from a late buffer, and how the desktop sees its streams.
#include "audio/WaveFormatBlock.h"
#include "platform/messages/messages.h"
#include "platform/wave/StreamName.h"
#include "platform/wave/mmsystem.h"
#include "platform/wave/pulse/MixedPlayback.h"
#include "platform/wave/pulse/PulsePlayback.h"
#include "tests/support/Correlation.h"
#include "tests/support/EventLoop.h"
#include "tests/support/PulseServer.h"

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr win::UINT HdrSize = sizeof(win::WAVEHDR);
constexpr win::DWORD Window = win::CALLBACK_WINDOW;

// When each buffer came back, by header.
class TDone {
public:
    TDone() {
        FWindow = win::AllocateHWnd([this](win::TMessage& M) {
            At.emplace_back(reinterpret_cast<win::WAVEHDR*>(M.LParam), Clock::now());
        });
    }
    ~TDone() { win::DeallocateHWnd(FWindow); }
    win::DWORD_PTR Callback() const { return reinterpret_cast<win::DWORD_PTR>(FWindow); }
    bool WaitFor(std::size_t Count, std::chrono::milliseconds Timeout = 5000ms) {
        return test::RunUntil([&] { return At.size() >= Count; }, Timeout);
    }
    std::vector<std::pair<win::WAVEHDR*, Clock::time_point>> At;

private:
    win::HWND FWindow;
};

// 120 ms of PCM in a prepared header.
struct TBuffer {
    std::vector<std::int16_t> Data = std::vector<std::int16_t>(960, 300);
    win::WAVEHDR Header{};
    TBuffer() {
        Header.lpData = reinterpret_cast<char*>(Data.data());
        Header.dwBufferLength = static_cast<win::DWORD>(Data.size() * 2);
    }
};

std::string Output(const std::string& Command) {
    std::string Text;
    if (FILE* P = popen(Command.c_str(), "r")) {
        char Chunk[4096];
        for (std::size_t N; (N = fread(Chunk, 1, sizeof Chunk, P)) > 0;)
            Text.append(Chunk, N);
        pclose(P);
    }
    return Text;
}

// The block of `pactl list` output that names this program, or empty.
std::string OursIn(const std::string& Listing, const std::string& Heading) {
    for (std::size_t At = Listing.find(Heading); At != std::string::npos;) {
        const std::size_t Next = Listing.find(Heading, At + 1);
        const std::string Block = Listing.substr(At, Next - At);
        if (Block.find("application.name = \"Гомонец\"") != std::string::npos)
            return Block;
        At = Next;
    }
    return {};
}

// How many sink inputs this program has at the server now.
int OurSinkInputs() {
    const std::string Listing = Output("pactl list sink-inputs");
    int Count = 0;
    for (std::size_t At = Listing.find("Sink Input #"); At != std::string::npos;) {
        const std::size_t Next = Listing.find("Sink Input #", At + 1);
        if (Listing.substr(At, Next - At).find("application.name = \"Гомонец\"") !=
            std::string::npos)
            ++Count;
        At = Next;
    }
    return Count;
}

int AllSinkInputs() {
    const std::string Listing = Output("pactl list short sink-inputs");
    return static_cast<int>(std::count(Listing.begin(), Listing.end(), '\n'));
}

// Samples of a tone, from sample First on, so that buffers of one tone follow on without a step.
std::vector<std::int16_t> Tone(double Hz, double Amplitude, std::size_t First, std::size_t Count) {
    std::vector<std::int16_t> Out(Count);
    for (std::size_t I = 0; I < Count; ++I)
        Out[I] = static_cast<std::int16_t>(
            std::lround(Amplitude * std::sin(2 * M_PI * Hz * double(First + I) / 8000.0)));
    return Out;
}

// Steady white noise of a seed's own.
std::vector<std::int16_t> Noise(std::uint32_t Seed, std::size_t Count) {
    std::vector<std::int16_t> Out(Count);
    for (auto& S : Out) {
        Seed = Seed * 1664525u + 1013904223u;
        S = static_cast<std::int16_t>(static_cast<int>(Seed >> 20) - 2048) * 4;
    }
    return Out;
}

// The amplitude of a tone of Hz in Samples (a single-bin Fourier transform).
double AmplitudeAt(const std::vector<std::int16_t>& Samples, double Hz) {
    std::complex<double> Sum;
    for (std::size_t I = 0; I < Samples.size(); ++I)
        Sum += double(Samples[I]) * std::polar(1.0, -2 * M_PI * Hz * double(I) / 8000.0);
    return 2 * std::abs(Sum) / double(Samples.size());
}

// A prepared buffer of given samples.
struct TSamplesBuffer {
    std::vector<std::int16_t> Data;
    win::WAVEHDR Header{};
    explicit TSamplesBuffer(std::vector<std::int16_t> Samples) : Data(std::move(Samples)) {
        Header.lpData = reinterpret_cast<char*>(Data.data());
        Header.dwBufferLength = static_cast<win::DWORD>(Data.size() * 2);
    }
};

class PulseStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!test::PulseServer::Unavailable().empty())
            return;
        Server = std::make_unique<test::PulseServer>();
        if (!Server->Start()) {
            ADD_FAILURE() << Server->Error();
            Server.reset();
            return;
        }
        Server->Export();
    }
    static void TearDownTestSuite() { Server.reset(); }
    void SetUp() override {
        if (auto Why = test::PulseServer::Unavailable(); !Why.empty())
            GTEST_SKIP() << Why;
        ASSERT_NE(Server, nullptr) << "no sound server";
    }

    win::HWAVEOUT Open(const TDone& Done) {
        win::HWAVEOUT Out = nullptr;
        const auto Format = PcmFormat(1, 8000, 16);
        EXPECT_EQ(
            win::waveOutOpen(&Out, win::WAVE_MAPPER, &Format.Header, Done.Callback(), 0, Window),
            0u);
        return Out;
    }
    static void Write(win::HWAVEOUT Out, TBuffer& B) {
        ASSERT_EQ(win::waveOutPrepareHeader(Out, &B.Header, HdrSize), 0u);
        ASSERT_EQ(win::waveOutWrite(Out, &B.Header, HdrSize), 0u);
    }

    static std::unique_ptr<test::PulseServer> Server;
};

std::unique_ptr<test::PulseServer> PulseStreams::Server;

long MsBetween(Clock::time_point From, Clock::time_point To) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(To - From).count());
}

// A new sender's first buffer is heard at once, not behind the 600 ms that another sender's
// stream holds. Its handle opens, as the playback component opens it, at the sender's first
// datagram, and the hold-back writes 600 ms later.
TEST_F(PulseStreams, ANewSenderDoesNotWaitBehindAnother) {
    TDone Done;
    const auto A = Open(Done);
    std::vector<TBuffer> Held(10);
    for (auto& B : Held)
        Write(A, B);
    test::RunUntil([] { return false; }, 100ms);
    const auto B = Open(Done);
    test::RunUntil([] { return false; }, 600ms);
    TBuffer First;
    const auto Written = Clock::now();
    Write(B, First);
    ASSERT_TRUE(Done.WaitFor(11));
    for (const auto& [Header, At] : Done.At)
        if (Header == &First.Header) {
            EXPECT_GE(MsBetween(Written, At), 110);
            EXPECT_LE(MsBetween(Written, At), 120 + 150) << "waited behind the other stream";
        }
    EXPECT_EQ(win::waveOutClose(A), 0u);
    EXPECT_EQ(win::waveOutClose(B), 0u);
}

// A stream that runs dry (a late datagram) is counted, and what comes next plays at once: the
// gap adds nothing to the delay of the rest.
TEST_F(PulseStreams, AnUnderflowIsCountedAndAddsNoDelay) {
    TDone Done;
    const auto Out = Open(Done);
    const auto Before = wave::pulse::TPulsePlayback::Underflows();
    TBuffer Early;
    Write(Out, Early);
    ASSERT_TRUE(Done.WaitFor(1));
    test::RunUntil([&] { return wave::pulse::TPulsePlayback::Underflows() > Before; }, 2000ms);
    EXPECT_GT(wave::pulse::TPulsePlayback::Underflows(), Before);
    std::vector<TBuffer> Released(5);
    const auto Written = Clock::now();
    for (auto& B : Released)
        Write(Out, B);
    ASSERT_TRUE(Done.WaitFor(6));
    for (std::size_t K = 0; K < 5; ++K) {
        const long Ms = MsBetween(Written, Done.At[1 + K].second);
        EXPECT_GE(Ms, static_cast<long>(K + 1) * 120 - 15) << "buffer " << K;
        EXPECT_LE(Ms, static_cast<long>(K + 1) * 120 + 150) << "buffer " << K;
    }
    EXPECT_EQ(win::waveOutClose(Out), 0u);
}

// The desktop's sound settings show the program by name and icon, as a phone call.
TEST_F(PulseStreams, StreamsCarryTheProgramsNameIconAndRole) {
    TDone Done;
    const auto Out = Open(Done);
    std::vector<TBuffer> Playing(5);
    for (auto& B : Playing)
        Write(Out, B);
    win::HWAVEIN In = nullptr;
    const auto Voice = VoiceFormat();
    ASSERT_EQ(win::waveInOpen(&In, 0, &Voice.Header, Done.Callback(), 0, Window | win::WAVE_MAPPED),
              0u);
    ASSERT_EQ(win::waveInStart(In), 0u);
    test::RunUntil([] { return false; }, 200ms);
    for (const auto& [List, Heading] : {std::pair{"sink-inputs", "Sink Input #"},
                                        std::pair{"source-outputs", "Source Output #"}}) {
        const std::string Ours = OursIn(Output(std::string("pactl list ") + List), Heading);
        ASSERT_FALSE(Ours.empty()) << "no stream of ours among the " << List;
        EXPECT_NE(Ours.find("application.icon_name = \"gomonets\""), std::string::npos) << Ours;
        EXPECT_NE(Ours.find("media.role = \"phone\""), std::string::npos) << Ours;
    }
    EXPECT_EQ(win::waveInReset(In), 0u);
    EXPECT_EQ(win::waveInClose(In), 0u);
    EXPECT_EQ(win::waveOutReset(Out), 0u);
    EXPECT_EQ(win::waveOutClose(Out), 0u);
}

// Each stream is named for its sender: a name given before the stream plays and one given while it
// plays both reach the desktop, as media.name.
TEST_F(PulseStreams, StreamsAreNamedAsTheyAreTold) {
    TDone Done;
    const auto Before = Open(Done);
    const auto During = Open(Done);
    wave::SetStreamName(Before, "Гомонец — 10.0.0.7");
    wave::SetStreamName(During, "unheard");
    std::vector<TBuffer> Playing(10);
    for (std::size_t I = 0; I < Playing.size(); ++I)
        Write(I % 2 == 0 ? Before : During, Playing[I]);
    test::RunUntil([] { return false; }, 100ms);
    wave::SetStreamName(During, "Гомонец — 10.0.0.8");
    bool Named = false;
    std::string Listing;
    test::RunUntil(
        [&] {
            Listing = Output("pactl list sink-inputs");
            Named = Listing.find("media.name = \"Гомонец — 10.0.0.7\"") != std::string::npos &&
                    Listing.find("media.name = \"Гомонец — 10.0.0.8\"") != std::string::npos;
            return Named;
        },
        3000ms);
    EXPECT_TRUE(Named) << Listing;
    EXPECT_EQ(Listing.find("unheard"), std::string::npos) << Listing;
    EXPECT_EQ(win::waveOutReset(Before), 0u);
    EXPECT_EQ(win::waveOutReset(During), 0u);
    EXPECT_EQ(win::waveOutClose(Before), 0u);
    EXPECT_EQ(win::waveOutClose(During), 0u);
}

// A handle that plays nothing (the form's own, opened as a check that playback works) has no
// stream at the server, whether it is reset or just closed; the first write makes one.
TEST_F(PulseStreams, AHandleThatNeverWritesHasNoStream) {
    TDone Done;
    const auto Idle = Open(Done);
    const auto Reset = Open(Done);
    const auto Plays = Open(Done);
    test::RunUntil([] { return false; }, 300ms);
    EXPECT_EQ(OurSinkInputs(), 0);
    EXPECT_EQ(win::waveOutReset(Reset), 0u);
    TBuffer B;
    Write(Plays, B);
    test::RunUntil([] { return false; }, 50ms);
    EXPECT_EQ(OurSinkInputs(), 1);
    ASSERT_TRUE(Done.WaitFor(1));
    EXPECT_EQ(win::waveOutClose(Idle), 0u);
    EXPECT_EQ(win::waveOutClose(Reset), 0u);
    EXPECT_EQ(win::waveOutClose(Plays), 0u);
    test::RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(OurSinkInputs(), 0);
}

// With another program playing on the same sink, 32 talkers at once take no more than our own
// streams and the mixed one, and every talker's tone is heard; the buffers of each come back in
// the order written, the mixed ones too.
TEST_F(PulseStreams, ThirtyTwoTalkersAreAllHeardThroughAFewStreams) {
    constexpr int Talkers = 32;
    constexpr double Amplitude = 800; // 33 tones stay below saturation together
    constexpr double OtherHz = 3700;
    constexpr std::size_t PerBuffer = 960;
    constexpr int Buffers = 20; // 2.4 s each
    const auto HzOf = [](int K) { return 250.0 + 100.0 * K; };
    const pid_t Other = Server->PlayInto("spk", Tone(OtherHz, Amplitude, 0, 8000 * 6));
    ASSERT_GT(Other, 0);
    const std::string File = "talkers.raw";
    const pid_t Recorder = Server->Record("spk.monitor", Server->Dir() + "/" + File);
    ASSERT_GT(Recorder, 0);
    test::RunUntil([] { return false; }, 300ms);
    const int Others = AllSinkInputs() - OurSinkInputs();

    TDone Done;
    std::vector<win::HWAVEOUT> Outs;
    std::vector<std::vector<std::unique_ptr<TSamplesBuffer>>> Written(Talkers);
    std::map<win::WAVEHDR*, std::pair<int, int>> Whose; // talker, index
    for (int K = 0; K < Talkers; ++K) {
        Outs.push_back(Open(Done));
        wave::SetStreamName(Outs.back(), ("Гомонец — 10.61.0." + std::to_string(K + 1)).c_str());
    }
    for (int B = 0; B < Buffers; ++B)
        for (int K = 0; K < Talkers; ++K) {
            Written[K].push_back(std::make_unique<TSamplesBuffer>(
                Tone(HzOf(K), Amplitude, B * PerBuffer, PerBuffer)));
            Whose[&Written[K].back()->Header] = {K, B};
            ASSERT_EQ(win::waveOutPrepareHeader(Outs[K], &Written[K].back()->Header, HdrSize), 0u);
            ASSERT_EQ(win::waveOutWrite(Outs[K], &Written[K].back()->Header, HdrSize), 0u);
        }
    int MostOurs = 0, MostAll = 0;
    std::string Listing;
    const bool AllBack = test::RunUntil(
        [&] {
            MostOurs = std::max(MostOurs, OurSinkInputs());
            MostAll = std::max(MostAll, AllSinkInputs());
            if (Listing.empty() && MostOurs == wave::pulse::MaxServerStreams + 1)
                Listing = Output("pactl list sink-inputs");
            return Done.At.size() >= std::size_t{Talkers * Buffers};
        },
        8000ms);
    const auto Recording = Server->StopRecording(Recorder, Server->Dir() + "/" + File);
    Server->Stop(Other);
    ASSERT_TRUE(AllBack) << Done.At.size() << " buffers back";
    EXPECT_EQ(MostOurs, wave::pulse::MaxServerStreams + 1);
    EXPECT_LE(MostAll, wave::pulse::MaxServerStreams + 1 + Others);
    EXPECT_NE(Listing.find("media.name = \"Гомонец — другие собеседники\""), std::string::npos);
    EXPECT_NE(Listing.find("media.name = \"Гомонец — 10.61.0.8\""), std::string::npos);

    std::vector<int> Next(Talkers, 0);
    for (const auto& [Header, At] : Done.At) {
        const auto [K, B] = Whose.at(Header);
        EXPECT_EQ(B, Next[K]++) << "talker " << K << " out of order";
    }

    // A second of the steady part: every tone at its level, and nothing between them.
    std::size_t Onset = 0;
    while (Onset < Recording.size() && std::abs(Recording[Onset]) < 2000)
        ++Onset;
    ASSERT_GE(Recording.size(), Onset + 8000 * 3 / 2) << "too short a recording";
    const std::vector<std::int16_t> Steady(Recording.begin() + long(Onset) + 4000,
                                           Recording.begin() + long(Onset) + 12000);
    for (int K = 0; K < Talkers; ++K) {
        EXPECT_GT(AmplitudeAt(Steady, HzOf(K)), 0.8 * Amplitude) << "talker " << K << " unheard";
        EXPECT_LT(AmplitudeAt(Steady, HzOf(K) + 50), 0.1 * Amplitude) << "between " << K;
    }
    EXPECT_GT(AmplitudeAt(Steady, OtherHz), 0.8 * Amplitude) << "the other program unheard";

    for (const auto Out : Outs)
        EXPECT_EQ(win::waveOutClose(Out), 0u);
}

// A talker in the mixed stream is heard as soon after its write as one with a stream of its own:
// both when the handle first writes (its own stream is made then) and when it writes again after
// running dry. A reset of one mixed handle returns its buffers alone and takes its sound away.
TEST_F(PulseStreams, TheMixedStreamAddsNoDelayAndResetsOneHandle) {
    TDone Done;
    std::vector<win::HWAVEOUT> Fillers;
    std::vector<TBuffer> Silence(wave::pulse::MaxServerStreams);
    for (auto& B : Silence) {
        std::fill(B.Data.begin(), B.Data.end(), 0);
        Fillers.push_back(Open(Done));
        Write(Fillers.back(), B);
    }
    ASSERT_TRUE(Done.WaitFor(Silence.size()));
    ASSERT_EQ(win::waveOutClose(Fillers.back()), 0u); // its place goes to the next handle
    Fillers.pop_back();
    const auto Own = Open(Done);
    const auto Mixed = Open(Done);
    const auto Other = Open(Done); // mixed too, and reset
    const std::string File = "delay.raw";
    const pid_t Recorder = Server->Record("spk.monitor", Server->Dir() + "/" + File);
    ASSERT_GT(Recorder, 0);
    test::RunUntil([] { return false; }, 300ms);

    // Noise of its own for every burst, so that each matches at one lag alone.
    const auto OwnBurst = [](int Round) { return Noise(10 + Round, 1920); };
    const auto MixedBurst = [](int Round) { return Noise(20 + Round, 1920); };
    std::vector<std::unique_ptr<TSamplesBuffer>> Kept;
    const auto Send = [&](win::HWAVEOUT Out, const std::vector<std::int16_t>& Samples) {
        Kept.push_back(std::make_unique<TSamplesBuffer>(Samples));
        ASSERT_EQ(win::waveOutPrepareHeader(Out, &Kept.back()->Header, HdrSize), 0u);
        ASSERT_EQ(win::waveOutWrite(Out, &Kept.back()->Header, HdrSize), 0u);
    };
    std::vector<Clock::time_point> Writes;
    for (int Round = 0; Round < 2; ++Round) {
        const std::size_t Before = Done.At.size();
        Writes.push_back(Clock::now());
        Send(Own, OwnBurst(Round));
        Send(Mixed, MixedBurst(Round));
        ASSERT_TRUE(Done.WaitFor(Before + 2));
        test::RunUntil([] { return false; }, 700ms);
    }
    // The other mixed handle's long tone, reset at once: its buffers come back, the mixed
    // handle's do not, and the tone is not heard.
    Send(Mixed, MixedBurst(2));
    const std::size_t Before = Done.At.size();
    for (int I = 0; I < 5; ++I)
        Send(Other, Tone(2500, 8000, std::size_t(I) * 960, 960));
    test::RunUntil([] { return false; }, 20ms);
    ASSERT_EQ(win::waveOutReset(Other), 0u);
    test::ProcessPostedMessages();
    ASSERT_EQ(Done.At.size(), Before + 5);
    for (std::size_t I = 0; I < 5; ++I)
        EXPECT_EQ(Done.At[Before + I].first, &Kept[Kept.size() - 5 + I]->Header);
    ASSERT_TRUE(Done.WaitFor(Before + 6));
    test::RunUntil([] { return false; }, 800ms);
    const auto Recording = Server->StopRecording(Recorder, Server->Dir() + "/" + File);

    const long Span = static_cast<long>(Recording.size());
    for (int Round = 0; Round < 2; ++Round) {
        const auto O = test::Correlate(Recording, OwnBurst(Round), 0, Span);
        const auto M = test::Correlate(Recording, MixedBurst(Round), 0, Span);
        // Each is heard together with the other: the sum of two alike halves the match.
        ASSERT_GT(O.Value, 0.6) << "round " << Round;
        ASSERT_GT(M.Value, 0.6) << "round " << Round;
        const double Ms = double(M.Lag - O.Lag) / 8.0;
        std::printf("round %d: mixed heard %+.1f ms after own (at %ld %.2f, %ld %.2f of %ld)\n",
                    Round, Ms, O.Lag, O.Value, M.Lag, M.Value, Span);
        EXPECT_LE(std::abs(Ms), 10.0) << "round " << Round;
    }
    // Where the reset tone would have sounded, beside the mixed handle's last burst: at most what
    // was heard before the reset of its 600 ms.
    const auto Third = test::Correlate(Recording, MixedBurst(2), 0, Span);
    ASSERT_GT(Third.Value, 0.9) << "the mixed handle's last burst";
    ASSERT_GE(Span, Third.Lag + 4800);
    const std::vector<std::int16_t> Where(Recording.begin() + Third.Lag,
                                          Recording.begin() + Third.Lag + 4800);
    EXPECT_LT(AmplitudeAt(Where, 2500), 0.1 * 8000) << "the reset handle still heard";

    for (const auto Out : Fillers)
        EXPECT_EQ(win::waveOutClose(Out), 0u);
    for (const auto Out : {Own, Mixed, Other})
        EXPECT_EQ(win::waveOutClose(Out), 0u);
}

} // namespace
