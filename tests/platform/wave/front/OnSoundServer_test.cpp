// The wave services over every sound backend that the build has, against a private PulseAudio
// server, each through the same cases: speech in, blocks out, mixing, reset, the bound, a lost
// server. ALSA reaches the server through its pulse plugin, the other through the server's own API.
#include "audio/WaveFormatBlock.h"
#include "platform/messages/messages.h"
#include "platform/wave/front/GsmCodec.h"
#include "platform/wave/front/WaveBackend.h"
#include "platform/wave/mmsystem.h"
#include "tests/platform/wave/Signals.h"
#include "tests/support/Correlation.h"
#include "tests/support/EventLoop.h"
#include "tests/support/PulseServer.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sched.h>
#include <sys/resource.h>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
const wave::TWaveBackend* GBackend = nullptr;

struct TBackendCase {
    const char* Name;
    const wave::TWaveBackend& (*Get)();
};
void PrintTo(const TBackendCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}
// Every backend that this build has.
const TBackendCase BuiltBackends[] = {
#if GOMONETS_WAVE_ALSA
    {"Alsa", wave::AlsaBackend},
#endif
#if GOMONETS_WAVE_PULSE
    {"SoundServer", wave::PulseBackend},
#endif
};
} // namespace

// The backend under test, as the case says.
const wave::TWaveBackend& wave::ChosenWaveBackend() {
    return *GBackend;
}

namespace {

constexpr win::UINT HdrSize = sizeof(win::WAVEHDR);
constexpr win::DWORD Window = win::CALLBACK_WINDOW;

// Buffer-done notifications as they reach the main thread.
class TNotes {
public:
    struct TNote {
        win::UINT Msg;
        win::WAVEHDR* Header;
        Clock::time_point At;
    };
    std::function<void(const TNote&)> OnNote;

    TNotes() {
        FWindow = win::AllocateHWnd([this](win::TMessage& M) {
            TNote N{M.Msg, reinterpret_cast<win::WAVEHDR*>(M.LParam), Clock::now()};
            FNotes.push_back(N);
            if (OnNote)
                OnNote(N);
        });
    }
    ~TNotes() { win::DeallocateHWnd(FWindow); }
    win::DWORD_PTR Callback() const { return reinterpret_cast<win::DWORD_PTR>(FWindow); }
    const std::vector<TNote>& Notes() const { return FNotes; }
    bool WaitFor(std::size_t Count, std::chrono::milliseconds Timeout = 5000ms) {
        return test::RunUntil([&] { return FNotes.size() >= Count; }, Timeout);
    }

private:
    win::HWND FWindow;
    std::vector<TNote> FNotes;
};

struct TBuffer {
    std::vector<char> Data;
    win::WAVEHDR Header{};
    explicit TBuffer(std::size_t Length) : Data(Length) {
        Header.lpData = Data.data();
        Header.dwBufferLength = static_cast<win::DWORD>(Length);
    }
    template <class T>
    explicit TBuffer(const std::vector<T>& Content) : TBuffer(Content.size() * sizeof(T)) {
        std::memcpy(Data.data(), Content.data(), Data.size());
    }
};

// Where Expected stands in Signal sample for sample, or -1.
long FindExact(const std::vector<std::int16_t>& Signal, const std::vector<std::int16_t>& Expected) {
    if (Expected.empty() || Signal.size() < Expected.size())
        return -1;
    for (std::size_t At = 0; At + Expected.size() <= Signal.size(); ++At)
        if (std::equal(Expected.begin(), Expected.end(), Signal.begin() + static_cast<long>(At)))
            return static_cast<long>(At);
    return -1;
}

// PulseAudio may lose the first few milliseconds of a new stream on a sink
// that runs already (its rewind does not reach the monitor that records);
// recordings are compared from 50 ms in.
constexpr std::size_t SettleSamples = 400;
std::vector<std::int16_t> Settled(const std::vector<std::int16_t>& Played) {
    return {Played.begin() + static_cast<long>(std::min(SettleSamples, Played.size())),
            Played.end()};
}

// Where Reference starts in Signal.
test::TCorrelation Locate(const std::vector<std::int16_t>& Signal,
                          const std::vector<std::int16_t>& Reference) {
    const long Last = static_cast<long>(Signal.size()) - static_cast<long>(Reference.size());
    return test::Correlate(Signal, Reference, 0, std::max(0L, Last));
}

class OnSoundServer : public ::testing::TestWithParam<TBackendCase> {
protected:
    static void SetUpTestSuite() {
        if (!test::PulseServer::Unavailable().empty())
            return;
        // ALSA's pulse plug-in holds 24 ms: a device thread kept waiting longer by other work
        // on the machine underruns, and the plug-in's recovery drops what it had queued, so the
        // recording misses samples that were written. This thread, the device threads it starts
        // and the server's clients (players, recorders) are scheduled as the server schedules
        // its sinks, realtime (just below them), or else at the nice level of its main thread.
        sched_param Realtime{};
        Realtime.sched_priority = 4;
        if (sched_setscheduler(0, SCHED_RR, &Realtime) != 0)
            setpriority(PRIO_PROCESS, 0, -11);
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
        GBackend = &GetParam().Get();
        if (auto Why = test::PulseServer::Unavailable(); !Why.empty())
            GTEST_SKIP() << Why;
        ASSERT_NE(Server, nullptr) << "no sound server";
    }

