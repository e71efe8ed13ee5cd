// The contract of the sockets service, as Windows Sockets keep it for UDP: what each call
// refuses and with which error, addresses, delivery to the group and to an address, and the
// readiness message.
#include "platform/messages/messages.h"
#include "platform/sockets/winsock.h"
#include "tests/platform/contract/Contract.h"
#include "tests/platform/sockets/contract/SocketsDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace win;
using namespace std::chrono_literals;

constexpr UINT WM_READY = WM_USER + 7;
constexpr int Port = 15382;
constexpr int TcpProtocol = 6;
constexpr int UdpProtocol = 17;
constexpr int MsgPeek = 0x2;
const char* const Group = "224.0.2.1";

// Port is given in host order and converted here, while inet_addr already yields network order.
// Text that does not parse becomes INADDR_NONE, the same bits as 255.255.255.255.
sockaddr_in Address(const std::string& Text, int P) {
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(static_cast<u_short>(P));
    A.sin_addr.s_addr = inet_addr(Text.c_str());
    return A;
}

const sockaddr* Name(const sockaddr_in& A) {
    return reinterpret_cast<const sockaddr*>(&A);
}

std::string Pattern(std::size_t Size, int Seed) {
    std::string S(Size, '\0');
    for (std::size_t I = 0; I < Size; ++I)
        S[I] = static_cast<char>((I * 7 + static_cast<std::size_t>(Seed)) & 0xFF);
    return S;
}

ip_mreq Membership(const char* GroupAddr, const std::string& If) {
    ip_mreq M{};
    M.imr_multiaddr.s_addr = inet_addr(GroupAddr);
    M.imr_interface.s_addr = inet_addr(If.c_str());
    return M;
}

// Each case begins with a window but without WSAStartup. Start is a separate step because the
// startup case must see the library uninitialised. Ready gathers the readiness messages in the
// order they are handled, and nothing clears it during a case.
class SocketsContract : public ::testing::Test {
protected:
    void SetUp() override {
        Window = AllocateHWnd([this](TMessage& M) {
            if (M.Msg == WM_READY)
                Ready.push_back({static_cast<SOCKET>(M.WParam), M.LParam});
        });
    }
    // Starts are counted, so clean-up is repeated until it fails; the limit of 8 keeps an
    // implementation that never fails from looping for ever. The window goes last, after the
    // sockets that may post to it.
    void TearDown() override {
        // The last clean-up closes whatever a case left open.
        for (int I = 0; I < 8 && WSACleanup() == 0; ++I) {
        }
        DeallocateHWnd(Window);
    }

    // Local stays empty until this has run, so cases call it before they bind. An ASSERT that
    // fails here leaves only this function, not the case.
    void Start() {
        WSADATA Data;
        ASSERT_EQ(WSAStartup(0x0202, &Data), 0);
        Local = contract::LocalAddress();
    }
    SOCKET Udp() {
        SOCKET S = socket(AF_INET, SOCK_DGRAM, 0);
        EXPECT_NE(S, INVALID_SOCKET) << WSAGetLastError();
        return S;
    }
    // Port 0 leaves the choice of a free port to the sockets layer. A failed bind is reported, but
    // the handle is still returned.
    SOCKET BoundTo(const std::string& Addr, int P) {
        SOCKET S = Udp();
        const sockaddr_in A = Address(Addr, P);
        EXPECT_EQ(bind(S, Name(A), sizeof A), 0) << WSAGetLastError();
        return S;
    }
    int SetInt(SOCKET S, int Option, int Value) {
        return setsockopt(S, IPPROTO_IP, Option, reinterpret_cast<const char*>(&Value),
                          sizeof Value);
    }
    int SendTo(SOCKET S, const std::string& Data, const std::string& Addr, int P) {
        const sockaddr_in To = Address(Addr, P);
        return sendto(S, Data.data(), static_cast<int>(Data.size()), 0, Name(To), sizeof To);
    }
    // A datagram waiting on S, or "" when none does.
    std::string Receive(SOCKET S) {
        // The read does not wait or handle messages. The socket must already be non-blocking,
        // which WSAAsyncSelect brings about, or a call with nothing queued would hang. A failure
        // of any kind and an empty datagram both come back as "".
        char Buffer[2048];
        int N = recv(S, Buffer, sizeof Buffer, 0);
        return N < 0 ? std::string() : std::string(Buffer, static_cast<std::size_t>(N));
    }
    // Count is the total since the case began, not the number of new messages: after one message
    // has been seen, the next is awaited with 2.
    bool WaitReady(std::size_t Count) {
        return contract::RunUntil([&] { return Ready.size() >= Count; });
    }

