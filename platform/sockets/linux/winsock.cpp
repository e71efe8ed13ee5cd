// Windows Sockets 1.1 over BSD sockets, with the Windows behaviour that the transport relies on.
//
// A handle is a number of our own that stands for one UDP socket, bound where bind says, plus
// one more OS socket for each group joined: Linux delivers no multicast to a socket bound to a
// unicast address, while Windows does. The group socket is bound to the group and port (with
// address reuse, so that every station of the host gets its copy) and has IP_MULTICAST_ALL off,
// so that the kernel hands it the group's datagrams only from the interface it joined on. A
// handle bound to any address joins on its own socket instead, as Linux delivers the group to
// it: a group socket on its port could not bind beside it.
//
// Readiness goes through QSocketNotifiers on the main thread: when one fires, the message is
// posted, and no other until the next recv, so that one message stands for "a datagram waits"
// however many wait. The notifiers stay on meanwhile (turning them off and on costs the loop a
// wake-up each time); only one that keeps firing with the message unread, as for a window that
// is gone, is turned off until the next recv. All calls belong on the main thread.
#include "platform/sockets/linux/PosixNames.h"

#include "platform/sockets/winsock.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <map>
#include <memory>
#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using win::SOCKET;

constexpr int WinSolSocket = 0xFFFF;
constexpr int WinMsgPeek = 0x2;
constexpr int WinMsgDontRoute = 0x4;

thread_local int LastError = 0;

int Fail(int Error) {
    LastError = Error;
    return win::SOCKET_ERROR;
}

int WinError(int Errno) {
    switch (Errno) {
    case EINTR:
        return win::WSAEINTR;
    case EBADF:
    case ENOTSOCK:
        return win::WSAENOTSOCK;
    case EACCES:
    case EPERM:
        return win::WSAEACCES;
    case EFAULT:
        return win::WSAEFAULT;
    case EINVAL:
        return win::WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return win::WSAEMFILE;
    case EAGAIN:
        return win::WSAEWOULDBLOCK;
    case EMSGSIZE:
        return win::WSAEMSGSIZE;
    case ENOPROTOOPT:
        return win::WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
        return win::WSAEPROTONOSUPPORT;
    case EAFNOSUPPORT:
        return win::WSAEAFNOSUPPORT;
    case EADDRINUSE:
        return win::WSAEADDRINUSE;
    case EADDRNOTAVAIL:
    case ENODEV:
        return win::WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return win::WSAENETDOWN;
    case ENETUNREACH:
        return win::WSAENETUNREACH;
    case ENOBUFS:
    case ENOMEM:
        return win::WSAENOBUFS;
    case EHOSTUNREACH:
        return win::WSAEHOSTUNREACH;
    default:
        return win::WSAEINVAL;
    }
}

int FailErrno() {
    return Fail(WinError(errno));
}

bool IsMulticast(in_addr_t NetAddr) {
    return (posix::Ntohl(NetAddr) >> 28) == 0xE;
}

// Windows binds only to an address of one of the machine's interfaces; Linux may be set to
// take any (ip_nonlocal_bind), so the list decides.
bool IsLocalAddress(in_addr_t NetAddr) {
    if ((posix::Ntohl(NetAddr) >> 24) == 127)
        return true;
    ifaddrs* List = nullptr;
    if (getifaddrs(&List) != 0)
        return false;
    bool Found = false;
    for (ifaddrs* I = List; I != nullptr && !Found; I = I->ifa_next) {
        if (I->ifa_addr != nullptr && I->ifa_addr->sa_family == posix::AfInet) {
            sockaddr_in A;
            std::memcpy(&A, I->ifa_addr, sizeof A);
            Found = A.sin_addr.s_addr == NetAddr;
        }
    }
    freeifaddrs(List);
    return Found;
}

int SetInt(int Fd, int Level, int Name, int Value) {
    return ::setsockopt(Fd, Level, Name, &Value, sizeof Value);
}

