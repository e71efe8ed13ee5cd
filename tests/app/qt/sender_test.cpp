// Several stations at once through the window: one playback component per sender, the counter
// of a sender turned away, the window's box for a sender whose playback fails, and Старт after a
// lost device. The playback's own rules are tested in tests/audio/SenderPlayback_test.cpp.
#include "tests/app/qt/AppFixture.h"
#include "tests/support/GsmBlocks.h"

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;
using test::AppTest;
using test::Calls;
using Blocks = std::vector<std::vector<std::uint8_t>>;

// ACMOut1, opened first at Start: the senders' components are the wave-out handles after it.
constexpr int ACMOut1Handle = 1;

class SenderTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Form1->Button1->click();
        test::ProcessPostedMessages();
        Take({});
    }

    // A block of speech tagged with its sender and number, so that what each component wrote
    // tells whose blocks it played and in which order.
    static std::string Block(char Sender, int Number) {
        return test::GsmBlock(40, static_cast<std::uint8_t>(Sender),
                              static_cast<std::uint8_t>(Number));
    }
    static bool From(const std::vector<std::uint8_t>& Written, char Sender) {
        return test::GsmSenderTag(std::string(Written.begin(), Written.end())) == Sender;
    }
    static Blocks Expected(char Sender, int First, int Last) {
        Blocks Out;
        for (int N = First; N <= Last; ++N) {
            const std::string B = Block(Sender, N);
            Out.emplace_back(B.begin(), B.end());
        }
        return Out;
    }
    static void Arrive(const char* From, const std::string& Datagram) {
        ASSERT_TRUE(sim::Arrive(Multicast::RecvSocket, Datagram, From));
        test::ProcessPostedMessages();
    }
    // The station's own block, sent and come back through multicast loopback.
    static void Speak(const std::string& Block) {
        ASSERT_TRUE(sim::FillCaptureBuffer(Block.data(), static_cast<win::DWORD>(Block.size())));
        test::ProcessPostedMessages();
    }
    static std::string Received() { return Form1->Label2->text().toStdString(); }
};