    // Records the speaker; returns once the recording runs.
    pid_t RecordSpeaker() {
        const std::string File = Server->Dir() + "/spk.raw";
        const pid_t Pid = Server->Record("spk.monitor", File);
        for (int Try = 0;
             Try < 300 && !(std::filesystem::exists(File) && std::filesystem::file_size(File) > 0);
             ++Try)
            std::this_thread::sleep_for(10ms);
        return Pid;
    }
    // Stops it once the last of the audio can have reached the file.
    std::vector<std::int16_t> StopSpeaker(pid_t Recorder) {
        std::this_thread::sleep_for(500ms);
        return Server->StopRecording(Recorder, Server->Dir() + "/spk.raw");
    }

    static std::unique_ptr<test::PulseServer> Server;
};

std::unique_ptr<test::PulseServer> OnSoundServer::Server;

} // namespace

TEST_P(OnSoundServer, CapturedBlocksDecodeBackToTheSpeech) {
    auto Speech = test::Speech(Server->Dir(), "Hello, this is the intercom speaking.");
    if (Speech.empty())
        Speech = test::VoiceLike(16000);
    std::vector<std::int16_t> Played(4000, 0);
    Played.insert(Played.end(), Speech.begin(), Speech.end());

    TNotes Notes;
    std::vector<std::uint8_t> Captured;
    std::vector<win::DWORD> Sizes;
    win::HWAVEIN In = nullptr;
    const TWaveFormatBlock Voice = VoiceFormat();
    ASSERT_EQ(
        win::waveInOpen(&In, 0, &Voice.Header, Notes.Callback(), 0, Window | win::WAVE_MAPPED),
        win::MMSYSERR_NOERROR);
    std::vector<std::unique_ptr<TBuffer>> Buffers;
    for (int I = 0; I < 4; ++I) {
        Buffers.push_back(std::make_unique<TBuffer>(225));
        ASSERT_EQ(win::waveInPrepareHeader(In, &Buffers.back()->Header, HdrSize), 0u);
        ASSERT_EQ(win::waveInAddBuffer(In, &Buffers.back()->Header, HdrSize), 0u);
    }
    bool Recycle = true;
    Notes.OnNote = [&](const TNotes::TNote& N) {
        ASSERT_EQ(N.Msg, win::MM_WIM_DATA);
        EXPECT_TRUE(N.Header->dwFlags & win::WHDR_DONE);
        Sizes.push_back(N.Header->dwBytesRecorded);
        Captured.insert(Captured.end(), N.Header->lpData,
                        N.Header->lpData + N.Header->dwBytesRecorded);
        if (Recycle) {
            EXPECT_EQ(win::waveInAddBuffer(In, N.Header, HdrSize), 0u);
        }
    };
    ASSERT_EQ(win::waveInStart(In), 0u);
    const pid_t Player = Server->PlayInto("micsink", Played);
    const auto Seconds = std::chrono::milliseconds(Played.size() / 8);
    ASSERT_TRUE(test::RunUntil(
        [&] {
            return Captured.size() >= static_cast<std::size_t>(Seconds.count() + 600) * 1625 / 1000;
        },
        Seconds + 5s));
    Server->Stop(Player);
    Recycle = false;
    EXPECT_EQ(win::waveInReset(In), 0u);
    test::ProcessPostedMessages();
    for (auto& B : Buffers)
        EXPECT_EQ(win::waveInUnprepareHeader(In, &B->Header, HdrSize), 0u);
    EXPECT_EQ(win::waveInClose(In), 0u);

    // Whole blocks only: every full buffer carries three blocks, 195 bytes.
    ASSERT_GT(Sizes.size(), 4u);
    for (std::size_t I = 0; I + 4 < Sizes.size(); ++I)
        EXPECT_EQ(Sizes[I], 195u) << "buffer " << I;
    wave::TGsmCodec Codec;
    std::vector<std::int16_t> Decoded(Captured.size() / 65 * 320);
    for (std::size_t B = 0; B < Captured.size() / 65; ++B)
        Codec.Decode(Captured.data() + B * 65, Decoded.data() + B * 320);
    const auto M = Locate(Decoded, Speech);
    RecordProperty("correlation", std::to_string(M.Value));
    EXPECT_GT(M.Value, 0.85) << "speech at sample " << M.Lag;
}

