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
// Datagrams are read ahead, in batches (recvmmsg), into a queue of each OS socket of the handle;
// recv hands them out one at a time, the oldest first across the handle's sockets by the time
// the kernel received them. A busy channel thus costs one read and one wake-up for a batch, not
// for each datagram: the message says "a datagram waits", and the re-post after a recv looks at
// the queue alone. Readiness goes through QSocketNotifiers on the main thread. A socket that was
// idle is read at once; one that was read less than ReadPause ago is left alone for ReadPause
// (notifiers off, a timer on), so that what arrives meanwhile is read in one go, unless what
// came since the last read would, at its pace, fill much of the kernel's receive buffer within
// the pause (large datagrams, a flood): that socket is read on readiness as before. A queue that is
// full, or a read that fails, turns the notifiers off until the next recv, so that a window that
// does not read costs no wake-ups. A datagram is read ahead as far as the largest buffer that a
// recv of the handle has given (whole before the first recv), its true length kept: where Windows
// would still give the whole of a long one to a later, larger buffer, this one has lost its end and
// says WSAEMSGSIZE. All calls belong on the main thread.
#include "platform/sockets/posix/PosixNames.h"

#include "platform/sockets/winsock.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <ifaddrs.h>
#include <iterator>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using win::SOCKET;

constexpr int WinSolSocket = 0xFFFF;
constexpr int WinMsgPeek = 0x2;
constexpr int WinMsgDontRoute = 0x4;

// How long a socket that keeps receiving is left unread after a read: the most that the batching
// adds to a datagram's way (the playback holds back far more than that), and the least time
// between two wake-ups for it. At 250 stations' 2 100 datagrams a second a read takes about ten.
constexpr std::chrono::milliseconds ReadPause{5};
// Datagrams that one recvmmsg reads at most.
constexpr unsigned BatchSize = 64;
// What a handle holds read ahead at most; beyond it the datagrams wait in the kernel, whose
// receive buffer bounds them as it would without the queue.
constexpr std::size_t MaxQueued = 256;
constexpr std::size_t MaxQueuedBytes = 64 * 1024;
// What the kernel charges to the receive buffer for a datagram besides its bytes, about.
constexpr std::size_t KernelOverhead = 1024;
// How much of a datagram is read ahead: copying the whole of every one, up to 64 KiB, would copy
// sixteen times the bytes that the program's 2048-byte buffer takes from a flood of large ones.
// A slot is as large as the largest buffer that a recv of the handle has given, and takes whole
// datagrams (the largest UDP payload over IPv4) until the first recv tells.
constexpr std::size_t LargestSlot = 65536;
constexpr std::size_t LeastSlot = 2048;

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

// A datagram read from the system, waiting for recv.
struct Datagram {
    std::int64_t Arrival = 0; // the kernel's receive time, nanoseconds; zero when unknown
    sockaddr_in Source{};
    std::size_t Length = 0; // as sent; Data holds what a slot took of it
    std::string Data;
};

// One OS socket of a handle, with what was read from it ahead of recv.
struct Descriptor {
    int Fd = -1;
    std::unique_ptr<QSocketNotifier> Notifier;
    std::deque<Datagram> Waiting;
    bool MayHoldMore = false; // its last read filled the batch: the kernel may hold older ones

    void Close() {
        // The notifier goes before its descriptor.
        Notifier.reset();
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }
};

struct Group {
    Descriptor D; // no descriptor when joined on the handle's own socket
    in_addr_t Addr = 0;
    in_addr_t Interface = 0;
};

