// The real sockets between stations in network namespaces: what the transport relies on, and the
// transport itself between two stations, checked on the wire.
//
// Run by netns_test.sh on station A (10.77.0.1, and 10.78.0.1 on a second interface); station B
// (10.77.0.2) is reached through programs started in its namespace. Run any other way, it skips.
#include "net/Multicast.h"
#include "platform/msgbox/sim/SimMsgBox.h"
#include "platform/sockets/winsock.h"
#include "tests/platform/sockets/posix/Child.h"
#include "tests/support/EventLoop.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Stations {
    std::string NetnsB, AddrA, AddrB, AddrX, Station;
    bool Present() const { return !NetnsB.empty() && !Station.empty(); }
};

const Stations& Env() {
    static const Stations E = [] {
        auto Get = [](const char* Name) {
            const char* V = std::getenv(Name);
            return std::string(V == nullptr ? "" : V);
        };
        return Stations{Get("GOMONETS_NETNS_B"), Get("GOMONETS_ADDR_A"), Get("GOMONETS_ADDR_B"),
                        Get("GOMONETS_ADDR_X"), Get("GOMONETS_STATION")};
    }();
    return E;
}

// Multicast must never leave this machine: without the namespaces made by netns_test.sh,
// nothing runs.
#define REQUIRE_STATIONS()                                                                         \
    if (!Env().Present())                                                                          \
    GTEST_SKIP() << "run by netns_test.sh, in network namespaces of its own"

const std::string Group = "224.0.2.1";
constexpr std::uint16_t Port = 15382;

win::HWND Form1Window = nullptr;

std::string Pattern(std::size_t Size, int Seed) {
    std::string S(Size, '\0');
    for (std::size_t I = 0; I < Size; ++I)
        S[I] = static_cast<char>((I * 7 + static_cast<std::size_t>(Seed)) & 0xFF);
    return S;
}

std::string Hex(const std::string& Data) {
    static const char Digits[] = "0123456789abcdef";
    std::string Out;
    for (unsigned char C : Data) {
        Out += Digits[C >> 4];
        Out += Digits[C & 0xF];
    }
    return Out;
}

win::sockaddr_in Address(const std::string& Text, std::uint16_t P) {
    win::sockaddr_in A{};
    A.sin_family = win::AF_INET;
    A.sin_port = win::htons(P);
    A.sin_addr.s_addr = win::inet_addr(Text.c_str());
    return A;
}

int Bind(win::SOCKET S, const std::string& Text, std::uint16_t P) {
    win::sockaddr_in A = Address(Text, P);
    return win::bind(S, reinterpret_cast<const win::sockaddr*>(&A), sizeof A);
}

int SendTo(win::SOCKET S, const std::string& Data, const std::string& To, std::uint16_t P) {
    win::sockaddr_in A = Address(To, P);
    return win::sendto(S, Data.data(), static_cast<int>(Data.size()), 0,
                       reinterpret_cast<const win::sockaddr*>(&A), sizeof A);
}

template <typename T> int SetOption(win::SOCKET S, int Option, const T& Value) {
    return win::setsockopt(S, win::IPPROTO_IP, Option, reinterpret_cast<const char*>(&Value),
                           sizeof Value);
}