// PCM straight through: eight buffers, each its own run of values, come out
// sample for sample in the order written, each reported once played.
TEST_P(OnSoundServer, WrittenBuffersPlayInOrderAndComeBackWhenPlayed) {
    std::vector<std::vector<std::int16_t>> Blocks;
    std::vector<std::int16_t> Expected;
    for (int K = 0; K < 8; ++K) {
        std::vector<std::int16_t> B(960);
        for (int N = 0; N < 960; ++N)
            B[N] = static_cast<std::int16_t>(K * 3000 - 15000 + (N * 7) % 1000 + 1);
        Expected.insert(Expected.end(), B.begin(), B.end());
        Blocks.push_back(std::move(B));
    }
    const pid_t Recorder = RecordSpeaker();
    TNotes Notes;
    win::HWAVEOUT Out = nullptr;
    const auto Format = PcmFormat(1, 8000, 16);
    ASSERT_EQ(win::waveOutOpen(&Out, win::WAVE_MAPPER, &Format.Header, Notes.Callback(), 0, Window),
              0u);
    std::vector<std::unique_ptr<TBuffer>> Buffers;
    const auto Start = Clock::now();
    for (const auto& B : Blocks) {
        Buffers.push_back(std::make_unique<TBuffer>(B));
        ASSERT_EQ(win::waveOutPrepareHeader(Out, &Buffers.back()->Header, HdrSize), 0u);
        ASSERT_EQ(win::waveOutWrite(Out, &Buffers.back()->Header, HdrSize), 0u);
    }
    ASSERT_TRUE(Notes.WaitFor(8));
    const auto Heard = StopSpeaker(Recorder);
    for (std::size_t K = 0; K < 8; ++K) {
        const auto& N = Notes.Notes()[K];
        EXPECT_EQ(N.Msg, win::MM_WOM_DONE);
        EXPECT_EQ(N.Header, &Buffers[K]->Header) << "in the order written";
        EXPECT_TRUE(N.Header->dwFlags & win::WHDR_DONE);
        const auto After = std::chrono::duration_cast<std::chrono::milliseconds>(N.At - Start);
        EXPECT_GE(After.count(), static_cast<long>(K + 1) * 120 - 10)
            << "buffer " << K << " not played yet";
        EXPECT_LE(After.count(), static_cast<long>(K + 1) * 120 + 400) << "buffer " << K;
    }
    for (auto& B : Buffers)
        EXPECT_EQ(win::waveOutUnprepareHeader(Out, &B->Header, HdrSize), 0u);
    EXPECT_EQ(win::waveOutClose(Out), 0u);
    EXPECT_GE(FindExact(Heard, Settled(Expected)), 0) << "recorded " << Heard.size() << " samples";
}

