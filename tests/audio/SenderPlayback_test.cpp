// TSenderPlayback against the simulated wave-out device and timers: places for talkers and none
// for silent senders, a talker's onset played from its last datagrams, the hang-over, the bound
// on talkers and on known senders, a crowded channel, a corrupt datagram, and failing devices.
#include "audio/SenderPlayback.h"
#include "platform/timers/sim/SimTimers.h"
#include "tests/audio/WaveFixture.h"
#include "tests/support/GsmBlocks.h"

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;
using Blocks = std::vector<std::vector<std::uint8_t>>;

// Amplitude codes of a talker's datagram, of a quiet room's floor, and of digital silence.
constexpr std::uint8_t Loud = 40;
constexpr std::uint8_t Floor = 8;
constexpr std::uint8_t Silent = 0;

class SenderPlaybackTest : public WaveTest {
protected:
    void SetUp() override {
        WaveTest::SetUp();
        sim::ResetTimers();
        Playback.Open(VoiceFormat());
    }

    // The station at 10.0.0.Host (1 to 255), sending from port 40000 + Port.
    static win::sockaddr_in From(int Host, int Port = 0) {
        win::sockaddr_in A{};
        A.sin_family = win::AF_INET;
        A.sin_addr.s_addr = win::inet_addr(("10.0.0." + std::to_string(Host)).c_str());
        A.sin_port = win::htons(static_cast<std::uint16_t>(40000 + Port));
        return A;
    }
    // A one-block datagram tagged with its sender and number, so that what each component
    // wrote tells whose datagrams it played and in which order.
    static std::string Datagram(std::uint8_t Amplitude, int Sender, int Number) {
        return test::GsmBlock(Amplitude, static_cast<std::uint8_t>(Sender),
                              static_cast<std::uint8_t>(Number));
    }
    static std::vector<int> Numbers(const Blocks& Written) {
        std::vector<int> Out;
        for (const auto& B : Written)
            Out.push_back(test::GsmNumberTag(std::string(B.begin(), B.end())));
        return Out;
    }
    static std::vector<int> Range(int First, int Last) {
        std::vector<int> Out;
        for (int N = First; N <= Last; ++N)
            Out.push_back(N);
        return Out;
    }
    // Plays the datagram and says what it raised, "" for nothing.
    std::string Play(const win::sockaddr_in& Sender, const std::string& D) {
        const std::string Raised = RaisedBy<EACMOut>(
            [&] { Playback.Play(Sender, D.data(), static_cast<std::int32_t>(D.size())); });
        test::ProcessPostedMessages();
        return Raised;
    }
    // 120 ms pass, and every open device plays what it was given meanwhile.
    static void Period() {
        sim::AdvanceTime(120ms);
        for (int H : sim::OpenWaveOuts())
            sim::FinishPlayback(H);
        test::ProcessPostedMessages();
    }
    static bool Open(int Handle) {
        const std::vector<int> H = sim::OpenWaveOuts();
        return std::find(H.begin(), H.end(), Handle) != H.end();
    }
    // The open component whose datagrams came from Sender's tag, or 0.
    static int HandleOf(int Sender) {
        for (int H : sim::OpenWaveOuts()) {
            const Blocks& W = sim::WrittenData(H);
            if (!W.empty() && test::GsmSenderTag(std::string(W[0].begin(), W[0].end())) == Sender)
                return H;
        }
        return 0;
    }

    TSenderPlayback Playback{nullptr};
};