// The layer's own calls, on station A alone.
class Sockets : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_STATIONS();
        win::WSADATA Data;
        ASSERT_EQ(win::WSAStartup(0x0202, &Data), 0);
        EXPECT_EQ(Data.wVersion, 0x0202);
        Wnd = win::AllocateHWnd([this](win::TMessage& M) {
            if (M.Msg == Multicast::WM_SOCKETREAD)
                Notified.push_back(M.WParam);
        });
    }
    void TearDown() override {
        if (Wnd != nullptr)
            win::DeallocateHWnd(Wnd);
        // The last clean-up closes whatever a test left open.
        while (win::WSACleanup() == 0) {
        }
    }

    // A receive socket as the transport makes it: bound to Local:15382, joined on Local,
    // notifying Wnd.
    win::SOCKET Receiver(const std::string& Local) {
        win::SOCKET S = win::socket(win::AF_INET, win::SOCK_DGRAM, 0);
        EXPECT_NE(S, win::INVALID_SOCKET);
        EXPECT_EQ(Bind(S, Local, Port), 0);
        win::ip_mreq M{};
        M.imr_multiaddr.s_addr = win::inet_addr(Group.c_str());
        M.imr_interface.s_addr = win::inet_addr(Local.c_str());
        EXPECT_EQ(SetOption(S, win::IP_ADD_MEMBERSHIP, M), 0);
        EXPECT_EQ(win::WSAAsyncSelect(S, Wnd, Multicast::WM_SOCKETREAD, win::FD_READ), 0);
        return S;
    }

    win::SOCKET Sender(const std::string& Local) {
        win::SOCKET S = win::socket(win::AF_INET, win::SOCK_DGRAM, 0);
        EXPECT_EQ(Bind(S, Local, 0), 0);
        win::in_addr If{win::inet_addr(Local.c_str())};
        EXPECT_EQ(SetOption(S, win::IP_MULTICAST_IF, If), 0);
        const std::int32_t TTL = 3;
        EXPECT_EQ(SetOption(S, win::IP_MULTICAST_TTL, TTL), 0);
        return S;
    }

    // Waits until N notifications have come, then a little longer for any that should not.
    void Settle(std::size_t N) {
        test::RunUntil([&] { return Notified.size() >= N; }, 3000ms);
        test::RunUntil([] { return false; }, 100ms);
    }

    std::string Read(win::SOCKET S, int Length = 2048) {
        std::string Buffer(static_cast<std::size_t>(Length), '\0');
        int N = win::recv(S, Buffer.data(), Length, 0);
        return N < 0 ? "error " + std::to_string(win::WSAGetLastError())
                     : Buffer.substr(0, static_cast<std::size_t>(N));
    }

    win::HWND Wnd = nullptr;
    std::vector<win::WPARAM> Notified;
};

TEST_F(Sockets, StartupIsCountedAndTheLastCleanupClosesEverything) {
    win::WSADATA Data;
    ASSERT_EQ(win::WSAStartup(0x0202, &Data), 0); // a second start: two clean-ups due
    win::SOCKET S = win::socket(win::AF_INET, win::SOCK_DGRAM, 0);
    ASSERT_NE(S, win::INVALID_SOCKET);
    EXPECT_EQ(win::WSACleanup(), 0);
    EXPECT_EQ(Bind(S, Env().AddrA, 0), 0) << "still started once";
    EXPECT_EQ(win::WSACleanup(), 0);

    EXPECT_EQ(win::socket(win::AF_INET, win::SOCK_DGRAM, 0), win::INVALID_SOCKET);
    EXPECT_EQ(win::WSAGetLastError(), win::WSANOTINITIALISED);
    EXPECT_EQ(win::WSACleanup(), -1);
    EXPECT_EQ(win::WSAGetLastError(), win::WSANOTINITIALISED);

    ASSERT_EQ(win::WSAStartup(0x0202, &Data), 0);
    EXPECT_EQ(win::closesocket(S), -1) << "the last clean-up closed it";
    EXPECT_EQ(win::WSAGetLastError(), win::WSAENOTSOCK);
    win::SOCKET Again = win::socket(win::AF_INET, win::SOCK_DGRAM, 0);
    EXPECT_NE(Again, S) << "handles are not reused";
    EXPECT_EQ(Bind(Again, Env().AddrA, 0), 0);
}

