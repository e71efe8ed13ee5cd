// Simulated Windows Sockets: one host's UDP sockets in memory, every call in the shared log.
#include "platform/sim/CallLog.h"
#include "platform/sockets/sim/SimWinsock.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <optional>

namespace sim {
namespace {

using win::SOCKET;
using win::u_long;
using win::u_short;

// Doubles as the default handed to the log's Result, so a call without a script and one scripted
// AsUsual look the same to Scripted, and both run normally.
constexpr long NotScripted = AsUsual;
constexpr int MsgPeek = 0x2;
constexpr int MsgDontRoute = 0x4;
// The largest UDP payload over IPv4.
constexpr int MaxDatagram = 65507;
constexpr int UdpProtocol = 17;

// The address stays in network order so that it compares directly with s_addr and INADDR_ANY. The
// port is in host order because it is printed and, for automatic ports, counted up.
struct Endpoint {
    u_long Addr = 0;  // network byte order
    u_short Port = 0; // host byte order
    bool operator==(const Endpoint&) const = default;
};

struct Waiting {
    std::string Data;
    Endpoint From;
};

struct Socket {
    // Empty until bind or the first sendto. Receive and the group options refuse a socket while it
    // is empty.
    std::optional<Endpoint> Bound;
    std::vector<u_long> Groups; // joined, network byte order
    bool Loop = true;
    win::HWND Target = nullptr;
    win::UINT Msg = 0;
    long Events = 0;
    bool Armed = true; // no message posted since the last recv
    std::deque<Waiting> Queue;
};

// WSACleanup empties only Sockets. Next and NextPort keep counting, so a handle from before the
// clean-up does not come back to life; ResetSockets starts everything again.
struct State {
    int Startups = 0;
    int LastError = 0;
    SOCKET Next = 1;
    u_short NextPort = 50001;
    std::map<SOCKET, Socket> Sockets;
    std::vector<Datagram> Sent;
};

// Built on first use, so a call made while other static objects are being constructed still finds
// it ready.
State& S() {
    static State St;
    return St;
}

std::string Handle(SOCKET s) {
    if (s == win::INVALID_SOCKET)
        return "-1";
    return "s" + std::to_string(s);
}

std::string Address(u_long NetAddr) {
    const auto* B = reinterpret_cast<const unsigned char*>(&NetAddr);
    char Text[16];
    std::snprintf(Text, sizeof Text, "%u.%u.%u.%u", B[0], B[1], B[2], B[3]);
    return Text;
}

std::string Text(const Endpoint& E) {
    return Address(E.Addr) + ":" + std::to_string(E.Port);
}

// Bytes 01 and ff give "[01 ff]" and a length of 0 gives "[]". The cast to unsigned char keeps a
// negative char from printing as ffffffff.
std::string Hex(const char* Data, int Len) {
    std::string Out = "[";
    char Byte[4];
    for (int I = 0; I < Len; ++I) {
        std::snprintf(Byte, sizeof Byte, I == 0 ? "%02x" : " %02x",
                      static_cast<unsigned char>(Data[I]));
        Out += Byte;
    }
    return Out + "]";
}

// The address as the log shows it; anything but a plain IPv4 address shows its oddity.
std::string SockAddrText(const win::sockaddr* Name, int Len) {
    if (Name == nullptr)
        return "null";
    // A shorter buffer cannot be copied as a sockaddr_in without reading past its end, so only the
    // bytes that the caller declared are shown.
    if (Len < static_cast<int>(sizeof(win::sockaddr_in)))
        return Hex(reinterpret_cast<const char*>(Name), std::max(Len, 0));
    win::sockaddr_in In;
    std::memcpy(&In, Name, sizeof In);
    std::string Out = Address(In.sin_addr.s_addr) + ":" + std::to_string(win::ntohs(In.sin_port));
    if (In.sin_family != win::AF_INET)
        Out = "family " + std::to_string(In.sin_family) + " " + Out;
    if (std::any_of(std::begin(In.sin_zero), std::end(In.sin_zero), [](char C) { return C != 0; }))
        Out += " zero " + Hex(In.sin_zero, 8);
    return Out;
}

// Runs before the call is checked, so refused calls are logged with their value too. A value is
// decoded only at its expected length: a TTL of 4 prints as "4" when passed in four bytes but as
// "[04]" when passed in one.
std::string OptionText(int Level, int Name, const char* Value, int Len) {
    if (Value == nullptr)
        return "null";
    if (Level == win::IPPROTO_IP) {
        if ((Name == win::IP_ADD_MEMBERSHIP || Name == win::IP_DROP_MEMBERSHIP) &&
            Len == static_cast<int>(sizeof(win::ip_mreq))) {
            win::ip_mreq M;
            std::memcpy(&M, Value, sizeof M);
            return Address(M.imr_multiaddr.s_addr) + "/" + Address(M.imr_interface.s_addr);
        }
        if (Name == win::IP_MULTICAST_IF && Len == 4) {
            u_long A;
            std::memcpy(&A, Value, 4);
            return Address(A);
        }
        if ((Name == win::IP_MULTICAST_TTL || Name == win::IP_MULTICAST_LOOP) && Len == 4) {
            std::int32_t V;
            std::memcpy(&V, Value, 4);
            return std::to_string(V);
        }
    }
    return Hex(Value, std::max(Len, 0));
}

// Tests the first byte of the address for the top bits 1110, which is the range 224 to 239: 224 is
// 0xE0 and 239 is 0xEF, while 240 is 0xF0 and fails.
bool IsMulticast(u_long NetAddr) {
    return (reinterpret_cast<const unsigned char*>(&NetAddr)[0] & 0xF0) == 0xE0;
}

// The value of a number option: a 4-byte integer, or a single byte as Windows also takes.
std::optional<std::int32_t> NumberOption(const char* Value, int Len) {
    if (Len >= 4) {
        std::int32_t V;
        std::memcpy(&V, Value, 4);
        return V;
    }
    // Lengths 1 to 3 use the first byte alone, unsigned, so a byte of 0xFF is 255 and not -1.
    if (Len >= 1)
        return static_cast<unsigned char>(Value[0]);
    return std::nullopt;
}

// A scripted result replaces the call; a failure leaves its last error.
std::optional<long> Scripted(const std::string& Name, int DefaultError) {
    long R = Log().Result(Name, NotScripted);
    if (R == NotScripted)
        return std::nullopt;
    // Only -1 counts as a failure here. Any other scripted number is returned with the last error
    // left as it was.
    if (R == -1)
        S().LastError = static_cast<int>(Log().Result(Name + " error", DefaultError));
    return R;
}

// Sets the error for a refusal by the simulation itself. An error given through ScriptLastError
// wins over the one passed in, and because successful calls never ask for it, it waits for the
// next failure. Returning SOCKET_ERROR lets callers set the error and the result in one step.
int Fail(const std::string& Name, int Error) {
    S().LastError = static_cast<int>(Log().Result(Name + " error", Error));
    return win::SOCKET_ERROR;
}

int Record(std::string Call, int Result) {
    Log().Record(Call + " = " + std::to_string(Result));
    return Result;
}

// The socket, or the error that a call on s fails with.
Socket* Find(SOCKET s, int& Error) {
    // Checked before the lookup, so outside WSAStartup even an unknown handle gives
    // WSANOTINITIALISED. The error is only handed back, not stored, because the callers let a
    // scripted result take precedence over it.
    if (S().Startups == 0) {
        Error = win::WSANOTINITIALISED;
        return nullptr;
    }
    auto It = S().Sockets.find(s);
    if (It == S().Sockets.end()) {
        Error = win::WSAENOTSOCK;
        return nullptr;
    }
    // Points into the map. It stays valid while other sockets are added, but not once this one is
    // erased.
    return &It->second;
}

// Posts at most one message between two reads. If three datagrams arrive, the first posts and
// clears Armed; the first recv sets it again and posts because two remain, the second posts for
// the last one, and the third finds the queue empty. Armed is then still set, so the next arrival
// posts at once.
void NotifyIfDue(SOCKET s, Socket& Sock) {
    if (Sock.Target == nullptr || (Sock.Events & win::FD_READ) == 0 || !Sock.Armed ||
        Sock.Queue.empty())
        return;
    Sock.Armed = false;
    win::PostMessage(Sock.Target, Sock.Msg, s, win::FD_READ);
}

// The common end of Arrive and sendto. The bytes are copied because Data may refer to the caller's
// buffer, and the queue has no limit, so no datagram is dropped here.
void Deliver(SOCKET s, Socket& Sock, std::string_view Data, const Endpoint& From) {
    Sock.Queue.push_back({std::string(Data), From});
    NotifyIfDue(s, Sock);
}

std::optional<Endpoint> ParseEndpoint(std::string_view Text) {
    auto Colon = Text.rfind(':');
    if (Colon == std::string_view::npos)
        return std::nullopt;
    // A copy, because inet_addr needs a terminated string and the view goes on with the colon and
    // port.
    std::string Host(Text.substr(0, Colon));
    unsigned Port = 0;
    auto P = Text.substr(Colon + 1);
    // Parsed into a wider type so that a port such as 70000 is seen to be too large instead of
    // wrapping in the cast. An empty port fails in from_chars.
    if (std::from_chars(P.data(), P.data() + P.size(), Port).ec != std::errc() || Port > 0xFFFF)
        return std::nullopt;
    return Endpoint{win::inet_addr(Host.c_str()), static_cast<u_short>(Port)};
}

// The shared body of recv and recvfrom; Name selects the script, the scripted error and the text
// of the log line. Result starts as SOCKET_ERROR, so the failing branches only need to set the
// error. The order of the branches decides which error is reported when several apply.
int Receive(const char* Name, SOCKET s, char* buf, int len, int flags, win::sockaddr* from,
            int* fromlen) {
    std::string Call = std::string(Name) + "(" + Handle(s) + ", " + std::to_string(len) + ", " +
                       std::to_string(flags) + ")";
    int Error = 0;
    Socket* Sock = Find(s, Error);
    int Result = win::SOCKET_ERROR;
    // Set only when a datagram was taken or peeked at, including one too long for the buffer, so
    // the log names a sender for that failure but not for the others.
    std::optional<Endpoint> Source;
    // A scripted result leaves the queue, buf and from untouched, even if it claims that bytes
    // were read.
    if (auto R = Scripted(Name, win::WSAENETDOWN)) {
        Result = static_cast<int>(*R);
    } else if (Sock == nullptr) {
        Fail(Name, Error);
    } else if (len < 0 || (buf == nullptr && len > 0) ||
               (from != nullptr &&
                (fromlen == nullptr || *fromlen < static_cast<int>(sizeof(win::sockaddr_in))))) {
        Fail(Name, win::WSAEFAULT);
    } else if ((flags & ~MsgPeek) != 0) {
        Fail(Name, win::WSAEOPNOTSUPP);
    } else if (!Sock->Bound) {
        Fail(Name, win::WSAEINVAL);
    } else if (Sock->Queue.empty()) {
        Fail(Name, win::WSAEWOULDBLOCK);
    } else {
        // Copied because pop_front destroys the original, whose bytes and sender are still needed
        // below.
        Waiting W = Sock->Queue.front();
        if ((flags & MsgPeek) == 0)
            Sock->Queue.pop_front();
        int Size = static_cast<int>(W.Data.size());
        // A datagram that is too long fills the buffer and the rest is lost: with 65 bytes waiting
        // and a len of 10, the first 10 are copied, the result is -1, and the datagram is gone
        // unless MSG_PEEK left it queued.
        std::memcpy(buf, W.Data.data(), static_cast<std::size_t>(std::min(Size, len)));
        Source = W.From;
        if (Size > len)
            Fail(Name, win::WSAEMSGSIZE);
        else
            Result = Size;
        if (from != nullptr) {
            win::sockaddr_in In{};
            In.sin_family = win::AF_INET;
            In.sin_port = win::htons(W.From.Port);
            In.sin_addr.s_addr = W.From.Addr;
            std::memcpy(from, &In, sizeof In);
            *fromlen = sizeof In;
        }
    }
    Call += " = " + std::to_string(Result);
    if (from != nullptr && Source)
        Call += " from " + Text(*Source);
    Log().Record(Call);
    // Every read, failed or not, lets the next notification through.
    if (Sock != nullptr) {
        // This covers a peek and a scripted result as well. Both leave the queue as it is, so a
        // datagram that was already announced is announced again.
        Sock->Armed = true;
        NotifyIfDue(s, *Sock);
    }
    return Result;
}

// Copies a whole sockaddr_in, so the caller must have checked the pointer and length first, as
// sendto does.
short Family(const win::sockaddr* Name) {
    win::sockaddr_in In;
    std::memcpy(&In, Name, sizeof In);
    return In.sin_family;
}

int SetOption(Socket& Sock, int Level, int Name, const char* Value, int Len) {
    constexpr int SolSocket = 0xFFFF;
    if (Level == SolSocket)
        return Fail("setsockopt", win::WSAENOPROTOOPT); // none of these is offered
    if (Level != win::IPPROTO_IP)
        return Fail("setsockopt", win::WSAEINVAL);
    if (Value == nullptr || Len < 0)
        return Fail("setsockopt", win::WSAEFAULT);
    switch (Name) {
    case win::IP_MULTICAST_IF:
        // Only the length is checked. The chosen interface is not stored, as delivery within one
        // host does not depend on it.
        return Len < 4 ? Fail("setsockopt", win::WSAEFAULT) : 0;
    case win::IP_MULTICAST_TTL:
    case win::IP_MULTICAST_LOOP: {
        auto V = NumberOption(Value, Len);
        if (!V)
            return Fail("setsockopt", win::WSAEFAULT);
        // The TTL is checked but not kept. A four-byte -1 is refused here, while the single byte
        // 0xFF arrives as 255 and passes.
        if (Name == win::IP_MULTICAST_TTL && (*V < 0 || *V > 255))
            return Fail("setsockopt", win::WSAEINVAL);
        // Any nonzero number switches loopback on. sendto consults the flag of the sending socket,
        // not of the receivers.
        if (Name == win::IP_MULTICAST_LOOP)
            Sock.Loop = *V != 0;
        return 0;
    }
    case win::IP_ADD_MEMBERSHIP:
    case win::IP_DROP_MEMBERSHIP: {
        win::ip_mreq M{};
        if (Len < static_cast<int>(sizeof M))
            return Fail("setsockopt", win::WSAEFAULT);
        std::memcpy(&M, Value, sizeof M);
        auto& G = Sock.Groups;
        // Membership is matched by the group address alone; the interface in the request shows up
        // only in the log. The search serves both options: joining needs it to find nothing,
        // leaving needs the entry to erase.
        auto It = std::find(G.begin(), G.end(), M.imr_multiaddr.s_addr);
        // The socket must be bound before it joins or leaves a group, so a bind that failed makes
        // the following join fail too.
        if (!Sock.Bound || !IsMulticast(M.imr_multiaddr.s_addr))
            return Fail("setsockopt", win::WSAEINVAL);
        if (Name == win::IP_ADD_MEMBERSHIP) {
            if (It != G.end())
                return Fail("setsockopt", win::WSAEADDRINUSE);
            G.push_back(M.imr_multiaddr.s_addr);
        } else {
            if (It == G.end())
                return Fail("setsockopt", win::WSAEADDRNOTAVAIL);
            G.erase(It);
        }
        return 0;
    }
    default:
        return Fail("setsockopt", win::WSAENOPROTOOPT);
    }
}

} // namespace

// Skips the port and group matching of sendto: the datagram goes to this socket whatever it is
// bound to. A From without a colon or with an unusable port also gives false, and nothing is
// queued. The arrival itself adds no line to the log here.
bool Arrive(SOCKET s, std::string_view Data, std::string_view From) {
    auto It = S().Sockets.find(s);
    auto Source = ParseEndpoint(From);
    if (It == S().Sockets.end() || !Source)
        return false;
    Deliver(s, It->second, Data, *Source);
    return true;
}

// Stored in the call log under the call's name plus " error". Scripted and Fail look it up under
// the same key, so the suffix must match in all three.
void ScriptLastError(const std::string& Call, int Error) {
    Log().Script(Call + " error", Error);
}

// Refers to the live list: later sends appear in it and may move its elements, so references to
// single entries should not be held across a sendto.
const std::vector<Datagram>& Sent() {
    return S().Sent;
}

win::HWND AsyncTarget(SOCKET s) {
    auto It = S().Sockets.find(s);
    return It == S().Sockets.end() ? nullptr : It->second.Target;
}

int StartupCount() {
    return S().Startups;
}

std::vector<SOCKET> OpenSockets() {
    std::vector<SOCKET> Out;
    // The map is ordered by handle and handles count upwards, so this is the order of creation.
    for (const auto& [Handle, Sock] : S().Sockets)
        Out.push_back(Handle);
    return Out;
}

void ResetSockets() {
    // Assigns into the same State object, so a reference obtained from Sent() stays valid and now
    // shows an empty list.
    S() = State{};
}

} // namespace sim