TEST_F(SenderPlaybackTest, SilenceAndAQuietFloorHoldNoPlaceAndATalkerPlaysFromItsLastDatagrams) {
    // 250 stations, nobody talking: half digitally silent, half a quiet room.
    for (int N = 1; N <= 30; ++N) {
        for (int S = 1; S <= 250; ++S)
            Play(From(S), Datagram(S % 2 ? Silent : Floor, S, N));
        Period();
    }
    EXPECT_TRUE(sim::OpenWaveOuts().empty()) << "no stream, no decoder for silent senders";
    EXPECT_EQ(Playback.SenderCount(), 250u);
    EXPECT_EQ(Playback.PlaceCount(), 0u);

    // Station 8 (a quiet room) starts to talk at its datagram 31: the four before it and the
    // onset are written at once, as a call's start releases its hold-back with the fifth.
    for (int S = 1; S <= 250; ++S)
        Play(From(S), Datagram(S == 8 ? Loud : S % 2 ? Silent : Floor, S, 31));
    ASSERT_EQ(sim::OpenWaveOuts().size(), 1u);
    const int Talker = sim::OpenWaveOuts().front();
    EXPECT_EQ(Numbers(sim::WrittenData(Talker)), Range(27, 31));
    for (int N = 32; N <= 40; ++N) {
        Period();
        for (int S = 1; S <= 250; ++S)
            Play(From(S), Datagram(S == 8 ? Loud : S % 2 ? Silent : Floor, S, N));
    }
    EXPECT_EQ(Numbers(sim::WrittenData(Talker)), Range(27, 40)) << "every datagram since, in order";
    EXPECT_EQ(sim::OpenWaveOuts(), std::vector<int>{Talker});
}

TEST_F(SenderPlaybackTest, PausesWithinTheHangOverKeepThePlaceAndALongerOneGivesItUp) {
    int N = 0;
    auto Say = [&](std::uint8_t Amplitude, int Periods) {
        for (int I = 0; I < Periods; ++I) {
            Play(From(2), Datagram(Amplitude, 2, ++N));
            Period();
        }
    };
    Say(Floor, 3);
    Say(Loud, 4);
    ASSERT_EQ(sim::OpenWaveOuts(), std::vector<int>{1});
    // Pauses between words and a breath: the datagrams of the pause play on in the same
    // component, so the talker's timing is kept.
    for (int Pause : {1, 3, 9}) {
        Say(Floor, Pause);
        Say(Loud, 2);
    }
    EXPECT_EQ(sim::OpenWaveOuts(), std::vector<int>{1});
    EXPECT_EQ(Numbers(sim::WrittenData(1)), Range(1, N)) << "nothing of the pauses cut";

    // Silent for the hang-over: the place goes, the datagrams are kept for the next onset.
    const int LastSpoken = N;
    Say(Floor, static_cast<int>(voice::HangOver / 120ms) + 1);
    EXPECT_TRUE(sim::OpenWaveOuts().empty());
    EXPECT_EQ(Numbers(sim::WrittenData(1)).back(), LastSpoken + 9);
    Say(Loud, 1);
    ASSERT_EQ(sim::OpenWaveOuts(), std::vector<int>{2});
    EXPECT_EQ(Numbers(sim::WrittenData(2)), Range(N - 4, N)) << "a fresh component, same rule";
}

TEST_F(SenderPlaybackTest, ThirtyTwoTalkAtOnceAndThe33rdTakesThePlaceOfTheOneQuietLongest) {
    auto Round = [&](int N, int Talkers, int Quiet = 0) {
        Period();
        for (int T = 1; T <= Talkers; ++T)
            Play(From(T), Datagram(T == Quiet ? Floor : Loud, T, N));
    };
    for (int N = 1; N <= 20; ++N)
        Round(N, N <= 3 ? 32 : 33);
    EXPECT_EQ(sim::OpenWaveOuts().size(), TSenderPlayback::MaxSenders);
    for (int T = 1; T <= 32; ++T)
        EXPECT_EQ(Numbers(sim::WrittenData(T)), Range(1, 20)) << "talker " << T << " plays whole";
    EXPECT_EQ(HandleOf(33), 0) << "never in the place of one that talks";
    EXPECT_EQ(Playback.Displaced(), 0u);
    EXPECT_GT(Playback.TurnedAway(), 0u);

    // Talker 5 falls quiet; the 33rd gets its place as soon as 5 no longer counts as talking,
    // and is heard from its onset's hold-back.
    int N = 21;
    for (; N <= 60 && HandleOf(33) == 0; ++N)
        Round(N, 33, 5);
    ASSERT_NE(HandleOf(33), 0);
    EXPECT_LE((N - 21) * 120ms, voice::HangOver + 240ms);
    EXPECT_FALSE(Open(5));
    EXPECT_EQ(sim::OpenWaveOuts().size(), TSenderPlayback::MaxSenders);
    EXPECT_EQ(Numbers(sim::WrittenData(HandleOf(33))).size(), 5u);
}