struct Group {
    int Fd = -1; // none when joined on the handle's own socket
    in_addr_t Addr = 0;
    in_addr_t Interface = 0;
    std::unique_ptr<QSocketNotifier> Notifier;
};

struct Socket {
    int Fd = -1;
    bool Bound = false;
    sockaddr_in Local{};
    bool NonBlocking = false;
    std::vector<Group> Groups;
    win::HWND Target = nullptr;
    win::UINT Msg = 0;
    bool Armed = true; // no message posted since the last recv
    int Unheard = 0;   // times a notifier fired since the message was posted
    bool NotifiersOn = true;
    std::unique_ptr<QSocketNotifier> Notifier;

    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        // Notifiers go before their descriptors.
        Notifier.reset();
        for (Group& G : Groups) {
            G.Notifier.reset();
            if (G.Fd >= 0)
                ::close(G.Fd);
        }
        ::close(Fd);
    }

    std::vector<int> Fds() const {
        std::vector<int> Out{Fd};
        for (const Group& G : Groups)
            if (G.Fd >= 0)
                Out.push_back(G.Fd);
        return Out;
    }

    void EnableNotifiers(bool On) {
        NotifiersOn = On;
        if (Notifier)
            Notifier->setEnabled(On);
        for (Group& G : Groups)
            if (G.Notifier)
                G.Notifier->setEnabled(On);
    }
};

struct State {
    int Startups = 0;
    SOCKET Next = 1;
    std::map<SOCKET, std::unique_ptr<Socket>> Sockets;
};

// Never destroyed: open sockets may hold notifiers that must not outlive the application.
State& S() {
    static State* St = new State;
    return *St;
}

Socket* Find(SOCKET s) {
    if (S().Startups == 0) {
        Fail(win::WSANOTINITIALISED);
        return nullptr;
    }
    auto It = S().Sockets.find(s);
    if (It == S().Sockets.end()) {
        Fail(win::WSAENOTSOCK);
        return nullptr;
    }
    return It->second.get();
}

// The descriptors of the handle that have a datagram waiting.
std::vector<int> Readable(const Socket& K, int Timeout) {
    std::vector<pollfd> P;
    for (int Fd : K.Fds())
        P.push_back({Fd, POLLIN, 0});
    std::vector<int> Out;
    int N;
    do
        N = ::poll(P.data(), P.size(), Timeout);
    while (N < 0 && errno == EINTR);
    for (const pollfd& F : P)
        if (F.revents & (POLLIN | POLLERR))
            Out.push_back(F.fd);
    return Out;
}

void OnReadable(SOCKET s) {
    auto It = S().Sockets.find(s);
    if (It == S().Sockets.end())
        return;
    Socket& K = *It->second;
    if (K.Target == nullptr)
        return;
    if (!K.Armed) {
        // Once is the loop's next turn before the message is read; more, and it would spin.
        if (++K.Unheard > 1)
            K.EnableNotifiers(false);
        return;
    }
    if (Readable(K, 0).empty())
        return;
    K.Armed = false;
    K.Unheard = 0;
    win::PostMessage(K.Target, K.Msg, s, win::FD_READ);
}

std::unique_ptr<QSocketNotifier> MakeNotifier(SOCKET s, int Fd) {
    auto N = std::make_unique<QSocketNotifier>(Fd, QSocketNotifier::Read);
    QObject::connect(N.get(), &QSocketNotifier::activated, [s] { OnReadable(s); });
    return N;
}

// When the head datagram of Fd arrived; zero when unknown.
std::int64_t ArrivalTime(int Fd) {
    alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(timespec))];
    msghdr M{};
    M.msg_control = Control;
    M.msg_controllen = sizeof Control;
    if (::recvmsg(Fd, &M, MSG_PEEK | MSG_DONTWAIT) < 0)
        return 0;
    for (cmsghdr* C = CMSG_FIRSTHDR(&M); C != nullptr; C = CMSG_NXTHDR(&M, C)) {
        if (C->cmsg_level == SOL_SOCKET && C->cmsg_type == SCM_TIMESTAMPNS) {
            timespec T;
            std::memcpy(&T, CMSG_DATA(C), sizeof T);
            return static_cast<std::int64_t>(T.tv_sec) * 1000000000 + T.tv_nsec;
        }
    }
    return 0;
}

