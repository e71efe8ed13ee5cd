// What the tooltip and the log say through a call: alone, peers heard and talking, sending
// failing and working again, the microphone lost, and a tooltip that fits the tray.
#include "app/CallStatus.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

// 10.0.0.N in network byte order.
std::uint32_t Station(int N) {
    const unsigned char B[4] = {10, 0, 0, static_cast<unsigned char>(N)};
    std::uint32_t A;
    std::memcpy(&A, B, 4);
    return A;
}

class CallStatusTest : public ::testing::Test {
protected:
    std::vector<std::string> Log;
    int Changes = 0;
    TCallStatus Status{[this](const std::string& Line) { Log.push_back(Line); }};

    void SetUp() override {
        Status.OnChange = [this] { ++Changes; };
    }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> Out;
        Out.swap(Log);
        return Out;
    }
};

TEST_F(CallStatusTest, AloneThenPeersHeardAndTalkingThenGone) {
    EXPECT_EQ(Status.Tooltip(), "Гомонец") << "as designed, out of a call";
    Status.CallStarted(Station(1), "10.0.0.1", "224.0.0.1");
    // Its own stream comes back through multicast loopback: that is no one else.
    Status.SenderHeard(Station(1));
    Status.TalkStarted(Station(1));
    EXPECT_EQ(Status.Tooltip(), "Гомонец: других станций не слышно");

    Status.SenderHeard(Station(7));
    Status.SenderHeard(Station(7)); // a second port of the same station
    Status.SenderHeard(Station(9));
    EXPECT_EQ(Status.Tooltip(), "Гомонец: слышно станций: 2");
    Status.TalkStarted(Station(9));
    EXPECT_EQ(Status.Tooltip(), "Гомонец: слышно станций: 2\nговорит 10.0.0.9");
    Status.TalkStarted(Station(7));
    EXPECT_EQ(Status.Tooltip(), "Гомонец: слышно станций: 2\nговорит 10.0.0.7, 10.0.0.9");
    Status.TalkEnded(Station(9));
    Status.SenderForgotten(Station(9));
    Status.SenderForgotten(Station(7));
    EXPECT_EQ(Status.Tooltip(), "Гомонец: слышно станций: 1\nговорит 10.0.0.7");
    Status.TalkEnded(Station(7));
    Status.SenderForgotten(Station(7));
    EXPECT_EQ(Status.Tooltip(), "Гомонец: других станций не слышно");
    Status.CallStopped();
    EXPECT_EQ(Status.Tooltip(), "Гомонец") << "as designed, out of a call";

    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             "call started from 10.0.0.1 on channel 224.0.0.1", "10.0.0.7 heard",
                             "10.0.0.9 heard", "10.0.0.9 no longer heard",
                             "10.0.0.7 no longer heard", "call stopped"}))
        << "a line when a station comes and goes, none per datagram";
}

TEST_F(CallStatusTest, ASendFailureIsToldOnceUntilSendingWorksAgain) {
    Status.CallStarted(Station(1), "10.0.0.1", "224.0.0.1");
    TakeLog();
    for (int I = 0; I < 50; ++I)
        Status.Sent(10051);
    EXPECT_EQ(Status.Tooltip(),
              "Гомонец: других станций не слышно\nотправка не идёт: сеть недоступна, ошибка 10051");
    Status.Sent(10013);
    EXPECT_EQ(Status.Tooltip(), "Гомонец: других станций не слышно\nотправка не идёт: доступ "
                                "запрещён (верен ли канал?), ошибка 10013");
    for (int I = 0; I < 50; ++I)
        Status.Sent(0);
    EXPECT_EQ(Status.Tooltip(), "Гомонец: других станций не слышно");
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"sending fails: socket error 10051",
                                                   "sending fails: socket error 10013",
                                                   "sending works again"}));
    Status.CaptureFailed("WaveInAddBuffer A suitable driver is not available.");
    EXPECT_EQ(Status.Tooltip(), "Гомонец: других станций не слышно\nмикрофон не работает");
    Status.ErrorShown("Server error: -1");
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             "the microphone stopped: WaveInAddBuffer A suitable driver is not "
                             "available.",
                             "error shown: Server error: -1"}));
}

TEST_F(CallStatusTest, TheTooltipFitsTheTrayAndChangesAreSignalledOnlyWhenItChanges) {
    Status.CallStarted(Station(1), "10.0.0.1", "224.0.0.1");
    EXPECT_EQ(Changes, 1);
    Status.Sent(0);
    Status.SenderHeard(Station(1));
    EXPECT_EQ(Changes, 1) << "nothing that the tooltip shows changed";
    Status.Sent(10051);
    for (int N = 2; N <= 40; ++N) {
        Status.SenderHeard(Station(N));
        Status.TalkStarted(Station(N));
    }
    const std::string Tip = Status.Tooltip();
    std::size_t Characters = 0;
    for (unsigned char C : Tip)
        Characters += (C & 0xC0) != 0x80;
    EXPECT_EQ(Characters, TCallStatus::MaxTooltip);
    EXPECT_EQ(Tip.rfind("…"), Tip.size() - std::string("…").size());
    EXPECT_NE(Tip.find("отправка не идёт"), std::string::npos) << "what fails is never cut";
}

} // namespace