TEST_F(SenderPlaybackTest, OnABusyChannelANewcomerAndARestartedStationAreHeardAndHearThemselves) {
    // 250 silent senders, then this station starts (its own stream comes back from its own
    // address) and another station restarts with a new source port; both talk.
    Playback.SetOwnAddress(From(251).sin_addr.s_addr);
    for (int N = 1; N <= 20; ++N) {
        for (int S = 1; S <= 250; ++S)
            Play(From(S), Datagram(Silent, S, N));
        Period();
    }
    for (int N = 21; N <= 30; ++N) {
        for (int S = 1; S <= 250; ++S)
            Play(From(S), Datagram(Silent, S, N));
        Play(From(251), Datagram(Loud, 251, N));
        Play(From(9, 1), Datagram(Loud, 9, N));
        Period();
    }
    const int Own = HandleOf(251), Restarted = HandleOf(9);
    ASSERT_NE(Own, 0);
    ASSERT_NE(Restarted, 0);
    EXPECT_EQ(Numbers(sim::WrittenData(Own)), Range(21, 30)) << "its first datagram on";
    EXPECT_EQ(Numbers(sim::WrittenData(Restarted)), Range(21, 30));
    EXPECT_EQ(sim::StreamName(Own), "Гомонец — 10.0.0.251 (свой голос)");
    EXPECT_EQ(sim::StreamName(Restarted), "Гомонец — 10.0.0.9");
}

TEST_F(SenderPlaybackTest, APortChurnerNeverTakesAPlaceAndTheTableStaysBounded) {
    // A peer sends speech from a new source port every 10 ms, for 20 s; a talker starts among
    // it, and 31 others talk all along.
    int Port = 1000;
    for (int N = 1; N <= 170; ++N) {
        for (int I = 0; I < 12; ++I, ++Port) {
            sim::AdvanceTime(10ms);
            Play(From(200, Port % 20000), Datagram(Loud, 200, N));
            if (I == 6) {
                for (int T = 1; T <= 31; ++T)
                    Play(From(T), Datagram(Loud, T, N));
                if (N > 100)
                    Play(From(100), Datagram(Loud, 100, N));
            }
        }
        for (int H : sim::OpenWaveOuts())
            sim::FinishPlayback(H);
        test::ProcessPostedMessages();
    }
    EXPECT_EQ(HandleOf(200), 0) << "a sender heard once never talks";
    ASSERT_NE(HandleOf(100), 0);
    EXPECT_EQ(Numbers(sim::WrittenData(HandleOf(100))), Range(101, 170));
    EXPECT_LE(Playback.SenderCount(), TSenderPlayback::MaxKnownSenders);
    EXPECT_EQ(Playback.PlaceCount(), 32u);
}

TEST_F(SenderPlaybackTest, ACorruptDatagramPlaysAsSilenceAndTheTalkerKeepsItsPlace) {
    for (int N = 1; N <= 8; ++N) {
        Play(From(2), Datagram(Loud, 2, N));
        Period();
    }
    Play(From(2), std::string(195, '\xFF'));
    Period();
    for (int N = 10; N <= 12; ++N) {
        Play(From(2), Datagram(Loud, 2, N));
        Period();
    }
    ASSERT_EQ(sim::OpenWaveOuts(), std::vector<int>{1});
    const Blocks& W = sim::WrittenData(1);
    ASSERT_EQ(W.size(), 12u);
    const auto& Quiet = voice::QuietGsmBlock();
    std::vector<std::uint8_t> ThreeQuiet;
    for (int I = 0; I < 3; ++I)
        ThreeQuiet.insert(ThreeQuiet.end(), Quiet.begin(), Quiet.end());
    EXPECT_EQ(W[8], ThreeQuiet) << "nothing of it reaches the decoder";
    EXPECT_EQ(Numbers({W[9], W[10], W[11]}), Range(10, 12));
}

