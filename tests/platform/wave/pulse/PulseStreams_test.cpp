// What the sound server's implementation adds to the device cases that both implementations pass:
// a stream per sender, how it recovers from a late buffer, and how the desktop sees its streams.
#include "audio/WaveFormatBlock.h"
#include "platform/messages/messages.h"
#include "platform/wave/StreamName.h"
#include "platform/wave/mmsystem.h"
#include "platform/wave/pulse/PulsePlayback.h"
#include "tests/support/EventLoop.h"
#include "tests/support/PulseServer.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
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

} // namespace