TEST_F(SenderTest, InterleavedSendersEachGetAComponentThatHoldsBackItsFirstFour) {
    EXPECT_FALSE(Form1->SenderPlayback1->Waiting()) << "no wake-ups without senders";
    // Two stations on one host (same address, other port) are two senders; the station's own
    // stream is a third.
    for (int N = 1; N <= 6; ++N) {
        Arrive("10.0.0.2:40000", Block('A', N));
        Arrive("10.0.0.2:40001", Block('B', N));
        Speak(Block('C', N));
        if (N == 4) {
            EXPECT_TRUE(sim::WrittenData().empty()) << "each sender's first four are held back";
        }
    }
    EXPECT_EQ(sim::OpenWaveOuts(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(sim::WrittenData(2), Expected('A', 1, 6));
    EXPECT_EQ(sim::WrittenData(3), Expected('B', 1, 6));
    EXPECT_EQ(sim::WrittenData(4), Expected('C', 1, 6));
    EXPECT_TRUE(sim::WrittenData(ACMOut1Handle).empty()) << "ACMOut1 plays nothing itself";
    const std::vector<std::uint8_t> Voice = {49, 0, 1,  0, 0x40, 0x1F, 0, 0, 0x59, 0x06,
                                             0,  0, 65, 0, 0,    0,    2, 0, 0x40, 0x01};
    EXPECT_EQ(sim::LastWaveOutOpen()->Format, Voice);
    EXPECT_EQ(Received(), std::to_string(18 * 65));
    EXPECT_EQ(Form1->SenderPlayback1->SenderCount(), 3u);
    EXPECT_TRUE(Form1->SenderPlayback1->Waiting());

    // Played blocks come back to their own component.
    while (sim::FinishPlayback())
        test::ProcessPostedMessages();
    EXPECT_TRUE(sim::WrittenBlocks().empty());

    // Stop closes them all, then ACMOut1.
    Form1->Button2->click();
    test::ProcessPostedMessages();
    EXPECT_EQ(Take({"waveOutReset", "waveOutClose"}),
              (Calls{"waveOutReset(h2)", "waveOutClose(h2)", "waveOutReset(h3)", "waveOutClose(h3)",
                     "waveOutReset(h4)", "waveOutClose(h4)", "waveOutReset()", "waveOutClose()"}));
    EXPECT_FALSE(sim::WaveOutIsOpen());
    EXPECT_FALSE(Form1->SenderPlayback1->Waiting());
}

TEST_F(SenderTest, DatagramsOfATalkerTurnedAwayAreCountedAsRead) {
    auto Station = [](int N) { return "10.0.1." + std::to_string(N) + ":40000"; };
    for (int I = 1; I <= 2; ++I)
        for (int N = 1; N <= 32; ++N)
            Arrive(Station(N).c_str(), Block('T', N));
    for (int N = 1; N <= 3; ++N)
        Arrive(Station(33).c_str(), Block('X', N));
    EXPECT_EQ(Form1->SenderPlayback1->TurnedAway(), 2u) << "no place free for the 33rd";
    EXPECT_EQ(Received(), std::to_string(67 * 65)) << "every datagram read is counted";
}

TEST_F(SenderTest, ASenderWhosePlaybackFailsShowsOneBoxAndTheCallGoesOn) {
    struct Case {
        const char* Call;
        win::MMRESULT Code;
        std::string Box;
        int BHandle; // after A's, if A's open succeeded
    };
    const Case Cases[] = {
        {"waveOutOpen", win::MMSYSERR_NOMEM,
         "WaveOutOpen The system is unable to allocate resources.", 2},
        {"waveOutWrite", win::MMSYSERR_NODRIVER,
         "WaveOut-Write A suitable driver is not available to provide valid format selections.", 3},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Call);
        Form1->SenderPlayback1->SetSilence(300ms);
        const std::size_t SentBefore = sim::Sent().size();
        sim::Log().Script(C.Call, static_cast<long>(C.Code));
        for (int N = 1; N <= 8; ++N) {
            Arrive("10.0.0.2:40000", Block('A', N));
            Arrive("10.0.0.3:40000", Block('B', N));
        }
        Speak(Block('C', 1));
        EXPECT_EQ(Take({"MessageBoxA"}), Calls{ErrorBox(C.Box)}) << "once, not for every block";
        EXPECT_EQ(std::count_if(sim::WrittenData().begin(), sim::WrittenData().end(),
                                [](const auto& B) { return From(B, 'A'); }),
                  0);
        EXPECT_EQ(sim::WrittenData(C.BHandle), Expected('B', 1, 8)) << "the other sender plays on";
        EXPECT_EQ(sim::Sent().size(), SentBefore + 1) << "capture and sending go on";
        EXPECT_EQ(Received(), std::to_string(17 * 65));

        // Once A has been silent, it is tried afresh.
        sim::AdvanceTime(300ms);
        test::ProcessPostedMessages();
        ASSERT_EQ(sim::OpenWaveOuts(), std::vector<int>{1});
        for (int N = 1; N <= 5; ++N)
            Arrive("10.0.0.2:40000", Block('A', N));
        ASSERT_EQ(sim::OpenWaveOuts().size(), 2u);
        EXPECT_EQ(sim::WrittenData(sim::OpenWaveOuts().back()), Expected('A', 1, 5));
        EXPECT_EQ(Take({"MessageBoxA"}), Calls{});

        // The next case starts from a fresh call.
        Form1->Button2->click();
        test::ProcessPostedMessages();
        sim::ResetWave();
        sim::Log().Clear();
        Form1->Label2->setText(QStringLiteral("0"));
        Form1->Button1->click();
        test::ProcessPostedMessages();
        Take({});
    }
}

TEST_F(SenderTest, StartAfterALostDeviceBringsBackTheSendersThatKeptTalking) {
    for (int N = 1; N <= 5; ++N) {
        Arrive("10.0.0.2:40000", Block('A', N));
        Arrive("10.0.0.3:40000", Block('B', N));
        Speak(Block('C', N));
    }
    ASSERT_EQ(sim::OpenWaveOuts(), (std::vector<int>{1, 2, 3, 4}));
    for (int I = 0; I < 3; ++I)
        sim::Log().Script("waveOutWrite", static_cast<long>(win::MMSYSERR_NODRIVER));
    Arrive("10.0.0.2:40000", Block('A', 6));
    Arrive("10.0.0.3:40000", Block('B', 6));
    Speak(Block('C', 6));
    ASSERT_EQ(Take({"MessageBoxA"}).size(), 1u);
    // The device is back, but nobody pauses: a station sends every capture buffer.
    for (int N = 7; N <= 9; ++N) {
        Arrive("10.0.0.2:40000", Block('A', N));
        Speak(Block('C', N));
    }
    EXPECT_EQ(sim::OpenWaveOuts(), std::vector<int>{1});

    Form1->Button1->click();
    test::ProcessPostedMessages();
    for (int N = 10; N <= 14; ++N) {
        Arrive("10.0.0.2:40000", Block('A', N));
        Arrive("10.0.0.3:40000", Block('B', N));
        Speak(Block('C', N));
    }
    ASSERT_EQ(sim::OpenWaveOuts(), (std::vector<int>{1, 5, 6, 7}));
    // A fresh component, whose hold-back the sender's last datagrams fill: B's last ones before
    // the call went on are those it sent before the device was lost.
    EXPECT_EQ(sim::WrittenData(5), Expected('A', 6, 14));
    Blocks B = Expected('B', 3, 6);
    const Blocks Later = Expected('B', 10, 14);
    B.insert(B.end(), Later.begin(), Later.end());
    EXPECT_EQ(sim::WrittenData(6), B);
    // Старт opened a new send socket: the station's own stream is a new sender.
    EXPECT_EQ(sim::WrittenData(7), Expected('C', 10, 14));

    // A Start while every sender plays leaves them playing.
    Form1->Button1->click();
    test::ProcessPostedMessages();
    Arrive("10.0.0.2:40000", Block('A', 15));
    EXPECT_EQ(sim::OpenWaveOuts(), (std::vector<int>{1, 5, 6, 7}));
    EXPECT_EQ(sim::WrittenData(5), Expected('A', 6, 15));
    EXPECT_EQ(Take({"MessageBoxA"}), Calls{});
}

} // namespace
