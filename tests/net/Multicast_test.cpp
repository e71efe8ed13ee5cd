// The transport against the simulated sockets: the calls of a start, its failures, stop and
// restart.
#include "net/Multicast.h"
#include "platform/msgbox/sim/SimMsgBox.h"
#include "platform/sim/CallLog.h"
#include "platform/sockets/sim/SimWinsock.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the multicast transport against simulated sockets and compares the text log of its socket
// calls, in exact order, with expected lists. The helpers build those lists from the calls of a
// successful start, in which a receive half is followed by a send half, so a failure case swaps in
// only the part that differs. The fixture resets the simulator and the transport's process-wide
// variables before a test and stops the transport after it. Failures are scripted by call name
// ahead of Start, and message-box hooks let a test act while a start is still waiting inside its
// error box.
win::HWND Form1Window = nullptr;

} // namespace

namespace {

using Calls = std::vector<std::string>;

// Expected for a tested call that fails, after its WSAGetLastError entry.
const std::string Box = "MessageBoxA(null, \"Server error: -1\", null, 0x10000)";

// Takes the left list by value, so the shared Startup constant stays unchanged when a case appends
// to it. The left operand must already be a Calls for a chain to work.
Calls operator+(Calls A, const Calls& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

// Lists the four calls of a receive half that succeeds, with S as the log's name for the socket,
// such as s1. The membership option's 8 bytes are two IPv4 addresses, the group and then the local
// interface. WSAAsyncSelect comes last, once the socket is bound and joined.
Calls ReceivePart(const std::string& S) {
    return {"socket(2, 2, 0) = " + S, "bind(" + S + ", 10.0.0.5:15382, 16) = 0",
            "setsockopt(" + S + ", 0, 5, 224.0.2.1/10.0.0.5, 8) = 0",
            "WSAAsyncSelect(" + S + ", 1035, 1) = 0"};
}

// Lists the four calls of a send half that succeeds. Binding to port 0 leaves the choice of port
// to the system, so it does not compete with the receive socket's fixed 15382. The two options
// then set the outgoing interface and a time to live of 3.
Calls SendPart(const std::string& S) {
    return {"socket(2, 2, 0) = " + S, "bind(" + S + ", 10.0.0.5:0, 16) = 0",
            "setsockopt(" + S + ", 0, 2, 10.0.0.5, 4) = 0",
            "setsockopt(" + S + ", 0, 3, 3, 4) = 0"};
}

const Calls Startup = {"WSAStartup(0x0202) = 0"};

// Runs before the fixture's tests change the settings.
TEST(MulticastSettings, InitialValues) {
    EXPECT_EQ(Multicast::GroupPort, 15382);
    EXPECT_EQ(Multicast::GroupAddress, "224.0.2.1");
    EXPECT_EQ(Multicast::MulticastTTL, 3);
    EXPECT_EQ(Multicast::LocalAddress, "169.254.146.31");
    EXPECT_EQ(Multicast::RecvSocket, win::INVALID_SOCKET);
}

// Keeps the window alive from before the first start until after the last stop, so the transport
// has a valid target for its notifications throughout a test.
class MulticastTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler captures the fixture object, so the window must be destroyed before the
        // object goes; TearDown does that. The count rises only when posted messages are
        // processed, not when a datagram arrives.
        Form1Window = win::AllocateHWnd([this](win::TMessage& M) {
            if (M.Msg == Multicast::WM_SOCKETREAD)
                ++Notifications;
        });
        Multicast::NotifyWindow = Form1Window;
        sim::ResetSockets();
        sim::Log().Clear();
        Multicast::LocalAddress = "10.0.0.5";
        Multicast::GroupAddress = "224.0.2.1";
        // As in a process that has not started yet.
        Multicast::RecvSocket = win::INVALID_SOCKET;
        // A stop without a start therefore logs closesocket(-1) twice, whatever an earlier test
        // left in these variables.
        Multicast::SendSocket = win::INVALID_SOCKET;
        Multicast::GroupSockAddr = {};
    }

    void TearDown() override {
        // The hooks hold references to locals of the test body, which are gone by now, so the hook
        // is removed before anything else runs.
        sim::SetMessageBoxHook(nullptr);
        Multicast::StopMulticast(); // leaves no call open for the next test
        win::DeallocateHWnd(Form1Window);
        Form1Window = nullptr;
    }