// GSM blocks decode in the order written, a trailing part of a block dropped.
TEST_P(OnSoundServer, GsmBlocksPlayAsTheyDecode) {
    const auto Voice = test::VoiceLike(320 * 24);
    wave::TGsmCodec Encoder, Reference;
    std::vector<std::uint8_t> Blocks(24 * 65);
    std::vector<std::int16_t> Expected(Voice.size());
    for (std::size_t B = 0; B < 24; ++B) {
        Encoder.Encode(Voice.data() + B * 320, Blocks.data() + B * 65);
        Reference.Decode(Blocks.data() + B * 65, Expected.data() + B * 320);
    }
    const pid_t Recorder = RecordSpeaker();
    TNotes Notes;
    win::HWAVEOUT Out = nullptr;
    const auto Format = VoiceFormat();
    ASSERT_EQ(
        win::waveOutOpen(&Out, 0, &Format.Header, Notes.Callback(), 0, Window | win::WAVE_MAPPED),
        0u);
    std::vector<std::unique_ptr<TBuffer>> Buffers;
    for (std::size_t D = 0; D < 8; ++D) {
        // Three blocks a datagram, and some stray bytes after them.
        std::vector<std::uint8_t> Datagram(Blocks.begin() + D * 195,
                                           Blocks.begin() + D * 195 + 195);
        Datagram.insert(Datagram.end(), D % 3, 0xAB);
        Buffers.push_back(std::make_unique<TBuffer>(Datagram));
        ASSERT_EQ(win::waveOutPrepareHeader(Out, &Buffers.back()->Header, HdrSize), 0u);
        ASSERT_EQ(win::waveOutWrite(Out, &Buffers.back()->Header, HdrSize), 0u);
    }
    ASSERT_TRUE(Notes.WaitFor(8));
    const auto Heard = StopSpeaker(Recorder);
    EXPECT_EQ(win::waveOutClose(Out), 0u);
    EXPECT_GE(FindExact(Heard, Settled(Expected)), 0);
}

