// TSenderPlayback against the simulated wave-out device and timers: a sender's component closed
// after its silence to the millisecond, the bound on senders, a sender whose playback fails, and
// a device lost under all of them.
#include "audio/SenderPlayback.h"
#include "platform/timers/sim/SimTimers.h"
#include "tests/audio/WaveFixture.h"

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;
using Blocks = std::vector<std::vector<std::uint8_t>>;

class SenderPlaybackTest : public WaveTest {
protected:
    void SetUp() override {
        WaveTest::SetUp();
        sim::ResetTimers();
        Playback.Open(VoiceFormat());
    }

    // Sender N of host 10.0.H.L, port 40000 + Port.
    static win::sockaddr_in From(int Host, int Port = 0) {
        win::sockaddr_in A{};
        A.sin_family = win::AF_INET;
        A.sin_addr.s_addr = static_cast<std::uint32_t>(0x0A000000 + Host);
        A.sin_port = static_cast<std::uint16_t>(40000 + Port);
        return A;
    }
    // A block tagged with its sender and number, so that what each component wrote tells whose
    // blocks it played and in which order.
    static std::string Block(char Sender, int Number) {
        std::string B(65, Sender);
        B[1] = static_cast<char>(Number);
        return B;
    }
    static Blocks Expected(char Sender, int First, int Last) {
        Blocks Out;
        for (int N = First; N <= Last; ++N) {
            const std::string B = Block(Sender, N);
            Out.emplace_back(B.begin(), B.end());
        }
        return Out;
    }
    // Plays the block and says what it raised, "" for nothing.
    std::string Play(const win::sockaddr_in& Sender, const std::string& B) {
        const std::string Raised = RaisedBy<EACMOut>(
            [&] { Playback.Play(Sender, B.data(), static_cast<std::int32_t>(B.size())); });
        test::ProcessPostedMessages();
        return Raised;
    }
    static bool Open(int Handle) {
        const std::vector<int> H = sim::OpenWaveOuts();
        return std::find(H.begin(), H.end(), Handle) != H.end();
    }

    TSenderPlayback Playback{nullptr};
};

TEST_F(SenderPlaybackTest, ASenderClosesOnceSilentForItsSilenceAndComesBackAfresh) {
    Playback.SetSilence(300ms);
    EXPECT_FALSE(Playback.Waiting()) << "no wake-ups without senders";
    for (int N = 1; N <= 5; ++N)
        Play(From(2), Block('A', N));
    EXPECT_TRUE(Playback.Waiting());
    sim::AdvanceTime(150ms);
    Play(From(3), Block('B', 1));
    sim::AdvanceTime(149ms);
    EXPECT_TRUE(Open(1)) << "not before its silence";
    sim::AdvanceTime(1ms);
    EXPECT_FALSE(Open(1));
    EXPECT_TRUE(Open(2)) << "B has not been silent as long";
    EXPECT_EQ(sim::WrittenData(1), Expected('A', 1, 5));

    // A comes back: a fresh component with a fresh hold-back.
    for (int N = 6; N <= 9; ++N)
        Play(From(2), Block('A', N));
    EXPECT_TRUE(Open(3));
    EXPECT_TRUE(sim::WrittenData(3).empty());
    Play(From(2), Block('A', 10));
    EXPECT_EQ(sim::WrittenData(3), Expected('A', 6, 10));

    // Silence counts from the last block: A talks on past B's end and keeps its component.
    for (int N = 11; N <= 30; ++N) {
        sim::AdvanceTime(120ms);
        sim::FinishPlayback(3); // the device plays on as A talks
        test::ProcessPostedMessages();
        Play(From(2), Block('A', N));
    }
    EXPECT_FALSE(Open(2)) << "B closed on time while A talked";
    EXPECT_EQ(sim::OpenWaveOuts(), std::vector<int>{3});
    EXPECT_EQ(sim::WrittenData(3), Expected('A', 6, 30));

    // Once every sender is silent, nothing more is due.
    sim::AdvanceTime(299ms);
    EXPECT_TRUE(Open(3));
    sim::AdvanceTime(1ms);
    EXPECT_TRUE(sim::OpenWaveOuts().empty());
    EXPECT_FALSE(Playback.Waiting());
    EXPECT_EQ(Playback.SenderCount(), 0u);
}