TEST_F(SenderPlaybackTest, ASenderUnheardForItsSilenceIsForgottenWithItsPlace) {
    Playback.SetSilence(300ms);
    EXPECT_FALSE(Playback.Waiting()) << "no wake-ups without senders";
    for (int N = 1; N <= 5; ++N)
        Play(From(2), Datagram(Loud, 2, N));
    EXPECT_TRUE(Playback.Waiting());
    sim::AdvanceTime(150ms);
    Play(From(3), Datagram(Silent, 3, 1));
    sim::AdvanceTime(149ms);
    EXPECT_TRUE(Open(1)) << "not before its silence";
    sim::AdvanceTime(1ms);
    EXPECT_FALSE(Open(1));
    EXPECT_EQ(Playback.SenderCount(), 1u) << "the other, heard later, is still known";
    sim::AdvanceTime(150ms);
    EXPECT_EQ(Playback.SenderCount(), 0u);
    EXPECT_FALSE(Playback.Waiting());
}

TEST_F(SenderPlaybackTest, AFailingSenderRaisesOnceAndIsTriedAfreshOnceForgotten) {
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
                 {Play(From(2), Datagram(Loud, 2, N)), Play(From(3), Datagram(Loud, 3, N))})
                if (!R.empty())
                    Raised.push_back(R);
            sim::AdvanceTime(120ms);
        }
        EXPECT_EQ(Raised, std::vector<std::string>{C.Raised}) << "once, not for every datagram";
        EXPECT_EQ(HandleOf(2), 0);
        EXPECT_EQ(Numbers(sim::WrittenData(C.BHandle)), Range(1, 8)) << "the other plays on";

        // Ignored while it talks on; tried afresh once it has been forgotten.
        sim::AdvanceTime(180ms);
        EXPECT_EQ(Playback.SenderCount(), 0u);
        for (int N = 1; N <= 5; ++N)
            EXPECT_EQ(Play(From(2), Datagram(Loud, 2, N)), "");
        ASSERT_EQ(sim::OpenWaveOuts().size(), 1u);
        EXPECT_EQ(Numbers(sim::WrittenData(sim::OpenWaveOuts().back())), Range(1, 5));
    }
}

TEST_F(SenderPlaybackTest, ALostDeviceRaisesOnceForAllItsSendersUntilAComponentOpensAgain) {
    int Talking = 0;
    Playback.OnTalkStarted = [&](const win::sockaddr_in&) { ++Talking; };
    Playback.OnTalkEnded = [&](const win::sockaddr_in&) { --Talking; };
    for (int N = 1; N <= 5; ++N)
        for (int S = 2; S <= 4; ++S)
            Play(From(S), Datagram(Loud, S, N));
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
        Note(Play(From(S), Datagram(Loud, S, 6)));
    Note(Play(From(5), Datagram(Loud, 5, 1)));
    Note(Play(From(5), Datagram(Loud, 5, 2)));
    for (int N = 7; N <= 9; ++N)
        for (int S = 2; S <= 3; ++S)
            Note(Play(From(S), Datagram(Loud, S, N)));
    EXPECT_EQ(Raised, std::vector<std::string>{Lost}) << "once, not once per sender";
    EXPECT_TRUE(sim::OpenWaveOuts().empty());
    EXPECT_EQ(Talking, 0) << "a failed talker's start is ended too";

    // The device is back: a new sender plays, and a failure after that is raised again.
    for (int N = 1; N <= 5; ++N)
        EXPECT_EQ(Play(From(6), Datagram(Loud, 6, N)), "");
    ASSERT_EQ(sim::OpenWaveOuts(), std::vector<int>{4});
    EXPECT_EQ(Numbers(sim::WrittenData(4)), Range(1, 5));
    sim::Log().Script("waveOutWrite", static_cast<long>(win::MMSYSERR_NODRIVER));
    EXPECT_EQ(Play(From(6), Datagram(Loud, 6, 6)), Lost);
}

} // namespace