// Reads one datagram from whichever descriptor of the handle received the oldest.
int Receive(SOCKET s, char* buf, int len, int flags, win::sockaddr* from, int* fromlen) {
    Socket* K = Find(s);
    if (K == nullptr)
        return win::SOCKET_ERROR;
    struct Rearm {
        Socket& K;
        ~Rearm() {
            // Every read, failed or not, lets the next notification through.
            K.Armed = true;
            if (!K.NotifiersOn)
                K.EnableNotifiers(true);
        }
    } Again{*K};
    if (len < 0 || (buf == nullptr && len > 0) ||
        (from != nullptr &&
         (fromlen == nullptr || *fromlen < static_cast<int>(sizeof(win::sockaddr_in)))))
        return Fail(win::WSAEFAULT);
    if ((flags & ~WinMsgPeek) != 0)
        return Fail(win::WSAEOPNOTSUPP);
    if (!K->Bound)
        return Fail(win::WSAEINVAL);
    std::vector<int> Ready = Readable(*K, 0);
    while (Ready.empty()) {
        if (K->NonBlocking)
            return Fail(win::WSAEWOULDBLOCK);
        Ready = Readable(*K, -1);
    }
    int Fd = Ready.front();
    if (Ready.size() > 1) {
        std::int64_t Oldest = 0;
        for (int F : Ready) {
            std::int64_t T = ArrivalTime(F);
            if (T != 0 && (Oldest == 0 || T < Oldest)) {
                Oldest = T;
                Fd = F;
            }
        }
    }
    sockaddr_in Source{};
    iovec Io{buf, static_cast<std::size_t>(len)};
    msghdr M{};
    M.msg_name = &Source;
    M.msg_namelen = sizeof Source;
    M.msg_iov = &Io;
    M.msg_iovlen = 1;
    ssize_t N = ::recvmsg(Fd, &M, MSG_DONTWAIT | ((flags & WinMsgPeek) != 0 ? MSG_PEEK : 0));
    if (N < 0)
        return FailErrno();
    if (from != nullptr) {
        win::sockaddr_in W{};
        W.sin_family = win::AF_INET;
        W.sin_port = Source.sin_port;
        W.sin_addr.s_addr = Source.sin_addr.s_addr;
        std::memcpy(from, &W, sizeof W);
        *fromlen = sizeof W;
    }
    if ((M.msg_flags & MSG_TRUNC) != 0)
        return Fail(win::WSAEMSGSIZE);
    return static_cast<int>(N);
}

sockaddr_in OsAddress(const win::sockaddr_in& W) {
    sockaddr_in A{};
    A.sin_family = posix::AfInet;
    A.sin_port = W.sin_port;
    A.sin_addr.s_addr = W.sin_addr.s_addr;
    return A;
}

// The value of a number option: a 4-byte integer, or a single byte as Windows also takes.
bool NumberOption(const char* optval, int optlen, int& Value) {
    if (optval == nullptr)
        return false;
    if (optlen >= 4) {
        std::int32_t V;
        std::memcpy(&V, optval, 4);
        Value = V;
        return true;
    }
    if (optlen >= 1) {
        Value = static_cast<unsigned char>(optval[0]);
        return true;
    }
    return false;
}