TEST_F(Sockets, BindRefusesAddressesNotOfThisMachineAndPortsTaken) {
    win::SOCKET Holder = win::socket(win::AF_INET, win::SOCK_DGRAM, 0);
    ASSERT_EQ(Bind(Holder, Env().AddrA, Port), 0);
    struct Case {
        std::string Address;
        std::uint16_t Port;
        int Result, Error;
    };
    const Case Cases[] = {
        {"10.99.0.9", Port, -1, win::WSAEADDRNOTAVAIL}, // no interface has it
        {Env().AddrB, Port, -1, win::WSAEADDRNOTAVAIL}, // another station's
        {Group, Port, -1, win::WSAEADDRNOTAVAIL},
        {Env().AddrA, Port, -1, win::WSAEADDRINUSE}, // no address reuse
        {Env().AddrX, Port, 0, 0},                   // the same port on another address
        {"127.0.0.1", Port, 0, 0},
        {Env().AddrA, 0, 0, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Address + ":" + std::to_string(C.Port));
        win::SOCKET S = win::socket(win::AF_INET, win::SOCK_DGRAM, 0);
        EXPECT_EQ(Bind(S, C.Address, C.Port), C.Result);
        if (C.Result != 0) {
            EXPECT_EQ(win::WSAGetLastError(), C.Error);
        }
        win::closesocket(S);
    }
    EXPECT_EQ(Bind(Holder, Env().AddrA, 0), -1) << "bound already";
    EXPECT_EQ(win::WSAGetLastError(), win::WSAEINVAL);
    win::closesocket(Holder);
    win::SOCKET Next = win::socket(win::AF_INET, win::SOCK_DGRAM, 0);
    EXPECT_EQ(Bind(Next, Env().AddrA, Port), 0) << "closing frees the port";
}

TEST_F(Sockets, ReceiveSocketGetsTheGroupOnItsInterfaceAndUnicastToItsAddress) {
    win::SOCKET R = Receiver(Env().AddrA);
    win::SOCKET OnX = Receiver(Env().AddrX); // same group, on the other interface
    win::SOCKET S = Sender(Env().AddrA);
    win::SOCKET SX = Sender(Env().AddrX);

    // Group through vA, unicast, group through vX, a group not joined, group again.
    EXPECT_EQ(SendTo(S, "group 1", Group, Port), 7);
    EXPECT_EQ(SendTo(S, "unicast", Env().AddrA, Port), 7);
    EXPECT_EQ(SendTo(SX, "on vX", Group, Port), 5);
    EXPECT_EQ(SendTo(S, "group 2", "224.0.2.2", Port), 7);
    EXPECT_EQ(SendTo(S, "group 3", Group, Port), 7);
    Settle(2);

    std::vector<std::string> Got;
    for (std::string D = Read(R); D.rfind("error", 0) != 0; D = Read(R))
        Got.push_back(D);
    // In any order: the group's copies that loop back and the unicast reach the socket through
    // the backlogs of whichever processors the sends ran on.
    std::sort(Got.begin(), Got.end());
    EXPECT_EQ(Got, (std::vector<std::string>{"group 1", "group 3", "unicast"}));
    EXPECT_EQ(Read(OnX), "on vX");
    EXPECT_EQ(Read(OnX), "error 10035") << "nothing else arrived on vX";

    // The source is the sender's own address and the port it was given.
    EXPECT_EQ(SendTo(S, "whence", Group, Port), 6);
    ASSERT_TRUE(test::RunUntil([&] { return Notified.size() >= 3; }, 3000ms));
    char Buffer[64];
    win::sockaddr_in From{};
    int FromLen = sizeof From;
    EXPECT_EQ(win::recvfrom(R, Buffer, sizeof Buffer, 0, reinterpret_cast<win::sockaddr*>(&From),
                            &FromLen),
              6);
    EXPECT_EQ(FromLen, 16);
    EXPECT_EQ(From.sin_family, win::AF_INET);
    EXPECT_EQ(From.sin_addr.s_addr, win::inet_addr(Env().AddrA.c_str()));
    EXPECT_NE(From.sin_port, 0);
}