    struct TReady {
        SOCKET Socket;
        LPARAM Event;
    };
    HWND Window = nullptr;
    std::vector<TReady> Ready;
    std::string Local;
};

// Failure of a call that returns SOCKET_ERROR, as "error N".
#define EXPECT_FAILS(Call, Error)                                                                  \
    do {                                                                                           \
        EXPECT_EQ((Call), SOCKET_ERROR) << #Call;                                                  \
        EXPECT_EQ(WSAGetLastError(), (Error)) << #Call;                                            \
    } while (false)

TEST_F(SocketsContract, StartupTakesVersionsFromOneOne) {
    CONTRACT_CASE();
    WSADATA Data;
    EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    // The low byte is the major version and the high byte the minor one, so 0x0001 asks for 1.0,
    // 0x0101 for 1.1 and 0x0202 for 2.2.
    EXPECT_EQ(WSAStartup(0x0001, &Data), WSAVERNOTSUPPORTED);
    EXPECT_EQ(WSAStartup(0x0202, nullptr), WSAEFAULT);
    ASSERT_EQ(WSAStartup(0x0101, &Data), 0);
    // wVersion is the version agreed on for this start, while wHighVersion is the highest one the
    // library offers.
    EXPECT_EQ(Data.wVersion, 0x0101);
    EXPECT_EQ(Data.wHighVersion, 0x0202);
    ASSERT_EQ(WSAStartup(0x0202, &Data), 0);
    EXPECT_EQ(Data.wVersion, 0x0202);
    // Two starts succeeded, so two clean-ups succeed and the third is refused. The two refused
    // starts above count for nothing.
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_FAILS(WSACleanup(), WSANOTINITIALISED);
}

// The layer's sockets are UDP over IPv4 and nothing else.
TEST_F(SocketsContract, SocketRefusesWhatIsNotUdp) {
    CONTRACT_CASE();
    Start();
    struct {
        int Af, Type, Protocol, Error;
    } const Refused[] = {
        {23, SOCK_DGRAM, 0, WSAEAFNOSUPPORT},
        {AF_INET, 1, 0, WSAESOCKTNOSUPPORT}, // stream
        {AF_INET, 3, 0, WSAESOCKTNOSUPPORT}, // raw
        {AF_INET, SOCK_DGRAM, TcpProtocol, WSAEPROTONOSUPPORT},
    };
    // Each row is wrong in one argument only, so its error number shows which argument was
    // refused.
    for (const auto& R : Refused) {
        EXPECT_EQ(socket(R.Af, R.Type, R.Protocol), INVALID_SOCKET) << R.Type << " " << R.Protocol;
        EXPECT_EQ(WSAGetLastError(), R.Error) << R.Type << " " << R.Protocol;
    }
    EXPECT_NE(socket(AF_INET, SOCK_DGRAM, UdpProtocol), INVALID_SOCKET);
}

// One row of the address table; Name also becomes the suffix of the generated test's name.
struct TAddressCase {
    const char* Name;
    const char* Text;  // null: a null pointer
    const char* Value; // the dotted address expected, null for INADDR_NONE
};

// The cases never call Start, so inet_addr has to work before WSAStartup.
class InetAddr : public SocketsContract, public ::testing::WithParamInterface<TAddressCase> {};

TEST_P(InetAddr, ParsesAsWindowsDoes) {
    CONTRACT_CASE();
    const auto& C = GetParam();
    win::u_long Expected = INADDR_NONE;
    if (C.Value != nullptr) {
        unsigned B[4];
        ASSERT_EQ(std::sscanf(C.Value, "%u.%u.%u.%u", &B[0], &B[1], &B[2], &B[3]), 4);
        const unsigned char Bytes[4] = {
            static_cast<unsigned char>(B[0]), static_cast<unsigned char>(B[1]),
            static_cast<unsigned char>(B[2]), static_cast<unsigned char>(B[3])};
        // The expected value is built byte by byte in memory order, which is network order on any
        // host, and without using the function under test.
        std::memcpy(&Expected, Bytes, 4);
    }
    EXPECT_EQ(inet_addr(C.Text), Expected);
}