int Join(SOCKET s, Socket& K, const win::ip_mreq& M) {
    const in_addr_t GroupAddr = M.imr_multiaddr.s_addr;
    const in_addr_t If = M.imr_interface.s_addr;
    if (!K.Bound || !IsMulticast(GroupAddr))
        return Fail(win::WSAEINVAL);
    for (const Group& G : K.Groups)
        if (G.Addr == GroupAddr && G.Interface == If)
            return Fail(win::WSAEADDRINUSE);
    Group G;
    G.Addr = GroupAddr;
    G.Interface = If;
    ip_mreqn Req{};
    Req.imr_multiaddr.s_addr = GroupAddr;
    Req.imr_address.s_addr = If;
    if (K.Local.sin_addr.s_addr == posix::InAddrAny) {
        // Off, so that it gets only the groups joined through it, as on Windows.
        if (SetInt(K.Fd, posix::IpProtoIp, posix::IpMulticastAll, 0) != 0 ||
            ::setsockopt(K.Fd, posix::IpProtoIp, posix::IpAddMembership, &Req, sizeof Req) != 0)
            return FailErrno();
        K.Groups.push_back(std::move(G));
        return 0;
    }
    G.Fd = ::socket(posix::AfInet, posix::SockDgram | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (G.Fd < 0)
        return FailErrno();
    sockaddr_in Where{};
    Where.sin_family = posix::AfInet;
    Where.sin_port = K.Local.sin_port;
    Where.sin_addr.s_addr = GroupAddr;
    if (SetInt(G.Fd, SOL_SOCKET, SO_REUSEADDR, 1) != 0 ||
        SetInt(G.Fd, posix::IpProtoIp, posix::IpMulticastAll, 0) != 0 ||
        SetInt(G.Fd, SOL_SOCKET, SO_TIMESTAMPNS, 1) != 0 ||
        ::bind(G.Fd, reinterpret_cast<const sockaddr*>(&Where), sizeof Where) != 0 ||
        ::setsockopt(G.Fd, posix::IpProtoIp, posix::IpAddMembership, &Req, sizeof Req) != 0) {
        int Error = WinError(errno);
        ::close(G.Fd);
        return Fail(Error);
    }
    if (K.Target != nullptr) {
        G.Notifier = MakeNotifier(s, G.Fd);
        G.Notifier->setEnabled(K.NotifiersOn);
    }
    K.Groups.push_back(std::move(G));
    return 0;
}

int Leave(Socket& K, const win::ip_mreq& M) {
    for (auto It = K.Groups.begin(); It != K.Groups.end(); ++It) {
        if (It->Addr == M.imr_multiaddr.s_addr && It->Interface == M.imr_interface.s_addr) {
            if (It->Fd < 0) {
                ip_mreqn Req{};
                Req.imr_multiaddr.s_addr = It->Addr;
                Req.imr_address.s_addr = It->Interface;
                if (::setsockopt(K.Fd, posix::IpProtoIp, posix::IpDropMembership, &Req,
                                 sizeof Req) != 0)
                    return FailErrno();
                K.Groups.erase(It);
                return 0;
            }
            It->Notifier.reset();
            ::close(It->Fd); // which ends the membership
            K.Groups.erase(It);
            return 0;
        }
    }
    return Fail(win::WSAEADDRNOTAVAIL);
}

} // namespace