namespace win {

using sim::Log;

int WSAStartup(WORD wVersionRequested, WSADATA* lpWSAData) {
    char Call[32];
    std::snprintf(Call, sizeof Call, "WSAStartup(0x%04x)", wVersionRequested);
    // The low byte is the major version and the high byte the minor one: 0x0201 asks for 1.2.
    // Version 1.0, which is 0x0001, is refused below.
    const int Major = wVersionRequested & 0xFF;
    const int Minor = wVersionRequested >> 8;
    int Result = 0;
    // A scripted 0 neither raises the count nor fills lpWSAData. Unless an earlier start-up is
    // still open, the socket calls after it fail with WSANOTINITIALISED.
    if (auto R = sim::Scripted("WSAStartup", WSAENETDOWN)) {
        Result = static_cast<int>(*R);
    } else if (Major < 1 || (Major == 1 && Minor < 1)) {
        Result = WSAVERNOTSUPPORTED;
    } else if (lpWSAData == nullptr) {
        Result = WSAEFAULT; // WSAStartup returns its error rather than setting it
    } else {
        *lpWSAData = WSADATA{};
        // The version asked for, up to the highest there is.
        lpWSAData->wVersion = Major >= 2 ? WORD{0x0202} : wVersionRequested;
        lpWSAData->wHighVersion = 0x0202;
        std::snprintf(lpWSAData->szDescription, sizeof lpWSAData->szDescription,
                      "Simulated sockets");
        lpWSAData->iMaxUdpDg = 65467;
        ++sim::S().Startups;
    }
    return sim::Record(Call, Result);
}

int WSACleanup() {
    int Result = 0;
    if (auto R = sim::Scripted("WSACleanup", WSAENETDOWN)) {
        Result = static_cast<int>(*R);
    } else if (sim::S().Startups == 0) {
        Result = sim::Fail("WSACleanup", WSANOTINITIALISED);
    } else if (--sim::S().Startups == 0) {
        // The last clean-up closes whatever is still open, as Windows does.
        sim::S().Sockets.clear();
    }
    return sim::Record("WSACleanup()", Result);
}

// The error is read but not cleared, so asking twice gives the same number. It may stem from a
// call further back, because successful calls do not reset it.
int WSAGetLastError() {
    return sim::Record("WSAGetLastError()", sim::S().LastError);
}

int WSAAsyncSelect(SOCKET s, HWND hWnd, UINT wMsg, long lEvent) {
    std::string Call = "WSAAsyncSelect(" + sim::Handle(s) + ", " + std::to_string(wMsg) + ", " +
                       std::to_string(lEvent) + ")";
    int Error = 0;
    sim::Socket* Sock = sim::Find(s, Error);
    int Result = 0;
    if (auto R = sim::Scripted("WSAAsyncSelect", WSAENETDOWN)) {
        Result = static_cast<int>(*R);
    } else if (Sock == nullptr) {
        Result = sim::Fail("WSAAsyncSelect", Error);
    } else if ((lEvent & ~FD_READ) != 0) {
        Result = sim::Fail("WSAAsyncSelect", WSAEINVAL); // only readiness to read is told
    } else {
        // Each call replaces the previous registration, and an event mask of 0 cancels it, after
        // which AsyncTarget gives null.
        Sock->Target = lEvent == 0 ? nullptr : hWnd;
        Sock->Msg = wMsg;
        Sock->Events = lEvent;
        // Registering again also allows a new message, even if one was posted under the old
        // registration and no recv followed.
        Sock->Armed = true;
    }
    sim::Record(Call, Result);
    // Datagrams that came in before the registration are announced now; without this they would
    // wait unnoticed until another one arrived. The call is logged first, so its line comes ahead
    // of anything the message leads to.
    if (Sock != nullptr && Result == 0)
        sim::NotifyIfDue(s, *Sock);
    return Result;
}

SOCKET socket(int af, int type, int protocol) {
    std::string Call = "socket(" + std::to_string(af) + ", " + std::to_string(type) + ", " +
                       std::to_string(protocol) + ")";
    SOCKET Result = INVALID_SOCKET;
    if (auto R = sim::Scripted("socket", WSAENETDOWN)) {
        // No socket is created for a scripted handle. Unless its number belongs to an open socket,
        // later calls on it fail with WSAENOTSOCK. A scripted -1 becomes INVALID_SOCKET.
        Result = static_cast<SOCKET>(*R);
    } else if (sim::S().Startups == 0) {
        sim::Fail("socket", WSANOTINITIALISED);
    } else if (af != AF_INET) {
        sim::Fail("socket", WSAEAFNOSUPPORT);
    } else if (type != SOCK_DGRAM) {
        sim::Fail("socket", WSAESOCKTNOSUPPORT); // UDP sockets only
    } else if (protocol != 0 && protocol != sim::UdpProtocol) {
        sim::Fail("socket", WSAEPROTONOSUPPORT);
    } else {
        Result = sim::S().Next++;
        sim::S().Sockets.emplace(Result, sim::Socket{});
    }
    // Written directly instead of through sim::Record, which would print the handle as a bare
    // number rather than as s1.
    Log().Record(Call + " = " + sim::Handle(Result));
    return Result;
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
    std::string Call = "bind(" + sim::Handle(s) + ", " + sim::SockAddrText(name, namelen) + ", " +
                       std::to_string(namelen) + ")";
    int Error = 0;
    sim::Socket* Sock = sim::Find(s, Error);
    int Result = 0;
    if (auto R = sim::Scripted("bind", WSAEADDRINUSE)) {
        Result = static_cast<int>(*R);
    } else if (Sock == nullptr) {
        Result = sim::Fail("bind", Error);
    } else if (name == nullptr || namelen < static_cast<int>(sizeof(sockaddr_in))) {
        Result = sim::Fail("bind", WSAEFAULT);
    } else {
        sockaddr_in In;
        std::memcpy(&In, name, sizeof In);
        sim::Endpoint E{In.sin_addr.s_addr, ntohs(In.sin_port)};
        auto Holds = [&](const auto& Entry) {
            const auto& B = Entry.second.Bound;
            return B && B->Port == E.Port &&
                   (B->Addr == E.Addr || B->Addr == INADDR_ANY || E.Addr == INADDR_ANY);
        };
        if (In.sin_family != AF_INET)
            Result = sim::Fail("bind", WSAEAFNOSUPPORT);
        else if (Sock->Bound)
            Result = sim::Fail("bind", WSAEINVAL);
        else if (E.Addr == INADDR_NONE || sim::IsMulticast(E.Addr))
            Result = sim::Fail("bind", WSAEADDRNOTAVAIL);
        else if (E.Port != 0 &&
                 std::any_of(sim::S().Sockets.begin(), sim::S().Sockets.end(), Holds))
            Result = sim::Fail("bind", WSAEADDRINUSE);
        else {
            // Port 0 skipped the clash test above, since it stands for no particular port. The log
            // line was composed from the caller's address, so it still shows port 0; the number
            // chosen appears as the sender's port in later datagrams.
            if (E.Port == 0)
                E.Port = sim::S().NextPort++;
            Sock->Bound = E;
        }
    }
    return sim::Record(Call, Result);
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    std::string Call = "setsockopt(" + sim::Handle(s) + ", " + std::to_string(level) + ", " +
                       std::to_string(optname) + ", " +
                       sim::OptionText(level, optname, optval, optlen) + ", " +
                       std::to_string(optlen) + ")";
    int Error = 0;
    sim::Socket* Sock = sim::Find(s, Error);
    int Result = 0;
    if (auto R = sim::Scripted("setsockopt", WSAENETDOWN)) {
        Result = static_cast<int>(*R);
    } else if (Sock == nullptr) {
        Result = sim::Fail("setsockopt", Error);
    } else {
        Result = sim::SetOption(*Sock, level, optname, optval, optlen);
    }
    return sim::Record(Call, Result);
}

int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
    std::string Call = "sendto(" + sim::Handle(s) + ", " + std::to_string(len) + " bytes, " +
                       std::to_string(flags) + ", " + sim::SockAddrText(to, tolen) + ", " +
                       std::to_string(tolen) + ")";
    int Error = 0;
    sim::Socket* Sock = sim::Find(s, Error);
    // The result of an accepted send; each failing branch replaces it. A scripted number is
    // returned as it is, with nothing delivered and nothing added to Sent.
    int Result = len;
    if (auto R = sim::Scripted("sendto", WSAENETDOWN)) {
        Result = static_cast<int>(*R);
    } else if (Sock == nullptr) {
        Result = sim::Fail("sendto", Error);
    } else if (len < 0 || (buf == nullptr && len > 0)) {
        Result = sim::Fail("sendto", WSAEFAULT);
    } else if (to == nullptr) {
        Result = sim::Fail("sendto", WSAEDESTADDRREQ);
    } else if (tolen < static_cast<int>(sizeof(sockaddr_in))) {
        Result = sim::Fail("sendto", WSAEFAULT);
    } else if ((flags & ~sim::MsgDontRoute) != 0) {
        Result = sim::Fail("sendto", WSAEOPNOTSUPP);
    } else if (len > sim::MaxDatagram) {
        Result = sim::Fail("sendto", WSAEMSGSIZE);
    } else if (sim::Family(to) != AF_INET) {
        Result = sim::Fail("sendto", WSAEAFNOSUPPORT);
    } else {
        sockaddr_in In;
        std::memcpy(&In, to, sizeof In);
        sim::Endpoint Dest{In.sin_addr.s_addr, ntohs(In.sin_port)};
        if (!Sock->Bound) // the implicit bind of a first send
            Sock->Bound = sim::Endpoint{INADDR_ANY, sim::S().NextPort++};
        sim::Endpoint From = *Sock->Bound;
        // A null buf gets this far only with a len of 0. The empty datagram is still recorded and
        // delivered, and reading it gives 0, not an error.
        std::string_view Data(buf == nullptr ? "" : buf, static_cast<std::size_t>(len));
        sim::S().Sent.push_back({s, std::string(Data), sim::Text(Dest)});
        // One host: the datagram comes back to this host's sockets that would receive it.
        bool Group = sim::IsMulticast(Dest.Addr);
        // Receivers are served in handle order, and the sender is among them if it matches. For a
        // group the port and the membership count, not the address a receiver is bound to;
        // otherwise that address must equal the destination or be INADDR_ANY.
        for (auto& [Handle, Other] : sim::S().Sockets) {
            if (!Other.Bound || Other.Bound->Port != Dest.Port)
                continue;
            bool Member = std::find(Other.Groups.begin(), Other.Groups.end(), Dest.Addr) !=
                          Other.Groups.end();
            if (Group ? (Member && Sock->Loop)
                      : (Other.Bound->Addr == Dest.Addr || Other.Bound->Addr == INADDR_ANY))
                sim::Deliver(Handle, Other, Data, From);
        }
    }
    return sim::Record(Call, Result);
}