// With fewer than four parts the last one fills the remaining bytes: in "10.0.5" the 5 covers two
// bytes and gives 0.5, and 167772165 is 10 * 16777216 + 5. A leading 0x means hexadecimal and a
// leading 0 octal, so "05" is 5 while "09" is refused.
INSTANTIATE_TEST_SUITE_P(Rows, InetAddr,
                         ::testing::Values(TAddressCase{"Dotted", "10.0.0.5", "10.0.0.5"},
                                           // What follows a blank is not looked at: a typed address
                                           // keeps working with a space or a tab after it.
                                           TAddressCase{"TrailingSpace", "10.0.0.5 ", "10.0.0.5"},
                                           TAddressCase{"TrailingTab", "10.0.0.5\t", "10.0.0.5"},
                                           TAddressCase{"TrailingWord", "10.0.0.5 x", "10.0.0.5"},
                                           TAddressCase{"ThreeParts", "10.0.5", "10.0.0.5"},
                                           TAddressCase{"OnePart", "167772165", "10.0.0.5"},
                                           TAddressCase{"HexAndOctal", "0x0a.0.0.05", "10.0.0.5"},
                                           TAddressCase{"Broadcast", "255.255.255.255", nullptr},
                                           TAddressCase{"PartTooLarge", "10.0.0.256", nullptr},
                                           TAddressCase{"FiveParts", "10.0.0.5.1", nullptr},
                                           TAddressCase{"TrailingDot", "10.0.0.5.", nullptr},
                                           TAddressCase{"LeadingSpace", " 10.0.0.5", nullptr},
                                           TAddressCase{"Letters", "ten", nullptr},
                                           TAddressCase{"BadOctal", "10.0.0.09", nullptr},
                                           TAddressCase{"Empty", "", nullptr},
                                           TAddressCase{"Null", nullptr, nullptr}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(SocketsContract, BindRules) {
    CONTRACT_CASE();
    Start();
    SOCKET A = BoundTo(Local, Port);
    const sockaddr_in There = Address(Local, Port);
    // A socket can be bound only once, even to the address it already has.
    EXPECT_FAILS(bind(A, Name(There), sizeof There), WSAEINVAL);
    SOCKET B = Udp();
    EXPECT_FAILS(bind(B, Name(There), sizeof There), WSAEADDRINUSE);
    const sockaddr_in Any = Address("0.0.0.0", Port);
    // The wildcard address covers Local as well, so it collides with A on the same port.
    EXPECT_FAILS(bind(B, Name(Any), sizeof Any), WSAEADDRINUSE);
    EXPECT_FAILS(bind(B, nullptr, sizeof There), WSAEFAULT);
    EXPECT_FAILS(bind(B, Name(There), sizeof There - 1), WSAEFAULT);
    sockaddr_in Odd = There;
    Odd.sin_family = 23;
    EXPECT_FAILS(bind(B, Name(Odd), sizeof Odd), WSAEAFNOSUPPORT);
    for (const char* Refused : {Group, "255.255.255.255"}) {
        // A different port rules out a clash with A, leaving the address itself as the reason for
        // the refusal.
        const sockaddr_in R = Address(Refused, Port + 1);
        EXPECT_FAILS(bind(B, Name(R), sizeof R), WSAEADDRNOTAVAIL);
    }
    // Closed, the address is free again.
    EXPECT_EQ(closesocket(A), 0);
    // This also shows that the refused attempts left B unbound; otherwise the result would be
    // WSAEINVAL.
    EXPECT_EQ(bind(B, Name(There), sizeof There), 0) << WSAGetLastError();
}

TEST_F(SocketsContract, BindRefusesAnAddressOfAnotherHost) {
    CONTRACT_CASE();
    Start();
    SOCKET S = Udp();
    // The address is from a block reserved for documentation, so no interface is expected to have
    // it.
    const sockaddr_in Elsewhere = Address("198.51.100.77", Port);
    EXPECT_FAILS(bind(S, Name(Elsewhere), sizeof Elsewhere), WSAEADDRNOTAVAIL);
}

TEST_F(SocketsContract, OptionRules) {
    CONTRACT_CASE();
    Start();
    SOCKET S = BoundTo(Local, Port);
    for (int Ttl : {0, 3, 255})
        EXPECT_EQ(SetInt(S, IP_MULTICAST_TTL, Ttl), 0) << Ttl;
    for (int Ttl : {256, -1})
        EXPECT_FAILS(SetInt(S, IP_MULTICAST_TTL, Ttl), WSAEINVAL);
    // The time-to-live may be given as a single byte as well as a full int.
    const char OneByte = 3;
    EXPECT_EQ(setsockopt(S, IPPROTO_IP, IP_MULTICAST_TTL, &OneByte, 1), 0);
    EXPECT_EQ(SetInt(S, IP_MULTICAST_LOOP, 0), 0);
    EXPECT_FAILS(setsockopt(S, IPPROTO_IP, IP_MULTICAST_TTL, nullptr, 4), WSAEFAULT);
    const win::u_long If = inet_addr(Local.c_str());
    EXPECT_EQ(setsockopt(S, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&If), 4), 0);
    // An interface address takes 4 bytes, so a length of 2 is too short to read one.
    EXPECT_FAILS(setsockopt(S, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&If), 2),
                 WSAEFAULT);
    EXPECT_FAILS(SetInt(S, 99, 1), WSAENOPROTOOPT);
}