    // Runs both steps of a start in their required order. Called during a call it first ends that
    // one, and it can also be entered again from a message-box hook.
    static void Start() {
        Multicast::InitNetwork();
        Multicast::StartMulticast();
    }

    // Starts at zero for each test, because googletest builds a new fixture object every time.
    int Notifications = 0;
};

TEST_F(MulticastTest, StartOpensBothSocketsInOrderAndStopClosesThem) {
    Start();
    // Take also empties the log, so the next Take in this test holds only the calls of the stop.
    EXPECT_EQ(sim::Log().Take(), Startup + ReceivePart("s1") + SendPart("s2"));
    // Handles count up from 1 after ResetSockets, and the log writes handle 1 as s1.
    EXPECT_EQ(Multicast::RecvSocket, 1u);
    EXPECT_EQ(Multicast::SendSocket, 2u);
    EXPECT_EQ(sim::AsyncTarget(1), Form1Window);
    // The family 2 is in little-endian order, while the port is in network order: 0x3C16 is 15382.
    // The address follows, and the last eight bytes must be zero.
    const unsigned char Group[16] = {2, 0, 0x3C, 0x16, 224, 0, 2, 1};
    EXPECT_EQ(std::memcmp(&Multicast::GroupSockAddr, Group, 16), 0);

    Multicast::StopMulticast();
    EXPECT_EQ(sim::Log().Take(),
              (Calls{"closesocket(s1) = 0", "closesocket(s2) = 0", "WSACleanup() = 0"}));
    EXPECT_EQ(sim::StartupCount(), 0);
    EXPECT_TRUE(sim::OpenSockets().empty());
    // Closing does not change the variables.
    EXPECT_EQ(Multicast::RecvSocket, 1u);
    EXPECT_EQ(Multicast::SendSocket, 2u);
}

TEST_F(MulticastTest, SendsEachBlockAsOneDatagramAndReadsOnePerNotification) {
    Start();
    sim::Log().Clear();
    const std::string Block(225, '\x5a');
    Multicast::SendData(Block.data(), static_cast<std::int32_t>(Block.size()));
    EXPECT_EQ(sim::Log().Take(), (Calls{"sendto(s2, 225 bytes, 0, 224.0.2.1:15382, 16) = 225"}));
    ASSERT_EQ(sim::Sent().size(), 1u);
    EXPECT_EQ(sim::Sent()[0].Data, Block);

    // The datagram came back to this station's own receive socket (loopback).
    sim::Arrive(1, "second");
    // One byte more than the 2048-byte buffer below, so its read returns -1 although a datagram
    // was waiting.
    sim::Arrive(1, std::string(2049, 'x'));
    test::ProcessPostedMessages();
    EXPECT_EQ(Notifications, 1) << "one message until the next read";
    std::vector<std::int32_t> Results;
    char Buffer[2048];
    for (int Read = 0; Read < 3; ++Read) {
        Results.push_back(Multicast::ReceiveData(Buffer, sizeof Buffer));
        if (Read == 0) {
            EXPECT_EQ(std::string(Buffer, 225), Block);
        }
        test::ProcessPostedMessages();
    }
    EXPECT_EQ(Results, (std::vector<std::int32_t>{225, 6, -1}));
    // One notification came before the reads. The first and second reads each left a datagram
    // waiting and so brought another, while the third emptied the queue and brought none: 1 + 1 +
    // 1 = 3.
    EXPECT_EQ(Notifications, 3);
    EXPECT_EQ(sim::Log().Take(), (Calls{"recv(s1, 2048, 0) = 225", "recv(s1, 2048, 0) = 6",
                                        "recv(s1, 2048, 0) = -1"}));
    EXPECT_EQ(Multicast::ReceiveData(Buffer, sizeof Buffer), -1) << "nothing waits";
}