TEST_F(Sockets, SocketBoundToAnyAddressGetsTheGroupsJoinedThroughIt) {
    win::SOCKET R = win::socket(win::AF_INET, win::SOCK_DGRAM, 0);
    ASSERT_EQ(Bind(R, "0.0.0.0", Port), 0);
    win::ip_mreq M{};
    M.imr_multiaddr.s_addr = win::inet_addr(Group.c_str());
    M.imr_interface.s_addr = win::inet_addr(Env().AddrA.c_str());
    EXPECT_EQ(SetOption(R, win::IP_ADD_MEMBERSHIP, M), 0);
    EXPECT_EQ(win::WSAAsyncSelect(R, Wnd, Multicast::WM_SOCKETREAD, win::FD_READ), 0);
    // A group that another socket of the host joined must not reach it.
    win::SOCKET Other = win::socket(win::AF_INET, win::SOCK_DGRAM, 0);
    ASSERT_EQ(Bind(Other, Env().AddrA, 0), 0);
    win::ip_mreq OtherGroup{};
    OtherGroup.imr_multiaddr.s_addr = win::inet_addr("224.0.2.2");
    OtherGroup.imr_interface.s_addr = win::inet_addr(Env().AddrA.c_str());
    EXPECT_EQ(SetOption(Other, win::IP_ADD_MEMBERSHIP, OtherGroup), 0);
    // No route tells which interface "any" would mean: the join fails, and says so.
    win::ip_mreq Anywhere{};
    Anywhere.imr_multiaddr.s_addr = win::inet_addr("224.0.2.3");
    EXPECT_EQ(SetOption(R, win::IP_ADD_MEMBERSHIP, Anywhere), -1);
    EXPECT_EQ(win::WSAGetLastError(), win::WSAEADDRNOTAVAIL);

    win::SOCKET S = Sender(Env().AddrA);
    win::SOCKET SX = Sender(Env().AddrX);
    EXPECT_EQ(SendTo(S, "group", Group, Port), 5);
    EXPECT_EQ(SendTo(S, "unicast", Env().AddrA, Port), 7);
    EXPECT_EQ(SendTo(SX, "on vX", Group, Port), 5);
    EXPECT_EQ(SendTo(S, "other group", "224.0.2.2", Port), 11);
    Settle(1);
    std::vector<std::string> Got;
    for (std::string D = Read(R); D.rfind("error", 0) != 0; D = Read(R))
        Got.push_back(D);
    std::sort(Got.begin(), Got.end());
    EXPECT_EQ(Got, (std::vector<std::string>{"group", "unicast"}));

    // Leaving ends it.
    EXPECT_EQ(SetOption(R, win::IP_DROP_MEMBERSHIP, M), 0);
    EXPECT_EQ(SendTo(S, "after", Group, Port), 5);
    EXPECT_EQ(SendTo(S, "unicast", Env().AddrA, Port), 7);
    ASSERT_TRUE(test::RunUntil([&] { return Notified.size() >= 2; }, 3000ms));
    test::RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(Read(R), "unicast");
    EXPECT_EQ(Read(R), "error 10035");
    EXPECT_EQ(SetOption(R, win::IP_DROP_MEMBERSHIP, M), -1) << "no longer a member";
}

TEST_F(Sockets, RecvReadsExactlyOneDatagram) {
    win::SOCKET R = Receiver(Env().AddrA);
    win::SOCKET S = Sender(Env().AddrA);
    const std::string Whole = Pattern(2048, 1), Long = Pattern(2049, 2);
    SendTo(S, Whole, Group, Port);
    SendTo(S, Long, Group, Port);
    SendTo(S, "", Group, Port);
    SendTo(S, "after", Group, Port);
    Settle(1);

    std::string Buffer(2048, '\0');
    EXPECT_EQ(win::recv(R, Buffer.data(), 2048, 0), 2048);
    EXPECT_EQ(Buffer, Whole);
    EXPECT_EQ(win::recv(R, Buffer.data(), 2048, 0), -1);
    EXPECT_EQ(win::WSAGetLastError(), win::WSAEMSGSIZE);
    EXPECT_EQ(Buffer, Long.substr(0, 2048)) << "the buffer holds its first bytes";
    EXPECT_EQ(win::recv(R, Buffer.data(), 2048, 0), 0) << "an empty datagram";
    EXPECT_EQ(Read(R), "after") << "the rest of the long one is gone";
    EXPECT_EQ(win::recv(R, Buffer.data(), 2048, 0), -1);
    EXPECT_EQ(win::WSAGetLastError(), win::WSAEWOULDBLOCK) << "non-blocking after WSAAsyncSelect";
}

