// read_tally: an LD_PRELOAD library for shell tests that tallies, from outside the program, the
// datagrams that a process reads from its IPv4 datagram sockets.
//   LD_PRELOAD=read_tally.so READ_TALLY=FILE program
// FILE holds five 64-bit counters in host byte order, kept up to date as the process reads
// (it is mapped): datagrams read whole, the bytes of those, reads cut short because the
// datagram was longer than the buffer, datagrams read whole from the IPv4 address in
// READ_TALLY_SOURCE (when set), and the bytes read whole by the last read that returned any (a
// layer that reads ahead drops what it has not handed on when its socket closes, as Windows
// drops what waits there). Peeks are not reads. Only recvmsg and recvmmsg are watched,
// which are what the program's sockets layer reads with; other sockets (Unix, netlink) are left
// out. A layer that reads ahead into buffers of its own, larger than the program's, hands the
// program's recv the cut: READ_TALLY_LONGEST=N counts a datagram of more than N bytes as cut
// short, as a buffer of N bytes would cut it. A
// sanitized program needs ASAN_OPTIONS=verify_asan_link_order=0 to load it. Built without the
// sanitizers: it is loaded into every process that the test's command line starts on the way.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

struct Counters {
    std::uint64_t Whole;
    std::uint64_t WholeBytes;
    std::uint64_t Cut;
    std::uint64_t FromSource;
    std::uint64_t LastReadBytes;
};

// The address in READ_TALLY_SOURCE, network byte order; 0 when none.
std::uint32_t Source() {
    const char* Text = std::getenv("READ_TALLY_SOURCE");
    in_addr A{};
    return Text != nullptr && inet_pton(AF_INET, Text, &A) == 1 ? A.s_addr : 0;
}

Counters* Map() {
    const char* Path = std::getenv("READ_TALLY");
    if (Path == nullptr || *Path == '\0')
        return nullptr;
    const int Fd = open(Path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (Fd < 0)
        return nullptr;
    void* At = MAP_FAILED;
    if (lseek(Fd, 0, SEEK_END) >= static_cast<off_t>(sizeof(Counters)) ||
        ftruncate(Fd, sizeof(Counters)) == 0)
        At = mmap(nullptr, sizeof(Counters), PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
    close(Fd);
    return At == MAP_FAILED ? nullptr : static_cast<Counters*>(At);
}

bool IsInetDatagram(int Fd) {
    int Domain = 0, Type = 0;
    socklen_t Length = sizeof Domain;
    if (getsockopt(Fd, SOL_SOCKET, SO_DOMAIN, &Domain, &Length) != 0 || Domain != AF_INET)
        return false;
    Length = sizeof Type;
    return getsockopt(Fd, SOL_SOCKET, SO_TYPE, &Type, &Length) == 0 && Type == SOCK_DGRAM;
}

// READ_TALLY_LONGEST; none when not set.
std::uint64_t Longest() {
    const char* Text = std::getenv("READ_TALLY_LONGEST");
    return Text != nullptr && *Text != '\0' ? std::strtoull(Text, nullptr, 10) : UINT64_MAX;
}

void Add(std::uint64_t& Counter, std::uint64_t Value) {
    std::atomic_ref<std::uint64_t>(Counter).fetch_add(Value, std::memory_order_relaxed);
}

struct Tallied {
    Counters* Tally;
    std::uint32_t From;
    std::uint64_t Longest;
};

// Once, on whichever thread reads first.
const Tallied& Setup() {
    static const Tallied T{Map(), Source(), Longest()};
    return T;
}

// Bytes of the whole datagrams, or 0 for a cut one.
std::uint64_t Count(const Tallied& T, const msghdr& Message, std::uint64_t Length) {
    if ((Message.msg_flags & MSG_TRUNC) != 0 || Length > T.Longest) {
        Add(T.Tally->Cut, 1);
        return 0;
    }
    Add(T.Tally->Whole, 1);
    Add(T.Tally->WholeBytes, Length);
    sockaddr_in Name{};
    if (T.From != 0 && Message.msg_name != nullptr && Message.msg_namelen >= sizeof Name) {
        std::memcpy(&Name, Message.msg_name, sizeof Name);
        if (Name.sin_family == AF_INET && Name.sin_addr.s_addr == T.From)
            Add(T.Tally->FromSource, 1);
    }
    return Length;
}

void SetLastRead(const Tallied& T, std::uint64_t Bytes) {
    std::atomic_ref<std::uint64_t>(T.Tally->LastReadBytes).store(Bytes, std::memory_order_relaxed);
}

} // namespace

extern "C" ssize_t recvmsg(int Fd, msghdr* Message, int Flags) {
    using TRecvmsg = ssize_t (*)(int, msghdr*, int);
    static const auto Real = reinterpret_cast<TRecvmsg>(dlsym(RTLD_NEXT, "recvmsg"));
    const Tallied& T = Setup();
    if (Real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const ssize_t Length = Real(Fd, Message, Flags);
    if (Length < 0 || T.Tally == nullptr || (Flags & MSG_PEEK) != 0 || !IsInetDatagram(Fd))
        return Length;
    SetLastRead(T, Count(T, *Message, static_cast<std::uint64_t>(Length)));
    return Length;
}

extern "C" int recvmmsg(int Fd, mmsghdr* Messages, unsigned int Size, int Flags,
                        timespec* Timeout) {
    using TRecvmmsg = int (*)(int, mmsghdr*, unsigned int, int, timespec*);
    static const auto Real = reinterpret_cast<TRecvmmsg>(dlsym(RTLD_NEXT, "recvmmsg"));
    const Tallied& T = Setup();
    if (Real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const int Read = Real(Fd, Messages, Size, Flags, Timeout);
    if (Read <= 0 || T.Tally == nullptr || (Flags & MSG_PEEK) != 0 || !IsInetDatagram(Fd))
        return Read;
    std::uint64_t Bytes = 0;
    for (int I = 0; I < Read; ++I)
        Bytes += Count(T, Messages[I].msg_hdr, Messages[I].msg_len);
    SetLastRead(T, Bytes);
    return Read;
}