TEST_F(SocketsContract, MembershipRules) {
    CONTRACT_CASE();
    Start();
    const ip_mreq M = Membership(Group, Local);
    const auto* Raw = reinterpret_cast<const char*>(&M);
    SOCKET Unbound = Udp();
    // Membership needs a bound socket; the same request succeeds further down once S is bound.
    EXPECT_FAILS(setsockopt(Unbound, IPPROTO_IP, IP_ADD_MEMBERSHIP, Raw, sizeof M), WSAEINVAL);
    SOCKET S = BoundTo(Local, Port);
    const ip_mreq NotAGroup = Membership("10.1.2.3", Local);
    EXPECT_FAILS(setsockopt(S, IPPROTO_IP, IP_ADD_MEMBERSHIP,
                            reinterpret_cast<const char*>(&NotAGroup), sizeof NotAGroup),
                 WSAEINVAL);
    EXPECT_FAILS(setsockopt(S, IPPROTO_IP, IP_ADD_MEMBERSHIP, Raw, sizeof M - 1), WSAEFAULT);
    // Nothing has been joined yet, so there is no membership to drop. The refused joins above must
    // not have left one behind.
    EXPECT_FAILS(setsockopt(S, IPPROTO_IP, IP_DROP_MEMBERSHIP, Raw, sizeof M), WSAEADDRNOTAVAIL);
    EXPECT_EQ(setsockopt(S, IPPROTO_IP, IP_ADD_MEMBERSHIP, Raw, sizeof M), 0) << WSAGetLastError();
    // Memberships are not counted: a second join is refused, and a single drop ends the
    // membership, so the second drop below fails.
    EXPECT_FAILS(setsockopt(S, IPPROTO_IP, IP_ADD_MEMBERSHIP, Raw, sizeof M), WSAEADDRINUSE);
    EXPECT_EQ(setsockopt(S, IPPROTO_IP, IP_DROP_MEMBERSHIP, Raw, sizeof M), 0);
    EXPECT_FAILS(setsockopt(S, IPPROTO_IP, IP_DROP_MEMBERSHIP, Raw, sizeof M), WSAEADDRNOTAVAIL);
}

TEST_F(SocketsContract, SendRules) {
    CONTRACT_CASE();
    Start();
    SOCKET S = Udp();
    const std::string Data = Pattern(195, 1);
    const sockaddr_in To = Address(Local, Port);
    EXPECT_FAILS(sendto(S, Data.data(), 195, 0, nullptr, sizeof To), WSAEDESTADDRREQ);
    EXPECT_FAILS(sendto(S, Data.data(), 195, 0, Name(To), sizeof To - 1), WSAEFAULT);
    EXPECT_FAILS(sendto(S, nullptr, 195, 0, Name(To), sizeof To), WSAEFAULT);
    EXPECT_FAILS(sendto(S, Data.data(), 195, 0x8000, Name(To), sizeof To), WSAEOPNOTSUPP);
    // An IPv4 packet holds at most 65535 bytes; less 20 for the IP header and 8 for the UDP
    // header, 65507 remain for data. This is one byte more.
    const std::string TooLong(65508, 'x');
    EXPECT_FAILS(
        sendto(S, TooLong.data(), static_cast<int>(TooLong.size()), 0, Name(To), sizeof To),
        WSAEMSGSIZE);
    // No socket is bound to the port, yet the send reports the full length: UDP does not tell the
    // sender whether anyone received it. S was never bound explicitly either.
    EXPECT_EQ(sendto(S, Data.data(), 195, 0, Name(To), sizeof To), 195);
}