TEST_F(SenderPlaybackTest, ATalkerGetsPastSquattersAndKeepsItsPlace) {
    // Squatters send one block each from ever new ports, 40 in every 120 ms, spread over it; they
    // fill the table first. A talker sends every 120 ms in the middle of the squatting.
    for (int N = 1; N <= 32; ++N)
        Play(From(N), Block('S', N));
    ASSERT_EQ(sim::OpenWaveOuts().size(), TSenderPlayback::MaxSenders);
    int Squatter = 100;
    for (int N = 1; N <= 20; ++N)
        for (int I = 0; I < 40; ++I, ++Squatter) {
            sim::AdvanceTime(3ms);
            Play(From(Squatter), Block('S', Squatter % 256));
            if (I == 20)
                Play(From(1000), Block('A', N));
        }
    int Talker = 0;
    for (int H : sim::OpenWaveOuts())
        if (!sim::WrittenData(H).empty() && sim::WrittenData(H).front()[0] == 'A')
            Talker = H;
    ASSERT_NE(Talker, 0) << "the talker took a squatter's place and kept it";
    const int First = sim::WrittenData(Talker).front()[1];
    EXPECT_LE(First, 6) << "within a few periods";
    EXPECT_EQ(sim::WrittenData(Talker), Expected('A', First, 20)) << "and is heard whole since";
    EXPECT_EQ(sim::OpenWaveOuts().size(), TSenderPlayback::MaxSenders) << "the cap stays";
    EXPECT_GT(Playback.Displaced(), 32u) << "squatters put out each other";
}

TEST_F(SenderPlaybackTest, OfThoseGoneUnheardASenderHeardOnceGivesWayFirst) {
    // 31 talkers and one sender heard once; talker 1 falls silent before the other.
    for (int N = 1; N <= 2; ++N)
        for (int T = 1; T <= 31; ++T)
            Play(From(T), Block('T', N));
    sim::AdvanceTime(100ms);
    Play(From(500), Block('S', 1));
    for (int N = 3; N <= 8; ++N) {
        sim::AdvanceTime(120ms);
        for (int T = 2; T <= 31; ++T)
            Play(From(T), Block('T', N));
    }
    ASSERT_EQ(sim::OpenWaveOuts().size(), TSenderPlayback::MaxSenders);
    Play(From(999), Block('N', 1));
    EXPECT_TRUE(Open(1)) << "talker 1, silent the longer, keeps its place";
    EXPECT_FALSE(Open(32)) << "the sender heard once gives way";
    EXPECT_EQ(Playback.Displaced(), 1u);
}

TEST_F(SenderPlaybackTest, OnePastTheCapWaitsForAPlaceAndTheThirtyTwoPlayWhole) {
    // Stations First..Last talk, each every 120 ms, and the device plays as they talk.
    auto Round = [&](int N, int First, int Last) {
        sim::AdvanceTime(120ms);
        for (int H : sim::OpenWaveOuts())
            sim::FinishPlayback(H);
        test::ProcessPostedMessages();
        for (int T = First; T <= Last; ++T)
            Play(From(T), Block(static_cast<char>(T), N));
    };
    // 32 talk, then a 33rd joins.
    for (int N = 1; N <= 20; ++N)
        Round(N, 1, N <= 3 ? 32 : 33);
    EXPECT_EQ(sim::OpenWaveOuts().size(), TSenderPlayback::MaxSenders);
    for (int T = 1; T <= 32; ++T)
        EXPECT_EQ(sim::WrittenData(T), Expected(static_cast<char>(T), 1, 20))
            << "talker " << T << " plays whole in the component it began with";
    EXPECT_EQ(Playback.Displaced(), 0u);
    EXPECT_EQ(Playback.TurnedAway(), 17u) << "the 33rd's every block";

    // Talker 1 hangs up: its place goes to the 33rd within a few periods, long before its
    // silence would free it.
    int N = 21;
    for (; N <= 40 && Open(1); ++N)
        Round(N, 2, 33);
    EXPECT_LE(N - 21, 6) << "periods until the 33rd got a place";
    EXPECT_EQ(Playback.Displaced(), 1u);
    for (const int Last = N + 5; N <= Last; ++N)
        Round(N, 2, 33);
    const int Newcomer = 1 + TSenderPlayback::MaxSenders;
    ASSERT_TRUE(Open(Newcomer));
    EXPECT_GE(sim::WrittenData(Newcomer).size(), 5u) << "the 33rd is heard";
    EXPECT_EQ(sim::OpenWaveOuts().size(), TSenderPlayback::MaxSenders);
}