struct Socket {
    Descriptor Own;
    bool Bound = false;
    sockaddr_in Local{};
    bool NonBlocking = false;
    std::vector<Group> Groups;
    win::HWND Target = nullptr;
    win::UINT Msg = 0;
    bool Armed = true; // no message posted since the last recv
    bool NotifiersOn = true;
    std::unique_ptr<QTimer> Pause; // runs while the socket is left unread after a read
    std::int64_t LastRead = 0;     // when a read last got something, monotonic nanoseconds
    std::size_t Queued = 0;
    std::size_t QueuedBytes = 0;
    // Buffers of datagrams handed out, for the next ones read: no allocation per datagram. No
    // more of them than the queues held, and none larger than a program's usual buffer.
    std::vector<std::string> Spare;
    std::size_t Slot = LargestSlot;
    std::size_t LargestAsked = 0;  // the largest buffer that a recv gave
    std::size_t ReceiveBuffer = 0; // what the kernel lets wait, as it counts it
    std::size_t ReadCharge = 0;    // what the last reads took from the kernel, as it counts it
    int Error = 0; // of a read that failed, for the next recv that finds the queue empty

    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        Pause.reset();
        Own.Close();
        for (Group& G : Groups)
            G.D.Close();
    }

    // Calls Do with each OS socket of the handle, its own first. No list is made: the reads and
    // recvs of a busy channel walk them thousands of times a second.
    template <class F> void ForEachDescriptor(F&& Do) {
        Do(Own);
        for (Group& G : Groups)
            if (G.D.Fd >= 0)
                Do(G.D);
    }

    bool Full() const { return Queued >= MaxQueued || QueuedBytes >= MaxQueuedBytes; }

    void EnableNotifiers(bool On) {
        if (NotifiersOn == On)
            return;
        NotifiersOn = On;
        ForEachDescriptor([On](Descriptor& D) {
            if (D.Notifier)
                D.Notifier->setEnabled(On);
        });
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

std::int64_t MonotonicNow() {
    timespec T;
    clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<std::int64_t>(T.tv_sec) * 1000000000 + T.tv_nsec;
}

// Where a batch lands before its datagrams go to their queue: one buffer for all handles, as
// all of them are read on the main thread. Its pages are touched only as far as datagrams
// reach into their slots.
struct BatchArea {
    std::unique_ptr<char[]> Slots{new char[BatchSize * LargestSlot]};
    mmsghdr Headers[BatchSize];
    iovec Io[BatchSize];
    sockaddr_in Sources[BatchSize];
    alignas(cmsghdr) char Control[BatchSize][CMSG_SPACE(sizeof(timespec))];
};

BatchArea& Area() {
    static BatchArea* A = new BatchArea;
    return *A;
}

std::int64_t ArrivalTime(msghdr& M) {
    for (cmsghdr* C = CMSG_FIRSTHDR(&M); C != nullptr; C = CMSG_NXTHDR(&M, C)) {
        if (C->cmsg_level == SOL_SOCKET && C->cmsg_type == SCM_TIMESTAMPNS) {
            timespec T;
            std::memcpy(&T, CMSG_DATA(C), sizeof T);
            return static_cast<std::int64_t>(T.tv_sec) * 1000000000 + T.tv_nsec;
        }
    }
    return 0;
}

// Reads what waits on D, as far as the handle's queue has room. False when the read failed
// (the error kept for recv).
bool ReadBatch(Socket& K, Descriptor& D) {
    const std::size_t Room = K.Full() ? 0 : MaxQueued - K.Queued;
    const auto Count = static_cast<unsigned>(std::min<std::size_t>(BatchSize, Room));
    if (Count == 0)
        return true;
    BatchArea& A = Area();
    for (unsigned I = 0; I < Count; ++I) {
        A.Io[I] = {A.Slots.get() + std::size_t{I} * K.Slot, K.Slot};
        msghdr& M = A.Headers[I].msg_hdr;
        M = msghdr{};
        M.msg_name = &A.Sources[I];
        M.msg_namelen = sizeof A.Sources[I];
        M.msg_iov = &A.Io[I];
        M.msg_iovlen = 1;
        M.msg_control = A.Control[I];
        M.msg_controllen = sizeof A.Control[I];
        A.Headers[I].msg_len = 0;
    }
    int N;
    do
        N = ::recvmmsg(D.Fd, A.Headers, Count, MSG_DONTWAIT | MSG_TRUNC, nullptr);
    while (N < 0 && errno == EINTR);
    if (N < 0) {
        D.MayHoldMore = false;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        K.Error = WinError(errno);
        return false;
    }
    D.MayHoldMore = static_cast<unsigned>(N) == Count;
    for (int I = 0; I < N; ++I) {
        msghdr& M = A.Headers[I].msg_hdr;
        Datagram G;
        if (!K.Spare.empty()) {
            G.Data = std::move(K.Spare.back());
            K.Spare.pop_back();
        }
        G.Arrival = ArrivalTime(M);
        G.Source = A.Sources[I];
        G.Length = A.Headers[I].msg_len; // its true length, with MSG_TRUNC
        G.Data.assign(static_cast<const char*>(A.Io[I].iov_base), std::min(G.Length, K.Slot));
        K.QueuedBytes += G.Data.size();
        K.ReadCharge += G.Length + KernelOverhead;
        ++K.Queued;
        D.Waiting.push_back(std::move(G));
    }
    return true;
}

// Reads every descriptor of the handle: all of them at once, so that the order by time of
// arrival across them holds for whatever the queues get. False when a read failed.
bool ReadAll(Socket& K) {
    bool Fine = true;
    K.ForEachDescriptor([&](Descriptor& D) { Fine = ReadBatch(K, D) && Fine; });
    return Fine;
}

bool HasWaiting(const Socket& K) {
    return K.Queued > 0 || K.Error != 0;
}

void PostIfDue(SOCKET s, Socket& K) {
    if (K.Target == nullptr || !K.Armed || !HasWaiting(K))
        return;
    K.Armed = false;
    win::PostMessage(K.Target, K.Msg, s, win::FD_READ);
}

// A notifier fired, or the pause after a read is over.
void OnReadable(SOCKET s, bool AfterPause) {
    auto It = S().Sockets.find(s);
    if (It == S().Sockets.end())
        return;
    Socket& K = *It->second;
    if (K.Target == nullptr)
        return;
    const std::size_t Before = K.Queued;
    K.ReadCharge = 0;
    const bool Fine = ReadAll(K);
    const std::int64_t Now = MonotonicNow();
    const bool Got = K.Queued > Before;
    const std::int64_t Since = Now - K.LastRead;
    const std::int64_t Pause = std::chrono::nanoseconds(ReadPause).count();
    const bool Busy = AfterPause || Since < Pause;
    // What came since the last read, coming on at its pace through the pause, must leave the
    // kernel's buffer far from full.
    bool Light = static_cast<double>(K.ReadCharge) * 8 * static_cast<double>(Pause) <=
                 static_cast<double>(K.ReceiveBuffer) * static_cast<double>(Since);
    K.ForEachDescriptor([&Light](Descriptor& D) { Light = Light && !D.MayHoldMore; });
    if (Got)
        K.LastRead = Now;
    if (Got && Busy && Light) {
        K.EnableNotifiers(false);
        K.Pause->start();
    } else {
        // Full or failing, the descriptors stay readable: the next recv turns them on again.
        // Else readiness is what tells of the next datagram.
        K.EnableNotifiers(Fine && !K.Full());
    }
    PostIfDue(s, K);
}

std::unique_ptr<QSocketNotifier> MakeNotifier(SOCKET s, int Fd) {
    auto N = std::make_unique<QSocketNotifier>(Fd, QSocketNotifier::Read);
    QObject::connect(N.get(), &QSocketNotifier::activated, [s] { OnReadable(s, false); });
    return N;
}

// The descriptor whose head datagram arrived first; null when every queue is empty.
Descriptor* Oldest(Socket& K) {
    Descriptor* Best = nullptr;
    K.ForEachDescriptor([&Best](Descriptor& D) {
        if (D.Waiting.empty())
            return;
        if (Best == nullptr || (D.Waiting.front().Arrival != 0 &&
                                D.Waiting.front().Arrival < Best->Waiting.front().Arrival))
            Best = &D;
    });
    return Best;
}

// Whether the queues can say which datagram is the oldest: not while a descriptor that may
// hold more in the kernel has nothing queued.
bool QueuesInOrder(Socket& K) {
    if (K.Queued == 0)
        return false;
    bool InOrder = true;
    K.ForEachDescriptor([&InOrder](Descriptor& D) {
        if (D.Waiting.empty() && D.MayHoldMore)
            InOrder = false;
    });
    return InOrder;
}

// Waits until a descriptor of the handle is readable.
void WaitReadable(Socket& K) {
    std::vector<pollfd> P;
    K.ForEachDescriptor([&P](Descriptor& D) { P.push_back({D.Fd, POLLIN, 0}); });
    while (::poll(P.data(), P.size(), -1) < 0 && errno == EINTR) {
    }
}

// Hands out one datagram, the oldest that the handle received.
int Receive(SOCKET s, char* buf, int len, int flags, win::sockaddr* from, int* fromlen) {
    Socket* K = Find(s);
    if (K == nullptr)
        return win::SOCKET_ERROR;
    struct Rearm {
        SOCKET s;
        Socket& K;
        ~Rearm() {
            // Every recv, failed or not, lets the next message through; a datagram still
            // queued is told at once.
            K.Armed = true;
            if (K.Target != nullptr && !K.NotifiersOn && !K.Pause->isActive() && !K.Full())
                K.EnableNotifiers(true);
            PostIfDue(s, K);
        }
    } Again{s, *K};
    if (len < 0 || (buf == nullptr && len > 0) ||
        (from != nullptr &&
         (fromlen == nullptr || *fromlen < static_cast<int>(sizeof(win::sockaddr_in)))))
        return Fail(win::WSAEFAULT);
    if ((flags & ~WinMsgPeek) != 0)
        return Fail(win::WSAEOPNOTSUPP);
    if (!K->Bound)
        return Fail(win::WSAEINVAL);
    K->LargestAsked = std::max(K->LargestAsked, static_cast<std::size_t>(len));
    K->Slot = std::clamp(K->LargestAsked, LeastSlot, LargestSlot);
    if (!QueuesInOrder(*K))
        ReadAll(*K);
    while (K->Queued == 0) {
        if (K->Error != 0) {
            const int Error = K->Error;
            K->Error = 0;
            return Fail(Error);
        }
        if (K->NonBlocking)
            return Fail(win::WSAEWOULDBLOCK);
        WaitReadable(*K);
        ReadAll(*K);
    }
    Descriptor& D = *Oldest(*K);
    Datagram& G = D.Waiting.front();
    const std::size_t Length = G.Length;
    const std::size_t Kept = G.Data.size();
    if (len > 0)
        std::memcpy(buf, G.Data.data(), std::min(Kept, static_cast<std::size_t>(len)));
    if (from != nullptr) {
        win::sockaddr_in W{};
        W.sin_family = win::AF_INET;
        W.sin_port = G.Source.sin_port;
        W.sin_addr.s_addr = G.Source.sin_addr.s_addr;
        std::memcpy(from, &W, sizeof W);
        *fromlen = sizeof W;
    }
    if ((flags & WinMsgPeek) == 0) {
        // Taken, whether it fits or not: what does not fit is lost, as on Windows.
        K->QueuedBytes -= Kept;
        --K->Queued;
        if (G.Data.capacity() <= LeastSlot)
            K->Spare.push_back(std::move(G.Data));
        D.Waiting.pop_front();
    }
    // One that a smaller slot cut, read ahead before a recv gave a larger buffer, has lost its
    // end already: told as too long, the one way Windows knows of a datagram not whole.
    if (Length > static_cast<std::size_t>(len) || Length > Kept)
        return Fail(win::WSAEMSGSIZE);
    return static_cast<int>(Length);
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
        if (SetInt(K.Own.Fd, posix::IpProtoIp, posix::IpMulticastAll, 0) != 0 ||
            ::setsockopt(K.Own.Fd, posix::IpProtoIp, posix::IpAddMembership, &Req, sizeof Req) != 0)
            return FailErrno();
        K.Groups.push_back(std::move(G));
        return 0;
    }
    int Fd = ::socket(posix::AfInet, posix::SockDgram | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Fd < 0)
        return FailErrno();
    sockaddr_in Where{};
    Where.sin_family = posix::AfInet;
    Where.sin_port = K.Local.sin_port;
    Where.sin_addr.s_addr = GroupAddr;
    if (SetInt(Fd, SOL_SOCKET, SO_REUSEADDR, 1) != 0 ||
        SetInt(Fd, posix::IpProtoIp, posix::IpMulticastAll, 0) != 0 ||
        SetInt(Fd, SOL_SOCKET, SO_TIMESTAMPNS, 1) != 0 ||
        ::bind(Fd, reinterpret_cast<const sockaddr*>(&Where), sizeof Where) != 0 ||
        ::setsockopt(Fd, posix::IpProtoIp, posix::IpAddMembership, &Req, sizeof Req) != 0) {
        int Error = WinError(errno);
        ::close(Fd);
        return Fail(Error);
    }
    G.D.Fd = Fd;
    if (K.Target != nullptr) {
        G.D.Notifier = MakeNotifier(s, Fd);
        G.D.Notifier->setEnabled(K.NotifiersOn);
    }
    K.Groups.push_back(std::move(G));
    return 0;
}