// Two handles at once: every output sample is the saturated sum of the two.
// A's samples are multiples of 1000, B's lie within ±400, so each sum tells
// which samples of A and B made it, and the loud part checks the clamp.
TEST_P(OnSoundServer, HandlesAreMixedWithSaturation) {
    const std::size_t Length = 8000;
    std::vector<std::int16_t> A(Length), B(Length);
    for (std::size_t N = 0; N < Length; ++N) {
        A[N] = static_cast<std::int16_t>(1000 * (static_cast<long>((N * 37) % 61) - 30));
        B[N] = static_cast<std::int16_t>(static_cast<long>((N * N * 7 + N * 13) % 801) - 400);
        if (N >= 4000 && N < 4400) // loud enough to clip wherever it meets A
            B[N] = static_cast<std::int16_t>(N % 2 == 0 ? 32000 : -32000);
    }
    const pid_t Recorder = RecordSpeaker();
    TNotes Notes;
    const auto Format = PcmFormat(1, 8000, 16);
    win::HWAVEOUT OutA = nullptr, OutB = nullptr;
    ASSERT_EQ(
        win::waveOutOpen(&OutA, win::WAVE_MAPPER, &Format.Header, Notes.Callback(), 0, Window), 0u);
    ASSERT_EQ(
        win::waveOutOpen(&OutB, win::WAVE_MAPPER, &Format.Header, Notes.Callback(), 0, Window), 0u);
    TBuffer BufA(A), BufB(B);
    for (auto [Out, Buf] : {std::pair{OutA, &BufA}, std::pair{OutB, &BufB}}) {
        ASSERT_EQ(win::waveOutPrepareHeader(Out, &Buf->Header, HdrSize), 0u);
        ASSERT_EQ(win::waveOutWrite(Out, &Buf->Header, HdrSize), 0u);
    }
    ASSERT_TRUE(Notes.WaitFor(2));
    const auto Heard = StopSpeaker(Recorder);
    EXPECT_EQ(win::waveOutClose(OutA), 0u);
    EXPECT_EQ(win::waveOutClose(OutB), 0u);

    // Where A's sample 400 was heard: the first run of 50 samples whose
    // thousands follow A from there.
    auto Thousands = [](std::int16_t S) {
        return static_cast<long>(std::lround(S / 1000.0)) * 1000;
    };
    long StartA = -1;
    for (std::size_t At = SettleSamples; At + 50 < Heard.size() && StartA < 0; ++At) {
        bool Same = true;
        for (std::size_t I = 0; I < 50 && Same; ++I)
            Same = Thousands(Heard[At + I]) == A[SettleSamples + I] && Heard[At + I] != 0;
        if (Same)
            StartA = static_cast<long>(At - SettleSamples);
    }
    ASSERT_GE(StartA, 0) << "A not found";
    // B's offset against A, from the remainders of the quiet part.
    long Offset = -100000;
    for (long Step = 0; Step <= 4000 && Offset == -100000; ++Step) {
        const long O = Step % 2 == 0 ? Step / 2 : -(Step + 1) / 2;
        bool Same = true;
        for (long I = 2000; I < 2100 && Same; ++I)
            Same = Heard[StartA + I] - A[I] == B[I - O];
        if (Same)
            Offset = O;
    }
    ASSERT_NE(Offset, -100000) << "B not found";
    std::size_t Wrong = 0, Clipped = 0;
    const long End = std::min<long>(Length, static_cast<long>(Heard.size()) - StartA);
    // The server may cut the last few milliseconds of a stream that ends while another plays
    // on (its sink rewinds); the sums are compared up to 50 ms before the first end.
    constexpr long TailSamples = 400;
    for (long I = std::max<long>(SettleSamples, Offset + SettleSamples);
         I < std::min<long>(End, Length + Offset) - TailSamples; ++I) {
        const long Sum = long(A[I]) + B[I - Offset];
        const long Want = std::clamp(Sum, -32768L, 32767L);
        if (Heard[StartA + I] != Want && Wrong < 10)
            ADD_FAILURE() << I << ": A " << A[I] << " B " << B[I - Offset] << " heard "
                          << Heard[StartA + I];
        Wrong += Heard[StartA + I] != Want;
        Clipped += Sum != Want;
    }
    EXPECT_EQ(Wrong, 0u);
    EXPECT_GT(Clipped, 100u);
}