TEST_F(Sockets, OneNotificationPerWaitingDatagramReenabledByEveryRead) {
    win::SOCKET R = Receiver(Env().AddrA);
    win::SOCKET S = Sender(Env().AddrA);
    SendTo(S, "one", Group, Port);
    SendTo(S, Pattern(3000, 3), Group, Port); // its read fails, and still lets the next through
    SendTo(S, "", Group, Port);
    Settle(1);
    EXPECT_EQ(Notified, (std::vector<win::WPARAM>{R})) << "one message until the next read";
    // Nor does the loop spin on the waiting datagrams meanwhile.
    int Turns = 0;
    const auto Counting = QObject::connect(QAbstractEventDispatcher::instance(),
                                           &QAbstractEventDispatcher::awake, [&] { ++Turns; });
    QEventLoop Loop;
    QTimer::singleShot(200ms, &Loop, &QEventLoop::quit);
    Loop.exec();
    QObject::disconnect(Counting);
    EXPECT_LT(Turns, 50) << "the loop's turns in 200 ms with a message unread";

    std::vector<std::string> Reads;
    for (std::size_t Done = 1; Done <= 3; ++Done) {
        Reads.push_back(Read(R));
        const std::size_t Due = std::min<std::size_t>(Done + 1, 3);
        Settle(Due);
        EXPECT_EQ(Notified.size(), Due);
    }
    EXPECT_EQ(Reads, (std::vector<std::string>{"one", "error 10040", ""}));
    EXPECT_EQ(Notified.size(), 3u) << "none once all are read";

    // A read with nothing waiting changes nothing; the next datagram is told again.
    EXPECT_EQ(Read(R), "error 10035");
    SendTo(S, "late", Group, Port);
    Settle(4);
    EXPECT_EQ(Notified.size(), 4u);
    EXPECT_EQ(Read(R), "late");
}

// Datagrams are read ahead as far as the largest buffer given so far: a long one read ahead for
// a small buffer and then asked for with a large one has lost its end and says so, with what it
// kept; once a large buffer was given, a long one comes whole.
TEST_F(Sockets, ReadAheadKeepsAsMuchAsTheLargestBufferAsked) {
    win::SOCKET R = Receiver(Env().AddrA);
    win::SOCKET S = Sender(Env().AddrA);
    SendTo(S, "small", Group, Port);
    Settle(1);
    EXPECT_EQ(Read(R, 100), "small");
    const std::string Long = Pattern(9000, 4);
    SendTo(S, Long, Group, Port);
    SendTo(S, "after", Group, Port);
    Settle(2);
    std::string Buffer(16384, '\0');
    EXPECT_EQ(win::recv(R, Buffer.data(), 16384, 0), -1);
    EXPECT_EQ(win::WSAGetLastError(), win::WSAEMSGSIZE);
    EXPECT_EQ(Buffer.substr(0, 2048), Long.substr(0, 2048));
    EXPECT_EQ(Buffer.substr(2048), std::string(16384 - 2048, '\0')) << "nothing past what was kept";
    EXPECT_EQ(Read(R, 16384), "after");
    SendTo(S, Long, Group, Port);
    Settle(4);
    EXPECT_EQ(Notified.size(), 4u);
    EXPECT_EQ(Read(R, 16384), Long);
}

// Leaving a group keeps what had arrived from it, as a Windows socket keeps what is in its
// buffer: read ahead from the group's own socket, it comes after the leave, in its order.
TEST_F(Sockets, LeavingKeepsWhatArrivedFromTheGroup) {
    win::SOCKET R = Receiver(Env().AddrA);
    win::SOCKET S = Sender(Env().AddrA);
    for (const char* Data : {"group 1", "unicast", "group 2"}) {
        SendTo(S, Data, Data[0] == 'g' ? Group : Env().AddrA, Port);
        test::RunUntil([] { return false; }, 20ms);
    }
    Settle(1);
    win::ip_mreq M{};
    M.imr_multiaddr.s_addr = win::inet_addr(Group.c_str());
    M.imr_interface.s_addr = win::inet_addr(Env().AddrA.c_str());
    ASSERT_EQ(SetOption(R, win::IP_DROP_MEMBERSHIP, M), 0);
    SendTo(S, "group 3", Group, Port);
    test::RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(Read(R), "group 1");
    EXPECT_EQ(Read(R), "unicast");
    EXPECT_EQ(Read(R), "group 2");
    EXPECT_EQ(Read(R), "error 10035") << "nothing of the group after the leave";
}