TEST_F(SocketsContract, DatagramToAnAddressArrivesWithItsSource) {
    CONTRACT_CASE();
    Start();
    SOCKET R = BoundTo(Local, Port);
    ASSERT_EQ(WSAAsyncSelect(R, Window, WM_READY, FD_READ), 0);
    // Binding the sender fixes its source port, which the receiver checks below.
    SOCKET S = BoundTo(Local, Port + 1);
    const std::string Data = Pattern(195, 2);
    ASSERT_EQ(SendTo(S, Data, Local, Port), 195);
    ASSERT_TRUE(WaitReady(1));
    EXPECT_EQ(Ready[0].Socket, R);
    EXPECT_EQ(Ready[0].Event, FD_READ);
    char Buffer[2048];
    sockaddr_in From{};
    // The length goes in as the room available and comes back as the size written, so it has to be
    // set before each call.
    int FromLen = sizeof From;
    ASSERT_EQ(recvfrom(R, Buffer, sizeof Buffer, 0, reinterpret_cast<sockaddr*>(&From), &FromLen),
              195);
    EXPECT_EQ(std::string(Buffer, 195), Data);
    EXPECT_EQ(FromLen, static_cast<int>(sizeof From));
    EXPECT_EQ(From.sin_family, AF_INET);
    EXPECT_EQ(From.sin_addr.s_addr, inet_addr(Local.c_str()));
    EXPECT_EQ(ntohs(From.sin_port), Port + 1);
    // One byte short of an address. The queue is empty by now, so the length must be checked
    // before the lack of data would give WSAEWOULDBLOCK.
    FromLen = sizeof From - 1;
    EXPECT_FAILS(
        recvfrom(R, Buffer, sizeof Buffer, 0, reinterpret_cast<sockaddr*>(&From), &FromLen),
        WSAEFAULT);
}

// One message stands for "datagrams wait", however many; each recv lets the next one through.
TEST_F(SocketsContract, OneReadyMessageUntilTheNextRecv) {
    CONTRACT_CASE();
    Start();
    SOCKET R = BoundTo(Local, Port);
    ASSERT_EQ(WSAAsyncSelect(R, Window, WM_READY, FD_READ), 0);
    SOCKET S = Udp();
    for (int I = 0; I < 3; ++I)
        ASSERT_EQ(SendTo(S, Pattern(65, I), Local, Port), 65);
    ASSERT_TRUE(WaitReady(1));
    // Surplus messages can only be ruled out by giving them time to arrive.
    contract::RunFor(200ms);
    EXPECT_EQ(Ready.size(), 1u);
    EXPECT_EQ(Receive(R), Pattern(65, 0));
    // The first recv left two datagrams waiting, so a second message is due, making two in total.
    ASSERT_TRUE(WaitReady(2));
    EXPECT_EQ(Receive(R), Pattern(65, 1));
    EXPECT_EQ(Receive(R), Pattern(65, 2));
    char Buffer[64];
    EXPECT_FAILS(recv(R, Buffer, sizeof Buffer, 0), WSAEWOULDBLOCK);
    contract::RunFor(200ms);
    // The second recv still left a datagram and may have posted a third message; the last one
    // emptied the queue and has no reason to post a fourth.
    EXPECT_LE(Ready.size(), 3u);
}

// The layer tells readiness to read and nothing else; a socket without a window posts nothing.
TEST_F(SocketsContract, AsyncSelectTellsReadinessToReadOnly) {
    CONTRACT_CASE();
    Start();
    SOCKET R = BoundTo(Local, Port);
    constexpr long FdWrite = 0x02;
    EXPECT_FAILS(WSAAsyncSelect(R, Window, WM_READY, FD_READ | FdWrite), WSAEINVAL);
    // An event mask of 0 asks for no messages but still makes the socket non-blocking, so the
    // datagram sent below waits unannounced until it is read.
    ASSERT_EQ(WSAAsyncSelect(R, Window, WM_READY, 0), 0);
    SOCKET S = Udp();
    ASSERT_EQ(SendTo(S, Pattern(65, 7), Local, Port), 65);
    contract::RunFor(200ms);
    EXPECT_TRUE(Ready.empty());
    EXPECT_EQ(Receive(R), Pattern(65, 7)) << "no longer blocking";
}