// Header rules, and a reset that hands everything back before it returns.
TEST_P(OnSoundServer, ResetReturnsEveryBufferAtOnce) {
    TNotes Notes;
    const auto Format = PcmFormat(1, 8000, 16);
    win::HWAVEOUT Out = nullptr;
    ASSERT_EQ(win::waveOutOpen(&Out, win::WAVE_MAPPER, &Format.Header, Notes.Callback(), 0, Window),
              0u);
    std::vector<std::unique_ptr<TBuffer>> Buffers;
    for (int K = 0; K < 6; ++K)
        Buffers.push_back(std::make_unique<TBuffer>(std::vector<std::int16_t>(960, 1000)));
    auto* First = &Buffers[0]->Header;
    EXPECT_EQ(win::waveOutWrite(Out, First, HdrSize), win::WAVERR_UNPREPARED);
    EXPECT_EQ(win::waveOutPrepareHeader(Out, First, sizeof(win::WAVEHDR) - 1),
              win::MMSYSERR_INVALPARAM);
    for (auto& B : Buffers) {
        ASSERT_EQ(win::waveOutPrepareHeader(Out, &B->Header, HdrSize), 0u);
        EXPECT_TRUE(B->Header.dwFlags & win::WHDR_PREPARED);
        ASSERT_EQ(win::waveOutWrite(Out, &B->Header, HdrSize), 0u);
    }
    EXPECT_EQ(win::waveOutWrite(Out, First, HdrSize), win::WAVERR_STILLPLAYING);
    EXPECT_EQ(win::waveOutUnprepareHeader(Out, First, HdrSize), win::WAVERR_STILLPLAYING);
    EXPECT_EQ(win::waveOutClose(Out), win::WAVERR_STILLPLAYING);
    test::RunUntil([] { return false; }, 150ms);
    EXPECT_EQ(win::waveOutReset(Out), 0u);
    for (auto& B : Buffers)
        EXPECT_EQ(B->Header.dwFlags & (win::WHDR_DONE | win::WHDR_INQUEUE), win::WHDR_DONE);
    ASSERT_TRUE(Notes.WaitFor(6, 1000ms));
    for (auto& B : Buffers)
        EXPECT_EQ(win::waveOutUnprepareHeader(Out, &B->Header, HdrSize), 0u);
    EXPECT_EQ(win::waveOutClose(Out), 0u);
    EXPECT_EQ(win::waveOutWrite(Out, First, HdrSize), win::MMSYSERR_INVALHANDLE);

    win::HWAVEIN In = nullptr;
    const auto Voice = VoiceFormat();
    ASSERT_EQ(
        win::waveInOpen(&In, 0, &Voice.Header, Notes.Callback(), 0, Window | win::WAVE_MAPPED), 0u);
    TBuffer Big(65 * 100), Tiny(10);
    for (auto* B : {&Big, &Tiny}) {
        ASSERT_EQ(win::waveInPrepareHeader(In, &B->Header, HdrSize), 0u);
        ASSERT_EQ(win::waveInAddBuffer(In, &B->Header, HdrSize), 0u);
    }
    ASSERT_EQ(win::waveInStart(In), 0u);
    // The main thread's loop runs meanwhile: the server's streams live on it.
    test::RunUntil([] { return false; }, 300ms);
    EXPECT_EQ(win::waveInClose(In), win::WAVERR_STILLPLAYING);
    EXPECT_EQ(win::waveInReset(In), 0u);
    EXPECT_TRUE(Big.Header.dwFlags & win::WHDR_DONE);
    EXPECT_TRUE(Tiny.Header.dwFlags & win::WHDR_DONE);
    EXPECT_GT(Big.Header.dwBytesRecorded, 0u);
    EXPECT_LT(Big.Header.dwBytesRecorded, 65u * 100);
    EXPECT_EQ(Big.Header.dwBytesRecorded % 65, 0u);
    EXPECT_EQ(Tiny.Header.dwBytesRecorded, 0u);
    ASSERT_TRUE(Notes.WaitFor(8, 1000ms));
    EXPECT_EQ(win::waveInClose(In), 0u);
}

// More than a second written at once plays whole, in order: the layer plays what it is given
// (how much may wait is the playback component's rule, audio/VoicePath.h).
TEST_P(OnSoundServer, EverythingWrittenPlaysInOrder) {
    TNotes Notes;
    const auto Format = PcmFormat(1, 8000, 16);
    win::HWAVEOUT Out = nullptr;
    ASSERT_EQ(win::waveOutOpen(&Out, win::WAVE_MAPPER, &Format.Header, Notes.Callback(), 0, Window),
              0u);
    std::vector<std::unique_ptr<TBuffer>> Buffers;
    const auto Start = Clock::now();
    for (int K = 0; K < 16; ++K) {
        Buffers.push_back(std::make_unique<TBuffer>(std::vector<std::int16_t>(960, 100)));
        ASSERT_EQ(win::waveOutPrepareHeader(Out, &Buffers.back()->Header, HdrSize), 0u);
        ASSERT_EQ(win::waveOutWrite(Out, &Buffers.back()->Header, HdrSize), 0u);
    }
    ASSERT_TRUE(Notes.WaitFor(16, 5000ms));
    for (int K = 0; K < 16; ++K)
        EXPECT_EQ(Notes.Notes()[K].Header, &Buffers[K]->Header);
    EXPECT_GE(Notes.Notes()[8].At - Start, 9 * 120ms - 10ms) << "none came back unplayed";
    EXPECT_GE(Notes.Notes().back().At - Start, 16 * 120ms - 10ms);
    EXPECT_EQ(win::waveOutClose(Out), 0u);
}