// A window that does not read lets the socket read ahead only so far: the rest waits in the
// kernel, nothing is lost, and the loop does not spin on the descriptors meanwhile.
TEST_F(Sockets, ReadAheadStopsWhenFullAndLosesNothing) {
    win::SOCKET R = Receiver(Env().AddrA);
    win::SOCKET S = Sender(Env().AddrA);
    constexpr int Count = 400; // more than is read ahead
    for (int I = 0; I < Count; ++I) {
        SendTo(S, std::to_string(I), Group, Port);
        if (I % 50 == 49)
            test::RunUntil([] { return false; }, 20ms);
    }
    Settle(1);
    int Turns = 0;
    const auto Counting = QObject::connect(QAbstractEventDispatcher::instance(),
                                           &QAbstractEventDispatcher::awake, [&] { ++Turns; });
    QEventLoop Loop;
    QTimer::singleShot(200ms, &Loop, &QEventLoop::quit);
    Loop.exec();
    QObject::disconnect(Counting);
    EXPECT_LT(Turns, 50) << "the loop's turns in 200 ms with the queue full";
    for (int I = 0; I < Count; ++I)
        ASSERT_EQ(Read(R), std::to_string(I));
    EXPECT_EQ(Read(R), "error 10035");
}

// The transport on A, with other stations as programs of their own.
class Transport : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_STATIONS();
        Form1Window = win::AllocateHWnd([this](win::TMessage& M) {
            if (M.Msg != Multicast::WM_SOCKETREAD)
                return;
            char Buffer[2048];
            std::int32_t N = Multicast::ReceiveData(Buffer, sizeof Buffer);
            if (N >= 0)
                Received.emplace_back(Buffer, static_cast<std::size_t>(N));
        });
        Multicast::NotifyWindow = Form1Window;
        sim::SetMessageBoxHook([this](const char* Text) { Boxes.emplace_back(Text); });
    }
    void TearDown() override {
        if (Form1Window == nullptr)
            return;
        Multicast::StopMulticast();
        sim::SetMessageBoxHook(nullptr);
        win::DeallocateHWnd(Form1Window);
        Form1Window = nullptr;
    }

    static void Start(const std::string& Local) {
        Multicast::LocalAddress = Local;
        Multicast::GroupAddress = Group;
        Multicast::InitNetwork();
        Multicast::StartMulticast();
    }

    // A station program, in B's namespace or (Netns empty) in A's.
    static std::unique_ptr<test::Child> Station(const std::string& Netns) {
        std::vector<std::string> Argv;
        if (!Netns.empty())
            Argv = {"ip", "netns", "exec", Netns};
        Argv.push_back(Env().Station);
        auto C = std::make_unique<test::Child>(Argv);
        EXPECT_TRUE(C->WaitFor("ready")) << "station did not start";
        return C;
    }

    bool ReceivedHere(const std::string& Data) {
        return test::RunUntil(
            [&] { return std::find(Received.begin(), Received.end(), Data) != Received.end(); });
    }

    std::vector<std::string> Received;
    std::vector<std::string> Boxes;
};

struct Capture {
    int TTL = -1;
    std::string Source, Destination;
    std::string Payload; // the bytes after the IP and UDP headers
};

// One packet as tcpdump -v -x shows it.
Capture ParseTcpdump(const std::vector<std::string>& Lines) {
    Capture C;
    std::string Bytes;
    for (const std::string& L : Lines) {
        if (auto T = L.find("ttl "); T != std::string::npos && C.TTL < 0)
            C.TTL = std::atoi(L.c_str() + T + 4);
        if (auto Arrow = L.find(" > "); Arrow != std::string::npos && L.find("UDP") != L.npos) {
            std::istringstream Words(L);
            std::string Gt;
            Words >> C.Source >> Gt >> C.Destination;
            if (!C.Destination.empty() && C.Destination.back() == ':')
                C.Destination.pop_back();
        }
        if (auto Colon = L.find("0x"); Colon != std::string::npos && L.find(":  ") != L.npos) {
            std::istringstream Words(L.substr(L.find(":  ") + 3));
            std::string W;
            while (Words >> W)
                for (std::size_t I = 0; I + 1 < W.size(); I += 2)
                    Bytes += static_cast<char>(std::stoi(W.substr(I, 2), nullptr, 16));
        }
    }
    if (Bytes.size() >= 28) {
        std::size_t Header = (static_cast<unsigned char>(Bytes[0]) & 0xF) * 4u;
        C.Payload = Bytes.substr(Header + 8);
    }
    return C;
}