TEST_F(SocketsContract, RecvTruncatesAndPeeks) {
    CONTRACT_CASE();
    Start();
    SOCKET R = BoundTo(Local, Port);
    ASSERT_EQ(WSAAsyncSelect(R, Window, WM_READY, FD_READ), 0);
    SOCKET S = Udp();
    const std::string Data = Pattern(195, 3);
    ASSERT_EQ(SendTo(S, Data, Local, Port), 195);
    ASSERT_EQ(SendTo(S, Data, Local, Port), 195);
    ASSERT_TRUE(WaitReady(1));
    char Buffer[256] = {};
    // Peeking reports the whole datagram and leaves it in the queue for the calls below.
    EXPECT_EQ(recv(R, Buffer, sizeof Buffer, MsgPeek), 195);
    EXPECT_FAILS(recv(R, Buffer, sizeof Buffer, 0x100), WSAEOPNOTSUPP);
    // Clears what the peek copied, so that the comparison proves the truncated recv filled these
    // 10 bytes itself.
    std::memset(Buffer, 0, sizeof Buffer);
    // Too long for the buffer: what fits is copied, the rest is lost.
    EXPECT_FAILS(recv(R, Buffer, 10, 0), WSAEMSGSIZE);
    EXPECT_EQ(std::string(Buffer, 10), Data.substr(0, 10));
    // This is the second datagram: the 185 bytes cut from the first are not delivered later, and
    // the refused flag above consumed nothing.
    EXPECT_EQ(Receive(R), Data);
    EXPECT_EQ(Receive(R), "");
}

// A burst from many senders, as a busy channel brings it: every datagram once, in the order
// sent, each with its own source and length, and one message per recv until none is left.
TEST_F(SocketsContract, BurstFromManySendersComesInOrderWithSources) {
    CONTRACT_CASE();
    Start();
    SOCKET R = BoundTo(Local, Port);
    ASSERT_EQ(WSAAsyncSelect(R, Window, WM_READY, FD_READ), 0);
    constexpr int Senders = 25, Burst = 200;
    std::vector<SOCKET> From;
    std::vector<int> Ports;
    for (int I = 0; I < Senders; ++I) {
        From.push_back(BoundTo(Local, Port + 1 + I));
        Ports.push_back(Port + 1 + I);
    }
    // Small enough that the whole burst fits the system's receive buffer.
    auto Size = [](int I) { return static_cast<std::size_t>(1 + (I * 37) % 195); };
    for (int I = 0; I < Burst; ++I)
        ASSERT_EQ(
            SendTo(From[static_cast<std::size_t>(I % Senders)], Pattern(Size(I), I), Local, Port),
            static_cast<int>(Size(I)));
    ASSERT_TRUE(WaitReady(1));
    contract::RunFor(50ms);
    EXPECT_EQ(Ready.size(), 1u);
    for (int I = 0; I < Burst; ++I) {
        ASSERT_TRUE(WaitReady(static_cast<std::size_t>(I) + 1)) << "no message for datagram " << I;
        char Buffer[2048];
        sockaddr_in Source{};
        int SourceLen = sizeof Source;
        const int N =
            recvfrom(R, Buffer, sizeof Buffer, 0, reinterpret_cast<sockaddr*>(&Source), &SourceLen);
        ASSERT_EQ(N, static_cast<int>(Size(I))) << "datagram " << I;
        EXPECT_EQ(std::string(Buffer, static_cast<std::size_t>(N)), Pattern(Size(I), I)) << I;
        EXPECT_EQ(ntohs(Source.sin_port), Ports[static_cast<std::size_t>(I % Senders)]) << I;
        EXPECT_EQ(Source.sin_addr.s_addr, inet_addr(Local.c_str())) << I;
    }
    EXPECT_EQ(Receive(R), "");
}

struct TLengthCase {
    std::size_t Sent;
    int Buffer;
};

// Datagrams read ahead are cut against the buffer of the recv that takes them, as the system
// cuts them: what fits is copied and the rest lost, and a large buffer gets a large one whole.
TEST_F(SocketsContract, EachDatagramOfABatchIsCutByItsOwnRecv) {
    CONTRACT_CASE();
    Start();
    SOCKET R = BoundTo(Local, Port);
    ASSERT_EQ(WSAAsyncSelect(R, Window, WM_READY, FD_READ), 0);
    SOCKET S = Udp();
    const TLengthCase Cases[] = {
        {100, 200},    {300, 200},   {0, 200}, {200, 200}, {201, 200},
        {9000, 16384}, {9000, 8999}, {100, 0}, {100, 200},
    };
    for (std::size_t I = 0; I < std::size(Cases); ++I)
        ASSERT_EQ(SendTo(S, Pattern(Cases[I].Sent, static_cast<int>(I)), Local, Port),
                  static_cast<int>(Cases[I].Sent));
    ASSERT_TRUE(WaitReady(1));
    contract::RunFor(50ms);
    std::vector<char> Buffer(16384);
    for (std::size_t I = 0; I < std::size(Cases); ++I) {
        const TLengthCase& C = Cases[I];
        SCOPED_TRACE(std::to_string(C.Sent) + " bytes into " + std::to_string(C.Buffer));
        const std::string Sent = Pattern(C.Sent, static_cast<int>(I));
        std::fill(Buffer.begin(), Buffer.end(), '\0');
        const int N = recv(R, Buffer.data(), C.Buffer, 0);
        const std::size_t Copied = std::min(C.Sent, static_cast<std::size_t>(C.Buffer));
        if (C.Sent > static_cast<std::size_t>(C.Buffer)) {
            EXPECT_EQ(N, SOCKET_ERROR);
            EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
        } else {
            EXPECT_EQ(N, static_cast<int>(C.Sent));
        }
        EXPECT_EQ(std::string(Buffer.data(), Copied), Sent.substr(0, Copied));
        EXPECT_EQ(Buffer[Copied], '\0') << "nothing written past the buffer";
    }
    EXPECT_EQ(Receive(R), "");
}