TEST_F(MulticastTest, ReceiveDataTellsEachDatagramsSourceWhenAsked) {
    Start();
    const std::string Own(65, 'o');
    Multicast::SendData(Own.data(), static_cast<std::int32_t>(Own.size()));
    sim::Arrive(1, "other", "10.0.0.9:6000");
    sim::Log().Clear();
    struct Read {
        std::int32_t Result;
        std::string Data;
        std::string From;
    };
    // Performs one read and turns the result, the data and the sender into comparable values, with
    // the sender as "family address:port".
    auto ReadOne = [] {
        char Buffer[2048];
        win::sockaddr_in From{};
        // A nonzero filling makes a field that the call leaves unwritten show up in the text.
        std::memset(&From, 0x5a, sizeof From);
        const std::int32_t N = Multicast::ReceiveData(Buffer, sizeof Buffer, &From);
        // The address is stored in network order, so its bytes in memory are already the dotted
        // parts from left to right.
        const auto* A = reinterpret_cast<const unsigned char*>(&From.sin_addr.s_addr);
        // A failed read returns -1, which as a size_t would be a huge length; max turns it into an
        // empty string.
        return Read{N, std::string(Buffer, static_cast<std::size_t>(std::max(N, 0))),
                    std::to_string(From.sin_family) + " " + std::to_string(A[0]) + "." +
                        std::to_string(A[1]) + "." + std::to_string(A[2]) + "." +
                        std::to_string(A[3]) + ":" + std::to_string(win::ntohs(From.sin_port))};
    };
    const Read First = ReadOne();
    EXPECT_EQ(First.Result, 65);
    EXPECT_EQ(First.Data, Own);
    EXPECT_EQ(First.From, "2 10.0.0.5:50001") << "the station's own send socket";
    const Read Second = ReadOne();
    EXPECT_EQ(Second.Result, 5);
    EXPECT_EQ(Second.From, "2 10.0.0.9:6000");
    EXPECT_EQ(ReadOne().Result, -1) << "nothing waits";
    // Asking for the source makes the transport call recvfrom; without that argument the log shows
    // recv.
    EXPECT_EQ(sim::Log().Take(), (Calls{"recvfrom(s1, 2048, 0) = 65 from 10.0.0.5:50001",
                                        "recvfrom(s1, 2048, 0) = 5 from 10.0.0.9:6000",
                                        "recvfrom(s1, 2048, 0) = -1"}));
}