int Leave(Socket& K, const win::ip_mreq& M) {
    for (auto It = K.Groups.begin(); It != K.Groups.end(); ++It) {
        if (It->Addr == M.imr_multiaddr.s_addr && It->Interface == M.imr_interface.s_addr) {
            if (It->D.Fd < 0) {
                ip_mreqn Req{};
                Req.imr_multiaddr.s_addr = It->Addr;
                Req.imr_address.s_addr = It->Interface;
                if (::setsockopt(K.Own.Fd, posix::IpProtoIp, posix::IpDropMembership, &Req,
                                 sizeof Req) != 0)
                    return FailErrno();
                K.Groups.erase(It);
                return 0;
            }
            // What was read from the group stays for recv, as on Windows, where it was in the
            // socket's own buffer: merged into the handle's own queue by time of arrival.
            std::deque<Datagram> Merged;
            std::deque<Datagram>& Own = K.Own.Waiting;
            std::deque<Datagram>& Left = It->D.Waiting;
            std::merge(std::make_move_iterator(Own.begin()), std::make_move_iterator(Own.end()),
                       std::make_move_iterator(Left.begin()), std::make_move_iterator(Left.end()),
                       std::back_inserter(Merged),
                       [](const Datagram& A, const Datagram& B) { return A.Arrival < B.Arrival; });
            Own = std::move(Merged);
            It->D.Close(); // which ends the membership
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
    int Flags = ::fcntl(K->Own.Fd, F_GETFL);
    if (Flags < 0 || ::fcntl(K->Own.Fd, F_SETFL, Flags | O_NONBLOCK) != 0)
        return FailErrno();
    K->NonBlocking = true;
    K->ForEachDescriptor([](::Descriptor& D) { D.Notifier.reset(); });
    K->Pause.reset();
    K->Target = lEvent == 0 ? nullptr : hWnd;
    K->Msg = wMsg;
    K->Armed = true;
    K->NotifiersOn = true;
    if (K->Target != nullptr) {
        K->ForEachDescriptor([s](::Descriptor& D) { D.Notifier = MakeNotifier(s, D.Fd); });
        K->Pause = std::make_unique<QTimer>();
        K->Pause->setSingleShot(true);
        K->Pause->setInterval(ReadPause);
        QObject::connect(K->Pause.get(), &QTimer::timeout, [s] { OnReadable(s, true); });
        // What was read ahead already is told now; what waits in the kernel, by the notifiers.
        PostIfDue(s, *K);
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
    K->Own.Fd = ::socket(posix::AfInet, posix::SockDgram | SOCK_CLOEXEC, 0);
    if (K->Own.Fd < 0) {
        FailErrno();
        return INVALID_SOCKET;
    }
    // For choosing between it and the group sockets by time of arrival.
    SetInt(K->Own.Fd, SOL_SOCKET, SO_TIMESTAMPNS, 1);
    // The group sockets get the system's default as well.
    int Buffer = 0;
    socklen_t BufferLength = sizeof Buffer;
    if (::getsockopt(K->Own.Fd, SOL_SOCKET, SO_RCVBUF, &Buffer, &BufferLength) == 0 && Buffer > 0)
        K->ReceiveBuffer = static_cast<std::size_t>(Buffer);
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
    if (::bind(K->Own.Fd, reinterpret_cast<const ::sockaddr*>(&A), sizeof A) != 0)
        return FailErrno();
    socklen_t Len = sizeof K->Local;
    ::getsockname(K->Own.Fd, reinterpret_cast<::sockaddr*>(&K->Local), &Len);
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
        if (::setsockopt(K->Own.Fd, posix::IpProtoIp, posix::IpMulticastIf, &If, sizeof If) != 0)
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
        if (SetInt(K->Own.Fd, posix::IpProtoIp, Name, Value) != 0)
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
    ssize_t N = ::sendto(K->Own.Fd, buf == nullptr ? "" : buf, static_cast<std::size_t>(len),
                         OsFlags, reinterpret_cast<const ::sockaddr*>(&A), sizeof A);
    if (N < 0)
        return FailErrno();
    if (!K->Bound) {
        // The first send binds the socket, as on Windows.
        socklen_t Len = sizeof K->Local;
        ::getsockname(K->Own.Fd, reinterpret_cast<::sockaddr*>(&K->Local), &Len);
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