namespace win {

int WSAStartup(WORD wVersionRequested, WSADATA* lpWSAData) {
    const int Major = wVersionRequested & 0xFF;
    const int Minor = wVersionRequested >> 8;
    if (Major < 1 || (Major == 1 && Minor < 1))
        return win::WSAVERNOTSUPPORTED;
    if (lpWSAData == nullptr)
        return WSAEFAULT;
    *lpWSAData = WSADATA{};
    lpWSAData->wVersion = Major >= 2 ? WORD{0x0202} : wVersionRequested;
    lpWSAData->wHighVersion = 0x0202;
    std::snprintf(lpWSAData->szDescription, sizeof lpWSAData->szDescription, "BSD sockets");
    std::snprintf(lpWSAData->szSystemStatus, sizeof lpWSAData->szSystemStatus, "Running");
    lpWSAData->iMaxUdpDg = 65507;
    ++S().Startups;
    return 0;
}

int WSACleanup() {
    if (S().Startups == 0)
        return ::Fail(WSANOTINITIALISED);
    // The last clean-up closes whatever is still open, as Windows does.
    if (--S().Startups == 0)
        S().Sockets.clear();
    return 0;
}

int WSAGetLastError() {
    return LastError;
}

int WSAAsyncSelect(SOCKET s, HWND hWnd, UINT wMsg, long lEvent) {
    Socket* K = Find(s);
    if (K == nullptr)
        return SOCKET_ERROR;
    if ((lEvent & ~FD_READ) != 0)
        return ::Fail(WSAEINVAL); // only readiness to read is told
    if (lEvent != 0 && QCoreApplication::instance() == nullptr)
        return ::Fail(WSAENETDOWN);
    int Flags = ::fcntl(K->Fd, F_GETFL);
    if (Flags < 0 || ::fcntl(K->Fd, F_SETFL, Flags | O_NONBLOCK) != 0)
        return FailErrno();
    K->NonBlocking = true;
    K->Notifier.reset();
    for (::Group& G : K->Groups)
        G.Notifier.reset();
    K->Target = lEvent == 0 ? nullptr : hWnd;
    K->Msg = wMsg;
    K->Armed = true;
    K->NotifiersOn = true;
    if (K->Target != nullptr) {
        K->Notifier = MakeNotifier(s, K->Fd);
        for (::Group& G : K->Groups)
            G.Notifier = MakeNotifier(s, G.Fd);
    }
    return 0;
}

SOCKET socket(int af, int type, int protocol) {
    if (S().Startups == 0) {
        ::Fail(WSANOTINITIALISED);
        return INVALID_SOCKET;
    }
    if (af != AF_INET) {
        ::Fail(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (type != SOCK_DGRAM) {
        ::Fail(WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (protocol != 0 && protocol != posix::IpProtoUdp) {
        ::Fail(WSAEPROTONOSUPPORT);
        return INVALID_SOCKET;
    }
    auto K = std::make_unique<::Socket>();
    K->Fd = ::socket(posix::AfInet, posix::SockDgram | SOCK_CLOEXEC, 0);
    if (K->Fd < 0) {
        FailErrno();
        return INVALID_SOCKET;
    }
    // For choosing between it and the group sockets by time of arrival.
    SetInt(K->Fd, SOL_SOCKET, SO_TIMESTAMPNS, 1);
    // Handles are never reused, so that a stale one misses instead of reaching a newer socket.
    SOCKET Handle = S().Next++;
    if (S().Next == INVALID_SOCKET)
        S().Next = 1;
    S().Sockets.emplace(Handle, std::move(K));
    return Handle;
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
    ::Socket* K = Find(s);
    if (K == nullptr)
        return SOCKET_ERROR;
    if (name == nullptr || namelen < static_cast<int>(sizeof(sockaddr_in)))
        return ::Fail(WSAEFAULT);
    sockaddr_in W;
    std::memcpy(&W, name, sizeof W);
    if (W.sin_family != AF_INET)
        return ::Fail(WSAEAFNOSUPPORT);
    if (K->Bound)
        return ::Fail(WSAEINVAL);
    if (W.sin_addr.s_addr != posix::InAddrAny && !IsLocalAddress(W.sin_addr.s_addr))
        return ::Fail(WSAEADDRNOTAVAIL);
    ::sockaddr_in A = OsAddress(W);
    if (::bind(K->Fd, reinterpret_cast<const ::sockaddr*>(&A), sizeof A) != 0)
        return FailErrno();
    socklen_t Len = sizeof K->Local;
    ::getsockname(K->Fd, reinterpret_cast<::sockaddr*>(&K->Local), &Len);
    K->Bound = true;
    return 0;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    ::Socket* K = Find(s);
    if (K == nullptr)
        return SOCKET_ERROR;
    if (level == WinSolSocket)
        return ::Fail(WSAENOPROTOOPT);
    if (level != IPPROTO_IP)
        return ::Fail(WSAEINVAL);
    if (optval == nullptr || optlen < 0)
        return ::Fail(WSAEFAULT);
    int Value = 0;
    switch (optname) {
    case IP_MULTICAST_IF: {
        if (optlen < 4)
            return ::Fail(WSAEFAULT);
        ::in_addr If;
        std::memcpy(&If, optval, 4);
        if (::setsockopt(K->Fd, posix::IpProtoIp, posix::IpMulticastIf, &If, sizeof If) != 0)
            return FailErrno();
        return 0;
    }
    case IP_MULTICAST_TTL:
    case IP_MULTICAST_LOOP: {
        if (!NumberOption(optval, optlen, Value))
            return ::Fail(WSAEFAULT);
        if (optname == IP_MULTICAST_TTL && (Value < 0 || Value > 255))
            return ::Fail(WSAEINVAL);
        if (optname == IP_MULTICAST_LOOP)
            Value = Value != 0;
        int Name = optname == IP_MULTICAST_TTL ? posix::IpMulticastTtl : posix::IpMulticastLoop;
        if (SetInt(K->Fd, posix::IpProtoIp, Name, Value) != 0)
            return FailErrno();
        return 0;
    }
    case IP_ADD_MEMBERSHIP:
    case IP_DROP_MEMBERSHIP: {
        if (optlen < static_cast<int>(sizeof(ip_mreq)))
            return ::Fail(WSAEFAULT);
        ip_mreq M;
        std::memcpy(&M, optval, sizeof M);
        return optname == IP_ADD_MEMBERSHIP ? Join(s, *K, M) : Leave(*K, M);
    }
    default:
        return ::Fail(WSAENOPROTOOPT);
    }
}

int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
    ::Socket* K = Find(s);
    if (K == nullptr)
        return SOCKET_ERROR;
    if (len < 0 || (buf == nullptr && len > 0))
        return ::Fail(WSAEFAULT);
    if (to == nullptr)
        return ::Fail(WSAEDESTADDRREQ);
    if (tolen < static_cast<int>(sizeof(sockaddr_in)))
        return ::Fail(WSAEFAULT);
    if ((flags & ~WinMsgDontRoute) != 0)
        return ::Fail(WSAEOPNOTSUPP);
    sockaddr_in W;
    std::memcpy(&W, to, sizeof W);
    if (W.sin_family != AF_INET)
        return ::Fail(WSAEAFNOSUPPORT);
    ::sockaddr_in A = OsAddress(W);
    int OsFlags = MSG_NOSIGNAL | ((flags & WinMsgDontRoute) != 0 ? MSG_DONTROUTE : 0);
    ssize_t N = ::sendto(K->Fd, buf == nullptr ? "" : buf, static_cast<std::size_t>(len), OsFlags,
                         reinterpret_cast<const ::sockaddr*>(&A), sizeof A);
    if (N < 0)
        return FailErrno();
    if (!K->Bound) {
        // The first send binds the socket, as on Windows.
        socklen_t Len = sizeof K->Local;
        ::getsockname(K->Fd, reinterpret_cast<::sockaddr*>(&K->Local), &Len);
        K->Bound = true;
    }
    return static_cast<int>(N);
}

int recv(SOCKET s, char* buf, int len, int flags) {
    return Receive(s, buf, len, flags, nullptr, nullptr);
}

int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
    return Receive(s, buf, len, flags, from, fromlen);
}

int closesocket(SOCKET s) {
    if (Find(s) == nullptr)
        return SOCKET_ERROR;
    S().Sockets.erase(s);
    return 0;
}

u_short htons(u_short hostshort) {
    return posix::Htons(hostshort);
}

u_short ntohs(u_short netshort) {
    return posix::Ntohs(netshort);
}

u_long inet_addr(const char* cp) {
    return cp == nullptr ? INADDR_NONE : ::inet_addr(cp);
}

} // namespace win