// The server goes away in mid-stream: buffers come back, further use is
// refused, a new open fails until the server is back.
TEST_P(OnSoundServer, ADeviceThatDisappearsGivesItsError) {
    TNotes Notes;
    const auto Format = PcmFormat(1, 8000, 16);
    const auto Voice = VoiceFormat();
    win::HWAVEOUT Out = nullptr;
    win::HWAVEIN In = nullptr;
    ASSERT_EQ(win::waveOutOpen(&Out, win::WAVE_MAPPER, &Format.Header, Notes.Callback(), 0, Window),
              0u);
    ASSERT_EQ(
        win::waveInOpen(&In, 0, &Voice.Header, Notes.Callback(), 0, Window | win::WAVE_MAPPED), 0u);
    std::vector<std::unique_ptr<TBuffer>> Played, Recorded;
    for (int K = 0; K < 8; ++K) {
        Played.push_back(std::make_unique<TBuffer>(std::vector<std::int16_t>(960, 100)));
        ASSERT_EQ(win::waveOutPrepareHeader(Out, &Played.back()->Header, HdrSize), 0u);
        ASSERT_EQ(win::waveOutWrite(Out, &Played.back()->Header, HdrSize), 0u);
        Recorded.push_back(std::make_unique<TBuffer>(65 * 200));
        ASSERT_EQ(win::waveInPrepareHeader(In, &Recorded.back()->Header, HdrSize), 0u);
        ASSERT_EQ(win::waveInAddBuffer(In, &Recorded.back()->Header, HdrSize), 0u);
    }
    ASSERT_EQ(win::waveInStart(In), 0u);
    test::RunUntil([] { return false; }, 200ms);
    Server->Kill();
    ASSERT_TRUE(Notes.WaitFor(16, 5000ms)) << Notes.Notes().size() << " buffers back";
    TBuffer More(std::vector<std::int16_t>(960, 1));
    ASSERT_EQ(win::waveOutPrepareHeader(Out, &More.Header, HdrSize), 0u);
    EXPECT_EQ(win::waveOutWrite(Out, &More.Header, HdrSize), win::MMSYSERR_NODRIVER);
    ASSERT_EQ(win::waveInPrepareHeader(In, &More.Header, HdrSize), 0u);
    EXPECT_EQ(win::waveInAddBuffer(In, &More.Header, HdrSize), win::MMSYSERR_NODRIVER);
    EXPECT_EQ(win::waveOutReset(Out), 0u);
    EXPECT_EQ(win::waveInReset(In), 0u);
    EXPECT_EQ(win::waveOutClose(Out), 0u);
    EXPECT_EQ(win::waveInClose(In), 0u);

    win::HWAVEOUT Out2 = nullptr;
    win::HWAVEIN In2 = nullptr;
    EXPECT_EQ(
        win::waveOutOpen(&Out2, win::WAVE_MAPPER, &Format.Header, Notes.Callback(), 0, Window),
        win::MMSYSERR_BADDEVICEID);
    EXPECT_EQ(
        win::waveInOpen(&In2, 0, &Voice.Header, Notes.Callback(), 0, Window | win::WAVE_MAPPED),
        win::MMSYSERR_BADDEVICEID);

    Server = std::make_unique<test::PulseServer>();
    ASSERT_TRUE(Server->Start()) << Server->Error();
    Server->Export();
    ASSERT_EQ(
        win::waveOutOpen(&Out2, win::WAVE_MAPPER, &Format.Header, Notes.Callback(), 0, Window), 0u);
    EXPECT_EQ(win::waveOutClose(Out2), 0u);
}

INSTANTIATE_TEST_SUITE_P(Backends, OnSoundServer, ::testing::ValuesIn(BuiltBackends),
                         [](const auto& Info) { return std::string(Info.param.Name); });