TEST_F(MulticastTest, EachTestedCallThatFailsShowsOneBoxAndEndsItsPart) {
    // Scripts are used up in order per call name: {"socket", AsUsual} lets the first creation run
    // normally, so the -1 after it hits the second, which belongs to the send half.
    struct Case {
        const char* Name;
        std::vector<std::pair<const char*, long>> Scripts;
        Calls Expected;
    };
    const std::string Error = "WSAGetLastError() = 10050";
    const std::string InUse = "WSAGetLastError() = 10048";
    // A failed receive half does not prevent the send half. A failed creation uses up no handle,
    // so the send socket is then s1; after a failed bind s1 is still open and the send socket is
    // s2.
    const Case Cases[] = {
        {"receive socket",
         {{"socket", -1}},
         Startup + Calls{"socket(2, 2, 0) = -1", Error, Box} + SendPart("s1")},
        {"receive bind",
         {{"bind", -1}},
         Startup + Calls{"socket(2, 2, 0) = s1", "bind(s1, 10.0.0.5:15382, 16) = -1", InUse, Box} +
             SendPart("s2")},
        {"send socket",
         {{"socket", sim::AsUsual}, {"socket", -1}},
         Startup + ReceivePart("s1") + Calls{"socket(2, 2, 0) = -1", Error, Box}},
        {"send bind",
         {{"bind", sim::AsUsual}, {"bind", -1}},
         Startup + ReceivePart("s1") +
             Calls{"socket(2, 2, 0) = s2", "bind(s2, 10.0.0.5:0, 16) = -1", InUse, Box}},
        {"both binds",
         {{"bind", -1}, {"bind", -1}},
         Startup + Calls{"socket(2, 2, 0) = s1", "bind(s1, 10.0.0.5:15382, 16) = -1", InUse, Box,
                         "socket(2, 2, 0) = s2", "bind(s2, 10.0.0.5:0, 16) = -1", InUse, Box}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Restarts the handle numbers, so each case can expect its first socket to be s1.
        sim::ResetSockets();
        sim::Log().Clear();
        for (const auto& [Call, Result] : C.Scripts)
            sim::Log().Script(Call, Result);
        Start();
        EXPECT_EQ(sim::Log().Take(), C.Expected);
        // Nothing is rolled back: what was opened stays open until Stop, which closes it.
        Multicast::StopMulticast();
        EXPECT_TRUE(sim::OpenSockets().empty());
        EXPECT_EQ(sim::StartupCount(), 0);
    }
}

TEST_F(MulticastTest, WouldBlockCountsAsSuccess) {
    // A bind that "would block" goes on to join (which fails unseen on the unbound socket) and
    // register; a creation that would block goes on to bind the invalid handle, which then fails
    // for real.
    sim::Log().Script("bind", -1);
    // Replaces the error that a scripted bind failure would otherwise report, 10048.
    sim::ScriptLastError("bind", win::WSAEWOULDBLOCK);
    sim::Log().Script("socket", sim::AsUsual);
    sim::Log().Script("socket", -1);
    sim::ScriptLastError("socket", win::WSAEWOULDBLOCK);
    Start();
    // The failed join is followed by no WSAGetLastError and no box, so its result is not tested.
    // Only the last bind, with error 10038 for the invalid handle, shows a box.
    EXPECT_EQ(sim::Log().Take(),
              (Startup + Calls{"socket(2, 2, 0) = s1", "bind(s1, 10.0.0.5:15382, 16) = -1",
                               "WSAGetLastError() = 10035",
                               "setsockopt(s1, 0, 5, 224.0.2.1/10.0.0.5, 8) = -1",
                               "WSAAsyncSelect(s1, 1035, 1) = 0", "socket(2, 2, 0) = -1",
                               "WSAGetLastError() = 10035", "bind(-1, 10.0.0.5:0, 16) = -1",
                               "WSAGetLastError() = 10038", Box}));
}

TEST_F(MulticastTest, UnavailableSocketsGiveTwoBoxes) {
    sim::Log().Script("WSAStartup", 10091); // WSASYSNOTREADY, not examined
    Start();
    // Without a successful startup both creations fail with 10093. Each half ends there, before
    // any bind, and shows its own box.
    EXPECT_EQ(sim::Log().Take(), (Calls{"WSAStartup(0x0202) = 10091", "socket(2, 2, 0) = -1",
                                        "WSAGetLastError() = 10093", Box, "socket(2, 2, 0) = -1",
                                        "WSAGetLastError() = 10093", Box}));
}

TEST_F(MulticastTest, StopWithoutStartAndSecondStopFailQuietly) {
    Multicast::StopMulticast();
    EXPECT_EQ(sim::Log().Take(),
              (Calls{"closesocket(-1) = -1", "closesocket(-1) = -1", "WSACleanup() = -1"}));
    Start();
    Multicast::StopMulticast();
    sim::Log().Clear();
    Multicast::StopMulticast();
    // The variables still hold the old handles, so the second stop tries s1 and s2 again and not
    // -1.
    EXPECT_EQ(sim::Log().Take(),
              (Calls{"closesocket(s1) = -1", "closesocket(s2) = -1", "WSACleanup() = -1"}));
    EXPECT_EQ(sim::StartupCount(), 0);
}

TEST_F(MulticastTest, SendBeforeAnyStartFailsQuietly) {
    Multicast::SendData("abc", 3);
    // The log ends with the failed sendto: the error is not asked for and no box is shown.
    EXPECT_EQ(sim::Log().Take(), (Calls{"sendto(-1, 3 bytes, 0, family 0 0.0.0.0:0, 16) = -1"}));
}

TEST_F(MulticastTest, StartStopStartOpensAFreshPairWithTheNewTexts) {
    Start();
    Multicast::StopMulticast();
    sim::Log().Clear();
    Multicast::GroupAddress = "224.0.2.7";
    Start();
    auto Log = sim::Log().Take();
    // One startup, four receive calls and four send calls. Index 1 is thus the first call of the
    // receive half and index 5 the first of the send half.
    ASSERT_EQ(Log.size(), 9u);
    EXPECT_EQ(Log[0], "WSAStartup(0x0202) = 0");
    // The simulator was not reset between the starts, so the numbering goes on after s1 and s2.
    EXPECT_EQ(Log[1], "socket(2, 2, 0) = s3");
    EXPECT_EQ(Log[3], "setsockopt(s3, 0, 5, 224.0.2.7/10.0.0.5, 8) = 0");
    EXPECT_EQ(Log[5], "socket(2, 2, 0) = s4");
    EXPECT_EQ(sim::StartupCount(), 1);
    Multicast::StopMulticast();
    EXPECT_EQ(sim::StartupCount(), 0);
    EXPECT_TRUE(sim::OpenSockets().empty());
}

TEST_F(MulticastTest, StartDuringACallEndsItFirst) {
    Start();
    sim::Log().Clear();
    Multicast::LocalAddress = "10.0.0.6";
    Start();
    auto Log = sim::Log().Take();
    ASSERT_GE(Log.size(), 5u);
    // The old call is taken down completely, its WSACleanup included, before the new WSAStartup.
    // That keeps the startup count at 1 and not 2.
    EXPECT_EQ(Calls(Log.begin(), Log.begin() + 5),
              (Calls{"closesocket(s1) = 0", "closesocket(s2) = 0", "WSACleanup() = 0",
                     "WSAStartup(0x0202) = 0", "socket(2, 2, 0) = s3"}));
    EXPECT_EQ(Log[5], "bind(s3, 10.0.0.6:15382, 16) = 0") << "the port is free again";
    EXPECT_EQ(sim::OpenSockets(), (std::vector<win::SOCKET>{3, 4}));
    EXPECT_EQ(sim::StartupCount(), 1);
    Multicast::StopMulticast();
    EXPECT_TRUE(sim::OpenSockets().empty());
    EXPECT_EQ(sim::StartupCount(), 0);
}

TEST_F(MulticastTest, StopWhileABoxIsOpenLetsTheStartGoOnAndFail) {
    sim::Log().Script("bind", -1);
    bool Stopped = false;
    // The hook runs inside the transport's MessageBoxA call, with the start suspended in its
    // receive half. The flag limits the stop to the first box, since the send half shows a second
    // one.
    sim::SetMessageBoxHook([&](const char*) {
        if (!Stopped) {
            Stopped = true;
            Multicast::StopMulticast();
        }
    });
    Start();
    // At the stop only s1 exists, so the send handle is still -1. The resumed start goes on to its
    // send half, where the creation fails with 10093 because WSACleanup has already run.
    EXPECT_EQ(sim::Log().Take(),
              (Startup + Calls{"socket(2, 2, 0) = s1", "bind(s1, 10.0.0.5:15382, 16) = -1",
                               "WSAGetLastError() = 10048", Box, "closesocket(s1) = 0",
                               "closesocket(-1) = -1", "WSACleanup() = 0", "socket(2, 2, 0) = -1",
                               "WSAGetLastError() = 10093", Box}));
    EXPECT_TRUE(sim::OpenSockets().empty());
    EXPECT_EQ(sim::StartupCount(), 0);
}

TEST_F(MulticastTest, StartWhileABoxIsOpenReplacesTheWaitingStart) {
    // The script holds a single failure, which the outer start uses up, so the bind of the nested
    // start succeeds.
    sim::Log().Script("bind", -1);
    bool Restarted = false;
    sim::SetMessageBoxHook([&](const char*) {
        if (!Restarted) {
            Restarted = true;
            // This start runs to its end inside the outer one's box. It closes s1 and opens s2 and
            // s3.
            Start();
        }
    });
    Start();
    // The waiting start ends when its box closes: one pair, the newer start's.
    EXPECT_EQ(sim::OpenSockets(), (std::vector<win::SOCKET>{2, 3}));
    EXPECT_EQ(Multicast::RecvSocket, 2u);
    EXPECT_EQ(Multicast::SendSocket, 3u);
    // The outer start's WSAStartup was balanced when the nested start replaced it, so a single
    // stop brings the count to zero.
    EXPECT_EQ(sim::StartupCount(), 1);
    Multicast::StopMulticast();
    EXPECT_TRUE(sim::OpenSockets().empty());
    EXPECT_EQ(sim::StartupCount(), 0);
}

} // namespace