// What arrives while earlier datagrams are still unread comes after them and is told in its
// turn; without a window nothing more is told, and what waits can still be read.
TEST_F(SocketsContract, LaterDatagramsQueueBehindUnreadOnes) {
    CONTRACT_CASE();
    Start();
    SOCKET R = BoundTo(Local, Port);
    ASSERT_EQ(WSAAsyncSelect(R, Window, WM_READY, FD_READ), 0);
    SOCKET S = Udp();
    for (int I = 0; I < 3; ++I)
        ASSERT_EQ(SendTo(S, Pattern(65, I), Local, Port), 65);
    ASSERT_TRUE(WaitReady(1));
    contract::RunFor(50ms);
    EXPECT_EQ(Receive(R), Pattern(65, 0));
    for (int I = 3; I < 6; ++I)
        ASSERT_EQ(SendTo(S, Pattern(65, I), Local, Port), 65);
    for (int I = 1; I < 5; ++I) {
        ASSERT_TRUE(WaitReady(static_cast<std::size_t>(I) + 1)) << "no message for datagram " << I;
        EXPECT_EQ(Receive(R), Pattern(65, I));
    }
    ASSERT_TRUE(WaitReady(6));
    ASSERT_EQ(WSAAsyncSelect(R, Window, WM_READY, 0), 0);
    ASSERT_EQ(SendTo(S, Pattern(65, 6), Local, Port), 65);
    EXPECT_EQ(Receive(R), Pattern(65, 5));
    contract::RunFor(200ms);
    EXPECT_EQ(Ready.size(), 6u) << "told after WSAAsyncSelect(0)";
    EXPECT_EQ(Receive(R), Pattern(65, 6));
    EXPECT_EQ(Receive(R), "");
}

// A socket that gets both the group and its own address hands out their datagrams in the order
// they arrived, however they were read.
TEST_F(SocketsContract, GroupAndAddressDatagramsComeInTheOrderTheyArrived) {
    CONTRACT_CASE();
    Start();
    SOCKET R = BoundTo(Local, Port);
    const ip_mreq M = Membership(Group, Local);
    ASSERT_EQ(
        setsockopt(R, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&M), sizeof M),
        0)
        << WSAGetLastError();
    ASSERT_EQ(WSAAsyncSelect(R, Window, WM_READY, FD_READ), 0);
    SOCKET S = BoundTo(Local, 0);
    const win::u_long If = inet_addr(Local.c_str());
    ASSERT_EQ(setsockopt(S, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&If), 4), 0);
    ASSERT_EQ(SetInt(S, IP_MULTICAST_TTL, 1), 0);
    // Apart in time, so that each has arrived before the next is sent.
    const char* const To[] = {Group,         Group,         Local.c_str(), Group,
                              Local.c_str(), Local.c_str(), Group};
    for (std::size_t I = 0; I < std::size(To); ++I) {
        ASSERT_EQ(SendTo(S, Pattern(65, static_cast<int>(I)), To[I], Port), 65);
        contract::RunFor(10ms);
    }
    for (std::size_t I = 0; I < std::size(To); ++I)
        EXPECT_EQ(Receive(R), Pattern(65, static_cast<int>(I)))
            << "datagram " << I << " to " << To[I];
    EXPECT_EQ(Receive(R), "");
}

