// Call control: Start and Stop in their order, the counters, and every failure path with its box.
#include "tests/app/qt/AppFixture.h"
#include "tests/support/GsmBlocks.h"

#include <QEvent>
#include <QTimer>

#include <cstring>

namespace {

using test::AppTest;
using test::Calls;

const std::initializer_list<const char*> Steps = {
    "waveOutOpen", "waveOutReset", "waveOutClose",   "waveInOpen",  "waveInStart",
    "waveInReset", "waveInClose",  "WSAStartup",     "WSACleanup",  "socket",
    "bind",        "setsockopt",   "WSAAsyncSelect", "closesocket", "MessageBoxA"};

const std::string TransportBox = "MessageBoxA(null, \"Server error: -1\", null, 0x10000)";

Calls StartSteps(const std::string& Local, const std::string& Group, const std::string& Recv,
                 const std::string& Send) {
    return {"waveOutOpen(0, tag 49, 0x10004)",
            "waveInOpen(0, tag 49, 0x10004)",
            "waveInStart()",
            "WSAStartup(0x0202) = 0",
            "socket(2, 2, 0) = " + Recv,
            "bind(" + Recv + ", " + Local + ":15382, 16) = 0",
            "setsockopt(" + Recv + ", 0, 5, " + Group + "/" + Local + ", 8) = 0",
            "WSAAsyncSelect(" + Recv + ", 1035, 1) = 0",
            "socket(2, 2, 0) = " + Send,
            "bind(" + Send + ", " + Local + ":0, 16) = 0",
            "setsockopt(" + Send + ", 0, 2, " + Local + ", 4) = 0",
            "setsockopt(" + Send + ", 0, 3, 3, 4) = 0"};
}

Calls StopSteps(const std::string& Recv, const std::string& Send) {
    return {"closesocket(" + Recv + ") = 0",
            "closesocket(" + Send + ") = 0",
            "WSACleanup() = 0",
            "waveInReset()",
            "waveInClose()",
            "waveOutReset()",
            "waveOutClose()"};
}

Calls operator+(Calls A, const Calls& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

class CallTest : public AppTest {
protected:
    void Start() {
        Form1->Button1->click();
        test::ProcessPostedMessages();
    }
    void Stop() {
        Form1->Button2->click();
        test::ProcessPostedMessages();
    }
    // One captured block of Size bytes, handed over by the capture component.
    static void Capture(win::DWORD Size) {
        const std::vector<char> Block(Size, '\x11');
        ASSERT_TRUE(sim::FillCaptureBuffer(Block.data(), Size));
        test::ProcessPostedMessages();
    }
    static void Arrive(const std::string& Datagram) {
        ASSERT_TRUE(sim::Arrive(Multicast::RecvSocket, Datagram));
        test::ProcessPostedMessages();
    }
    static std::string Sent() { return Form1->Label1->text().toStdString(); }
    static std::string Received() { return Form1->Label2->text().toStdString(); }
};

TEST_F(CallTest, StartOpensPlaybackThenCaptureThenTheSocketsWithTheBoxesTexts) {
    Form1->Edit1->setText(QStringLiteral("10.0.0.5"));
    Form1->ComboBox1->setEditText(QStringLiteral("239.1.2.3")); // not among the items
    Start();
    EXPECT_EQ(Take(Steps), StartSteps("10.0.0.5", "239.1.2.3", "s1", "s2"));
    EXPECT_EQ(Multicast::LocalAddress, "10.0.0.5");
    EXPECT_EQ(Multicast::GroupAddress, "239.1.2.3");
    EXPECT_EQ(sim::AsyncTarget(Multicast::RecvSocket), Form1->Handle());

    // Both devices get the same voice format block.
    const std::vector<std::uint8_t> Voice = {49, 0, 1,  0, 0x40, 0x1F, 0, 0, 0x59, 0x06,
                                             0,  0, 65, 0, 0,    0,    2, 0, 0x40, 0x01};
    ASSERT_TRUE(sim::LastWaveOutOpen() && sim::LastWaveInOpen());
    EXPECT_EQ(sim::LastWaveOutOpen()->Format, Voice);
    EXPECT_EQ(sim::LastWaveInOpen()->Format, Voice);
    EXPECT_EQ(sim::QueuedCaptureBuffers().size(), 4u);
    for (win::WAVEHDR* H : sim::QueuedCaptureBuffers())
        EXPECT_EQ(H->dwBufferLength, 225u);

    Stop();
    EXPECT_EQ(Take(Steps), StopSteps("s1", "s2"));
    EXPECT_FALSE(sim::WaveInIsOpen());
    EXPECT_FALSE(sim::WaveOutIsOpen());
    EXPECT_TRUE(sim::OpenSockets().empty());
}

TEST_F(CallTest, AddressTextsGoToTheTransportUntrimmed) {
    Form1->Edit1->setText(QStringLiteral(" 10.0.0.5 "));
    Form1->ComboBox1->setCurrentIndex(3);
    Start();
    EXPECT_EQ(Multicast::LocalAddress, " 10.0.0.5 ");
    EXPECT_EQ(Multicast::GroupAddress, "224.5.3.2");
}

TEST_F(CallTest, StartChangesNothingOnTheWindow) {
    Form1->Label1->setText(QStringLiteral("12"));
    Start();
    for (QWidget* W : Form1->findChildren<QWidget*>())
        EXPECT_TRUE(W->isEnabled()) << W->objectName().toStdString();
    EXPECT_FALSE(Form1->Edit1->isReadOnly());
    EXPECT_EQ(Sent(), "12");
    EXPECT_EQ(Received(), "0");
}

TEST_F(CallTest, EveryCapturedBlockIsSentAndCountedWhetherTheSendWorksOrNot) {
    Start();
    Capture(225);
    ASSERT_EQ(sim::Sent().size(), 1u);
    EXPECT_EQ(sim::Sent()[0].Data, std::string(225, '\x11'));
    EXPECT_EQ(sim::Sent()[0].To, "224.0.0.1:15382");
    EXPECT_EQ(Sent(), "225");

    sim::Log().Script("sendto", -1);
    Capture(225);
    EXPECT_EQ(sim::Sent().size(), 1u) << "this send failed";
    EXPECT_EQ(Sent(), "450");
    Capture(0);
    EXPECT_EQ(Sent(), "450");
    EXPECT_EQ(Received(), "225") << "the one datagram sent came back to this station";
}

// 2048 bytes of speech: 31 blocks and part of one more.
std::string WholeBuffer() {
    std::string D;
    while (D.size() + 65 <= 2048)
        D += test::GsmBlock(40);
    return D + std::string(2048 - D.size(), 'c');
}

TEST_F(CallTest, DatagramsArePlayedAndCountedWholeAndFailedReadsChangeNothing) {
    struct Case {
        const char* Name;
        std::string Datagram;
        bool Played;
        const char* Counter;
    };
    const Case Cases[] = {
        {"a block", test::GsmBlock(40), true, "65"},
        {"empty", std::string(), false, "0"},
        {"the whole buffer", WholeBuffer(), true, "2048"},
        {"longer than the buffer: a failed read", std::string(2049, 'd'), false, "0"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Start();
        // Playback holds its first four blocks back; a fifth block, of speech, writes them all.
        for (int I = 0; I < 4; ++I)
            Arrive(std::string(10, 'h'));
        ASSERT_EQ(Received(), "40");
        Form1->Label2->setText(QStringLiteral("0"));
        Arrive(C.Datagram);
        EXPECT_EQ(Received(), C.Counter);
        if (C.Played) {
            ASSERT_EQ(sim::WrittenData().size(), 5u);
            EXPECT_EQ(sim::WrittenData().back(),
                      std::vector<std::uint8_t>(C.Datagram.begin(), C.Datagram.end()));
        } else {
            EXPECT_TRUE(sim::WrittenData().empty());
        }
        Stop();
        sim::ResetWave();
        Form1->Label2->setText(QStringLiteral("0"));
    }
}

// A label of free size asks its shown parent for a new layout at every change of its text, and
// each such request is one more turn of the loop, at every datagram of a call.
TEST_F(CallTest, CountingAsksTheShownWindowForNoNewLayout) {
    class TLayoutRequests : public QObject {
    public:
        int Count = 0;

    protected:
        bool eventFilter(QObject*, QEvent* Event) override {
            Count += Event->type() == QEvent::LayoutRequest ? 1 : 0;
            return false;
        }
    } Requests;
    Form1->show();
    test::ProcessPostedMessages();
    Form1->installEventFilter(&Requests);
    Start();
    Capture(225);
    Arrive(std::string(65, 'b'));
    EXPECT_EQ(Sent(), "225");
    EXPECT_NE(Received(), "0");
    EXPECT_EQ(Requests.Count, 0);
    Form1->removeEventFilter(&Requests);
}

TEST_F(CallTest, ReadinessLeftQueuedAfterStopIsAFailedRead) {
    Start();
    sim::Arrive(Multicast::RecvSocket, std::string(65, 'x')); // notification posted, not handled
    Form1->Button2->click();
    test::ProcessPostedMessages();
    EXPECT_EQ(Received(), "0");
    EXPECT_TRUE(sim::WrittenData().empty());
    EXPECT_EQ(Take({"MessageBoxA"}), Calls{});
}

TEST_F(CallTest, CountersGoOnFromTheirTotalsAcrossCalls) {
    Start();
    Capture(225);
    Arrive(std::string(65, 'x'));
    Stop();
    Start();
    Capture(225);
    Arrive(std::string(65, 'x'));
    EXPECT_EQ(Sent(), "450");
    EXPECT_EQ(Received(), "580") << "the station's own blocks as well";
}

TEST_F(CallTest, TheTrayTipTellsWhoIsHeardAndWhatFails) {
    const auto Tip = [] { return Form1->CoolTrayIcon1->Hint().toStdString(); };
    EXPECT_EQ(Tip(), "Гомонец");
    Start();
    EXPECT_EQ(Tip(), "Гомонец: других станций не слышно");
    Capture(225); // its own datagram comes back: still no one else
    EXPECT_EQ(Tip(), "Гомонец: других станций не слышно");
    for (int I = 0; I < 2; ++I) {
        ASSERT_TRUE(sim::Arrive(Multicast::RecvSocket, test::GsmBlock(40), "10.0.0.9:40000"));
        test::ProcessPostedMessages();
    }
    EXPECT_EQ(Tip(), "Гомонец: слышно станций: 1\nговорит 10.0.0.9");
    sim::Log().Script("sendto", -1);
    sim::ScriptLastError("sendto", win::WSAENETUNREACH);
    Capture(225);
    EXPECT_EQ(Tip(), "Гомонец: слышно станций: 1\nотправка не идёт: сеть недоступна, ошибка "
                     "10051\nговорит 10.0.0.9");
    // The microphone goes: its box, and the tooltip says so after it.
    sim::Log().Script("waveInAddBuffer", static_cast<long>(win::MMSYSERR_NODRIVER));
    Capture(225);
    EXPECT_EQ(Take({"MessageBoxA"}).size(), 1u);
    EXPECT_NE(Tip().find("\nмикрофон не работает"), std::string::npos) << Tip();
    Stop();
    EXPECT_EQ(Tip(), "Гомонец");
}

TEST_F(CallTest, CounterStopsAtTheLargest32BitValue) {
    struct Case {
        const char* Before;
        win::DWORD Block;
        const char* After;
    };
    const Case Cases[] = {
        {"2147483422", 225, "2147483647"}, // reaches the largest value exactly
        {"2147483500", 225, "2147483647"}, // would pass it
        {"2147483647", 225, "2147483647"}, // stays there
    };
    Start();
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Before);
        Form1->Label1->setText(QString::fromLatin1(C.Before));
        Capture(C.Block);
        EXPECT_EQ(Sent(), C.After);
    }
}

TEST_F(CallTest, StopWithoutACallChangesNothingAndShowsNoBox) {
    Stop();
    Stop();
    EXPECT_EQ(Take({"MessageBoxA", "waveInReset", "waveInClose", "waveOutReset", "waveOutClose"}),
              Calls{});
    EXPECT_EQ(Sent(), "0");
    EXPECT_EQ(Received(), "0");
}

TEST_F(CallTest, PlaybackThatCannotOpenShowsOneBoxAndStartsNothingElse) {
    sim::Log().Script("waveOutOpen", win::MMSYSERR_ALLOCATED);
    Form1->Edit1->setText(QStringLiteral("10.0.0.5"));
    Start();
    EXPECT_EQ(Take(Steps),
              (Calls{"waveOutOpen(0, tag 49, 0x10004)",
                     ErrorBox("WaveOutOpen The specified resource is already in use.")}));
    EXPECT_EQ(Multicast::LocalAddress, "169.254.146.31") << "the transport's texts kept";
    EXPECT_EQ(Multicast::GroupAddress, "224.0.2.1");
    EXPECT_FALSE(sim::WaveOutIsOpen());
}

TEST_F(CallTest, CaptureThatCannotOpenLeavesPlaybackOpenUntilStop) {
    sim::Log().Script("waveInOpen", win::MMSYSERR_BADDEVICEID);
    Start();
    EXPECT_EQ(Take(Steps),
              (Calls{"waveOutOpen(0, tag 49, 0x10004)", "waveInOpen(0, tag 49, 0x10004)",
                     ErrorBox("WaveIn-Open The specified resource does not exist.")}));
    EXPECT_TRUE(sim::WaveOutIsOpen());
    EXPECT_TRUE(sim::OpenSockets().empty());

    // A second Start tries capture again; playback is open already.
    Start();
    Calls Again = Take(Steps);
    ASSERT_FALSE(Again.empty());
    EXPECT_EQ(Again[0], "waveInOpen(0, tag 49, 0x10004)");
    EXPECT_EQ(sim::OpenSockets().size(), 2u);
    Stop();
    EXPECT_FALSE(sim::WaveOutIsOpen());
    EXPECT_FALSE(sim::WaveInIsOpen());
    EXPECT_TRUE(sim::OpenSockets().empty());
}

TEST_F(CallTest, ASocketFailureShowsTheTransportsBoxAndTheCallGoesOn) {
    sim::Log().Script("bind", -1);
    Start();
    Calls Log = Take(Steps);
    EXPECT_EQ(std::count(Log.begin(), Log.end(), TransportBox), 1);
    EXPECT_TRUE(sim::WaveInIsOpen());
    EXPECT_TRUE(sim::WaveOutIsOpen());
    // The send part stands apart and works: blocks still go out and are counted.
    Capture(225);
    EXPECT_EQ(sim::Sent().size(), 1u);
    EXPECT_EQ(Sent(), "225");
    Stop();
    EXPECT_TRUE(sim::OpenSockets().empty());
    EXPECT_EQ(sim::StartupCount(), 0);
}

TEST_F(CallTest, BlocksAndDatagramsGoOnWhileATransportBoxIsOpen) {
    // The capture component's messages and the socket's arrive while the box runs its loop.
    sim::Log().Script("socket", sim::AsUsual);
    sim::Log().Script("socket", -1);
    sim::SetMessageBoxHook([](const char*) {
        sim::Arrive(Multicast::RecvSocket, std::string(65, 'x'));
        sim::FillCaptureBuffer(std::string(225, 'y').data(), 225);
        test::ProcessPostedMessages();
    });
    Start();
    EXPECT_EQ(Received(), "65");
    EXPECT_EQ(Sent(), "225") << "counted although the send socket failed";
}

TEST_F(CallTest, StopWhileStartWaitsOnASocketBoxLeavesNoSocketOpen) {
    // The box leaves the window usable: the user stops the call before closing it.
    sim::Log().Script("bind", -1);
    bool Stopped = false;
    sim::SetMessageBoxHook([&](const char*) {
        if (!Stopped) {
            Stopped = true;
            Form1->Button2->click();
        }
    });
    Start();
    EXPECT_TRUE(Stopped);
    EXPECT_TRUE(sim::OpenSockets().empty());
    EXPECT_EQ(sim::StartupCount(), 0);
    EXPECT_FALSE(sim::WaveInIsOpen());
    EXPECT_FALSE(sim::WaveOutIsOpen());
}

TEST_F(CallTest, StartDuringACallRestartsTheSocketsAndOneStopClosesAll) {
    Start();
    Form1->ComboBox1->setEditText(QStringLiteral("224.2.0.1"));
    sim::Log().Clear();
    Start();
    Calls Log = Take(Steps);
    // The audio stays open as it is; the sockets of the first Start close before new ones open.
    const Calls Second = StartSteps("169.254.146.31", "224.2.0.1", "s3", "s4");
    EXPECT_EQ(Log, (Calls{"closesocket(s1) = 0", "closesocket(s2) = 0", "WSACleanup() = 0"} +
                    Calls(Second.begin() + 3, Second.end())));
    EXPECT_EQ(sim::OpenSockets().size(), 2u);
    Stop();
    EXPECT_TRUE(sim::OpenSockets().empty());
    EXPECT_EQ(sim::StartupCount(), 0);
    EXPECT_FALSE(sim::WaveInIsOpen());
    EXPECT_FALSE(sim::WaveOutIsOpen());
}

TEST_F(CallTest, ClosingTheWindowDuringACallEndsTheProgramWithoutTheStopSteps) {
    Start();
    sim::Log().Clear();
    QTimer::singleShot(0, [] { Form1->close(); });
    win::Application->Run();
    EXPECT_EQ(Form1, nullptr) << "the form is destroyed when the loop ends";
    EXPECT_EQ(Take(Steps),
              (Calls{"waveOutReset()", "waveOutClose()", "waveInReset()", "waveInClose()"}))
        << "the devices close as their components go; the sockets are left";
    EXPECT_EQ(sim::OpenSockets().size(), 2u);
}

} // namespace