TEST_F(Transport, DatagramReachesTheOtherStationAndItselfAsSentOnTheWire) {
    if (::access("/usr/bin/tcpdump", X_OK) != 0 && ::access("/usr/sbin/tcpdump", X_OK) != 0)
        GTEST_SKIP() << "needs tcpdump";
    auto B = Station(Env().NetnsB);
    B->Send("start " + Env().AddrB + " " + Group);
    ASSERT_TRUE(B->WaitFor("started"));
    test::Child Wire({"ip", "netns", "exec", Env().NetnsB, "tcpdump", "-i", "vB", "-nn", "-v", "-x",
                      "-l", "-c", "1", "udp and dst port 15382"});
    ASSERT_TRUE(Wire.WaitFor("tcpdump: listening")) << "tcpdump did not start";

    Start(Env().AddrA);
    EXPECT_TRUE(Boxes.empty());
    const std::string Block = Pattern(225, 4);
    Multicast::SendData(Block.data(), static_cast<std::int32_t>(Block.size()));

    EXPECT_TRUE(B->WaitFor("recv 225 " + Hex(Block)));
    EXPECT_TRUE(ReceivedHere(Block)) << "a station hears itself";
    ASSERT_EQ(Wire.Wait(), 0);
    Capture C = ParseTcpdump(Wire.Untaken());
    EXPECT_EQ(C.TTL, 3);
    EXPECT_EQ(C.Source.rfind(Env().AddrA + ".", 0), 0u) << C.Source;
    EXPECT_EQ(C.Destination, Group + ".15382");
    EXPECT_EQ(C.Payload, Block) << "no header of any kind";

    // And back: B's datagrams reach A, and so do those sent straight to an address and port.
    B->Send("send 0102ff");
    EXPECT_TRUE(ReceivedHere("\x01\x02\xff"));
    win::SOCKET U = win::socket(win::AF_INET, win::SOCK_DGRAM, 0);
    EXPECT_EQ(SendTo(U, "straight", Env().AddrB, Port), 8);
    win::closesocket(U);
    EXPECT_TRUE(B->WaitFor("recv 8 " + Hex("straight")));
    B->Send("send");
    EXPECT_TRUE(ReceivedHere("")) << "an empty datagram is one too";
}

TEST_F(Transport, SecondStationOnTheSameAddressGetsOneBoxAndStillSends) {
    Start(Env().AddrA);
    auto Second = Station("");
    Second->Send("start " + Env().AddrA + " " + Group);
    EXPECT_TRUE(Second->WaitFor("box Server error: -1"));
    EXPECT_TRUE(Second->WaitFor("started"));
    EXPECT_FALSE(Second->WaitFor("box", 100ms)) << "only the receive part failed";
    Second->Send("send 5365636f6e64");
    EXPECT_TRUE(ReceivedHere("Second"));
    EXPECT_FALSE(Second->WaitFor("recv", 200ms)) << "it receives nothing";
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(Transport, StationOnAnyAddressHearsItsChannel) {
    // B has a default route, through which "any" address sends and joins.
    auto B = Station(Env().NetnsB);
    B->Send("start 0.0.0.0 " + Group);
    ASSERT_TRUE(B->WaitFor("started"));
    Start(Env().AddrA);
    Multicast::SendData("from A", 6);
    EXPECT_TRUE(B->WaitFor("recv 6 " + Hex("from A")));
    B->Send("send " + Hex("from B"));
    EXPECT_TRUE(ReceivedHere("from B"));
    EXPECT_TRUE(B->WaitFor("recv 6 " + Hex("from B"))) << "B hears itself";
    EXPECT_FALSE(B->WaitFor("box", 100ms));
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(Transport, AddressNotOfThisMachineGivesTwoBoxes) {
    Start("10.99.0.9");
    EXPECT_EQ(Boxes, (std::vector<std::string>{"Server error: -1", "Server error: -1"}));
}

} // namespace