// Closing a socket drops what it had received and not handed out; a new socket on its port
// starts empty.
TEST_F(SocketsContract, CloseDropsWhatWasUnread) {
    CONTRACT_CASE();
    Start();
    SOCKET R = BoundTo(Local, Port);
    ASSERT_EQ(WSAAsyncSelect(R, Window, WM_READY, FD_READ), 0);
    SOCKET S = Udp();
    for (int I = 0; I < 5; ++I)
        ASSERT_EQ(SendTo(S, Pattern(65, I), Local, Port), 65);
    ASSERT_TRUE(WaitReady(1));
    contract::RunFor(50ms);
    EXPECT_EQ(Receive(R), Pattern(65, 0));
    EXPECT_EQ(closesocket(R), 0);
    char Buffer[128];
    EXPECT_FAILS(recv(R, Buffer, sizeof Buffer, 0), WSAENOTSOCK);
    SOCKET Again = BoundTo(Local, Port);
    ASSERT_EQ(WSAAsyncSelect(Again, Window, WM_READY, FD_READ), 0);
    EXPECT_FAILS(recv(Again, Buffer, sizeof Buffer, 0), WSAEWOULDBLOCK);
    ASSERT_EQ(SendTo(S, Pattern(65, 9), Local, Port), 65);
    // A message posted for the closed socket before it closed may still come.
    ASSERT_TRUE(contract::RunUntil([&] {
        return std::any_of(Ready.begin(), Ready.end(),
                           [&](const TReady& T) { return T.Socket == Again; });
    }));
    EXPECT_EQ(Receive(Again), Pattern(65, 9));
    EXPECT_EQ(Receive(Again), "");
}

TEST_F(SocketsContract, GroupDatagramsReachMembersWhileLoopIsOn) {
    CONTRACT_CASE();
    Start();
    SOCKET R = BoundTo(Local, Port);
    const ip_mreq M = Membership(Group, Local);
    ASSERT_EQ(
        setsockopt(R, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&M), sizeof M),
        0)
        << WSAGetLastError();
    ASSERT_EQ(WSAAsyncSelect(R, Window, WM_READY, FD_READ), 0);
    SOCKET S = BoundTo(Local, 0);
    const win::u_long If = inet_addr(Local.c_str());
    // Names the interface that group datagrams leave by, so that they go out where R has joined.
    ASSERT_EQ(setsockopt(S, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&If), 4), 0);
    ASSERT_EQ(SetInt(S, IP_MULTICAST_TTL, 1), 0);

    ASSERT_EQ(SendTo(S, Pattern(195, 4), Group, Port), 195);
    ASSERT_TRUE(WaitReady(1));
    EXPECT_EQ(Receive(R), Pattern(195, 4));

    // Without loopback this host's members get nothing.
    ASSERT_EQ(SetInt(S, IP_MULTICAST_LOOP, 0), 0);
    ASSERT_EQ(SendTo(S, Pattern(195, 5), Group, Port), 195);
    // Silence can only be shown by waiting; with no message to wait for, the case lets 300 ms pass
    // before it reads.
    contract::RunFor(300ms);
    EXPECT_EQ(Receive(R), "");

    // Nor does a member that has left.
    ASSERT_EQ(SetInt(S, IP_MULTICAST_LOOP, 1), 0);
    // Loopback is on again, which leaves the dropped membership as the only reason for R to
    // receive nothing.
    ASSERT_EQ(
        setsockopt(R, IPPROTO_IP, IP_DROP_MEMBERSHIP, reinterpret_cast<const char*>(&M), sizeof M),
        0);
    ASSERT_EQ(SendTo(S, Pattern(195, 6), Group, Port), 195);
    contract::RunFor(300ms);
    EXPECT_EQ(Receive(R), "");
}

TEST_F(SocketsContract, ClosedHandlesAreNoSockets) {
    CONTRACT_CASE();
    Start();
    SOCKET A = BoundTo(Local, Port);
    // Left open on purpose, to see what the final clean-up does to it.
    SOCKET B = Udp();
    EXPECT_EQ(closesocket(A), 0);
    EXPECT_FAILS(closesocket(A), WSAENOTSOCK);
    char Buffer[16];
    EXPECT_FAILS(recv(A, Buffer, sizeof Buffer, 0), WSAENOTSOCK);
    EXPECT_FAILS(SetInt(A, IP_MULTICAST_TTL, 3), WSAENOTSOCK);
    EXPECT_FAILS(closesocket(INVALID_SOCKET), WSAENOTSOCK);
    // The last clean-up closes what is still open.
    ASSERT_EQ(WSACleanup(), 0);
    WSADATA Data;
    // Without a new start the next call would fail with WSANOTINITIALISED and say nothing about
    // the handle.
    ASSERT_EQ(WSAStartup(0x0202, &Data), 0);
    EXPECT_FAILS(closesocket(B), WSAENOTSOCK);
}

} // namespace