TEST_F(SenderPlaybackTest, AFailingSenderRaisesOnceAndIsTriedAfreshAfterItsSilence) {
    struct Case {
        const char* Call;
        win::MMRESULT Code;
        std::string Raised;
        int BHandle; // after A's, if A's open succeeded
    };
    const Case Cases[] = {
        {"waveOutOpen", win::MMSYSERR_NOMEM,
         "WaveOutOpen The system is unable to allocate resources.", 1},
        {"waveOutWrite", win::MMSYSERR_NODRIVER,
         "WaveOut-Write A suitable driver is not available to provide valid format selections.", 2},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Call);
        Playback.Close();
        sim::ResetWave();
        Playback.Open(VoiceFormat());
        Playback.SetSilence(300ms);
        sim::Log().Script(C.Call, static_cast<long>(C.Code));
        std::vector<std::string> Raised;
        for (int N = 1; N <= 8; ++N) {
            for (const std::string& R :
                 {Play(From(2), Block('A', N)), Play(From(3), Block('B', N))})
                if (!R.empty())
                    Raised.push_back(R);
            sim::AdvanceTime(120ms);
        }
        EXPECT_EQ(Raised, std::vector<std::string>{C.Raised}) << "once, not for every block";
        EXPECT_EQ(std::count_if(sim::WrittenData().begin(), sim::WrittenData().end(),
                                [](const auto& B) { return B[0] == 'A'; }),
                  0);
        EXPECT_EQ(sim::WrittenData(C.BHandle), Expected('B', 1, 8)) << "the other sender plays on";

        // Ignored while it talks on; tried afresh once it has been silent.
        sim::AdvanceTime(180ms);
        EXPECT_EQ(Playback.SenderCount(), 0u);
        for (int N = 1; N <= 5; ++N)
            EXPECT_EQ(Play(From(2), Block('A', N)), "");
        ASSERT_EQ(sim::OpenWaveOuts().size(), 1u);
        EXPECT_EQ(sim::WrittenData(sim::OpenWaveOuts().back()), Expected('A', 1, 5));
    }
}

TEST_F(SenderPlaybackTest, ALostDeviceRaisesOnceForAllItsSendersUntilAComponentOpensAgain) {
    for (int N = 1; N <= 5; ++N)
        for (int S = 2; S <= 4; ++S)
            Play(From(S), Block(static_cast<char>('A' + S - 2), N));
    ASSERT_EQ(sim::OpenWaveOuts(), (std::vector<int>{1, 2, 3}));
    // The sound server is gone: every write fails, and so does the open for a new sender.
    const std::string Lost =
        "WaveOut-Write A suitable driver is not available to provide valid format selections.";
    for (int I = 0; I < 3; ++I)
        sim::Log().Script("waveOutWrite", static_cast<long>(win::MMSYSERR_NODRIVER));
    sim::Log().Script("waveOutOpen", static_cast<long>(win::MMSYSERR_BADDEVICEID));
    std::vector<std::string> Raised;
    auto Note = [&](const std::string& R) {
        if (!R.empty())
            Raised.push_back(R);
    };
    for (int S = 2; S <= 4; ++S)
        Note(Play(From(S), Block(static_cast<char>('A' + S - 2), 6)));
    Note(Play(From(5), Block('D', 1)));
    for (int N = 7; N <= 9; ++N)
        for (int S = 2; S <= 3; ++S)
            Note(Play(From(S), Block(static_cast<char>('A' + S - 2), N)));
    EXPECT_EQ(Raised, std::vector<std::string>{Lost}) << "once, not once per sender";
    EXPECT_TRUE(sim::OpenWaveOuts().empty());

    // The device is back: a new sender plays, and a failure after that is raised again.
    for (int N = 1; N <= 5; ++N)
        EXPECT_EQ(Play(From(6), Block('E', N)), "");
    ASSERT_EQ(sim::OpenWaveOuts(), std::vector<int>{4});
    EXPECT_EQ(sim::WrittenData(4), Expected('E', 1, 5));
    sim::Log().Script("waveOutWrite", static_cast<long>(win::MMSYSERR_NODRIVER));
    EXPECT_EQ(Play(From(6), Block('E', 6)), Lost);
}

} // namespace