int recv(SOCKET s, char* buf, int len, int flags) {
    return sim::Receive("recv", s, buf, len, flags, nullptr, nullptr);
}

int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
    return sim::Receive("recvfrom", s, buf, len, flags, from, fromlen);
}

int closesocket(SOCKET s) {
    int Error = 0;
    sim::Socket* Sock = sim::Find(s, Error);
    int Result = 0;
    // With a scripted result the socket stays open, still listed by OpenSockets and still holding
    // its port. A real close discards its queue and frees the address for another bind.
    if (auto R = sim::Scripted("closesocket", WSAENETDOWN))
        Result = static_cast<int>(*R);
    else if (Sock == nullptr)
        Result = sim::Fail("closesocket", Error);
    else
        sim::S().Sockets.erase(s);
    return sim::Record("closesocket(" + sim::Handle(s) + ")", Result);
}

// Lays the high byte first in memory and reads the pair back as a number, so it is right for
// either host byte order: 15382 is 0x3C16 and is stored as 3C 16. ntohs does the reverse.
u_short htons(u_short hostshort) {
    const unsigned char B[2] = {static_cast<unsigned char>(hostshort >> 8),
                                static_cast<unsigned char>(hostshort & 0xFF)};
    u_short Out;
    std::memcpy(&Out, B, 2);
    return Out;
}

