// flood: a hostile host for shell tests, sending datagrams of random sizes and random bytes to a
// multicast group at a steady rate for a bounded time.
//   flood GROUP PORT INTERFACE SECONDS [RATE [SEED]]
// INTERFACE is the sending interface's IPv4 address; RATE is datagrams per second (default
// 10000). Sizes are uniform over 0..65535, but UDP over IPv4 carries at most 65507 bytes: a
// larger draw is sent as 65507. At the end it prints
//   "sent=N bytes=B failed=F short=S short_bytes=SB clamped=C seconds=T"
// where short counts the datagrams of at most 2048 bytes (what a receiver of 2048 bytes reads
// whole) and failed the sends that the system refused. Exits 0, 1 when the socket cannot be set
// up, 2 on bad use.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t LargestDatagram = 65507; // 65535 less the IPv4 and UDP headers
constexpr std::size_t ReadWhole = 2048;

std::int64_t Now() {
    timespec T;
    clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<std::int64_t>(T.tv_sec) * 1000000000 + T.tv_nsec;
}

void SleepUntil(std::int64_t Due) {
    timespec T{static_cast<time_t>(Due / 1000000000), static_cast<long>(Due % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &T, nullptr) == EINTR) {
    }
}

bool Number(const char* Text, long Low, long High, long& Value) {
    char* End = nullptr;
    errno = 0;
    Value = std::strtol(Text, &End, 10);
    return End != Text && *End == '\0' && errno == 0 && Value >= Low && Value <= High;
}

} // namespace

int main(int argc, char** argv) {
    long Port = 0, Seconds = 0, Rate = 10000, Seed = 1;
    in_addr Group{}, Interface{};
    if (argc < 5 || argc > 7 || inet_pton(AF_INET, argv[1], &Group) != 1 ||
        inet_pton(AF_INET, argv[3], &Interface) != 1 || !Number(argv[2], 1, 65535, Port) ||
        !Number(argv[4], 1, 3600, Seconds) || (argc > 5 && !Number(argv[5], 1, 1000000, Rate)) ||
        (argc > 6 && !Number(argv[6], 0, 0x7FFFFFFF, Seed))) {
        std::fprintf(stderr, "usage: flood GROUP PORT INTERFACE SECONDS [RATE [SEED]]\n");
        return 2;
    }

    const int Fd = socket(AF_INET, SOCK_DGRAM, 0);
    const unsigned char Ttl = 1, Loop = 0;
    const int SendBuffer = 4 << 20;
    if (Fd < 0 || setsockopt(Fd, IPPROTO_IP, IP_MULTICAST_IF, &Interface, sizeof Interface) != 0 ||
        setsockopt(Fd, IPPROTO_IP, IP_MULTICAST_TTL, &Ttl, sizeof Ttl) != 0 ||
        setsockopt(Fd, IPPROTO_IP, IP_MULTICAST_LOOP, &Loop, sizeof Loop) != 0) {
        std::fprintf(stderr, "flood: socket: %s\n", std::strerror(errno));
        return 1;
    }
    // A larger send buffer rides out the moments when the network falls behind, so that the
    // pace holds; without the privilege the default will do.
    setsockopt(Fd, SOL_SOCKET, SO_SNDBUFFORCE, &SendBuffer, sizeof SendBuffer);
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(static_cast<std::uint16_t>(Port));
    To.sin_addr = Group;

    // Each datagram is a window at a random place in a pool of random bytes: random content
    // at the rate asked for, without drawing 300 MB of random numbers a second.
    std::mt19937_64 Random(static_cast<std::uint64_t>(Seed));
    std::vector<unsigned char> Pool(2 * LargestDatagram);
    for (unsigned char& Byte : Pool)
        Byte = static_cast<unsigned char>(Random());
    std::uniform_int_distribution<std::size_t> SizeOf(0, 65535), OffsetOf(0, LargestDatagram);

    std::uint64_t Sent = 0, Bytes = 0, Failed = 0, Short = 0, ShortBytes = 0, Clamped = 0;
    const std::int64_t Period = 1000000000 / Rate;
    const std::int64_t Start = Now(), End = Start + Seconds * 1000000000;
    // Paced from the start, not from the last send: a send that blocked is made up at once.
    // It ends on time however far behind it fell; the figures tell the rate it reached.
    for (std::int64_t Due = Start; Due < End; Due += Period) {
        const std::int64_t At = Now();
        if (At >= End)
            break;
        if (At < Due)
            SleepUntil(Due);
        std::size_t Size = SizeOf(Random);
        if (Size > LargestDatagram) {
            Size = LargestDatagram;
            ++Clamped;
        }
        const unsigned char* Data = Pool.data() + OffsetOf(Random);
        if (sendto(Fd, Data, Size, 0, reinterpret_cast<const sockaddr*>(&To), sizeof To) < 0) {
            ++Failed;
            continue;
        }
        ++Sent;
        Bytes += Size;
        if (Size <= ReadWhole) {
            ++Short;
            ShortBytes += Size;
        }
    }
    close(Fd);
    std::printf("sent=%llu bytes=%llu failed=%llu short=%llu short_bytes=%llu clamped=%llu "
                "seconds=%.3f\n",
                static_cast<unsigned long long>(Sent), static_cast<unsigned long long>(Bytes),
                static_cast<unsigned long long>(Failed), static_cast<unsigned long long>(Short),
                static_cast<unsigned long long>(ShortBytes),
                static_cast<unsigned long long>(Clamped), static_cast<double>(Now() - Start) / 1e9);
    return 0;
}