u_short ntohs(u_short netshort) {
    unsigned char B[2];
    std::memcpy(B, &netshort, 2);
    return static_cast<u_short>((B[0] << 8) | B[1]);
}

// The forms that Windows takes: a.b.c.d, a.b.c, a.b or a, each part decimal, octal (0...) or hex
// (0x...), the last part filling the bytes that are left.
u_long inet_addr(const char* cp) {
    if (cp == nullptr || *cp == '\0')
        return INADDR_NONE;
    std::uint32_t Parts[4];
    int Count = 0;
    const char* P = cp;
    for (;;) {
        int Base = 10;
        // from_chars does not accept a 0x prefix, so it is stepped over and expressed as the base.
        if (P[0] == '0' && (P[1] == 'x' || P[1] == 'X')) {
            Base = 16;
            P += 2;
        } else if (P[0] == '0' && P[1] != '\0' && P[1] != '.') {
            Base = 8;
            ++P;
        }
        std::uint32_t V = 0;
        auto [End, Ec] = std::from_chars(P, P + std::strlen(P), V, Base);
        // Refuses a part without digits, one that does not fit 32 bits, and a fifth part, which
        // would otherwise be written past the end of Parts.
        if (Ec != std::errc() || End == P || Count == 4)
            return INADDR_NONE;
        Parts[Count++] = V;
        P = End;
        // What follows a blank is not looked at, as on Windows.
        if (*P == '\0' || std::isspace(static_cast<unsigned char>(*P)))
            break;
        if (*P != '.')
            return INADDR_NONE;
        ++P;
    }
    // The last part fills the bytes that the others leave. For "10.258" Count is 2, the limit is
    // 0x00FFFFFF and Host starts as 0x102; adding 10 shifted by 24 gives 0x0A000102, which is
    // 10.0.1.2. With four parts the limit is 255.
    std::uint32_t Host = Parts[Count - 1];
    const std::uint32_t LastMax = 0xFFFFFFFFu >> (8 * (Count - 1));
    if (Host > LastMax)
        return INADDR_NONE;
    for (int I = 0; I < Count - 1; ++I) {
        if (Parts[I] > 255)
            return INADDR_NONE;
        Host |= Parts[I] << (24 - 8 * I);
    }
    const unsigned char B[4] = {
        static_cast<unsigned char>(Host >> 24), static_cast<unsigned char>(Host >> 16),
        static_cast<unsigned char>(Host >> 8), static_cast<unsigned char>(Host)};
    u_long Out;
    std::memcpy(&Out, B, 4);
    return Out;
}

} // namespace win
