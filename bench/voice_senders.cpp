// voice_senders: many stations' datagrams from one process, for benchmarks of a receiver. COUNT
// sockets (the same address, a port each) send a 195-byte datagram every 120 ms each to the
// group, their sends spread evenly over the 120 ms as independent stations' are.
//   voice_senders GROUP PORT LOCAL COUNT SECONDS
// The first 8 bytes of each datagram are the sender's CLOCK_MONOTONIC at the send, in
// nanoseconds (host order), for the receiver to measure its own delay: both run on one host.
// Prints "sent=N late=L" at the end (late: sends more than 2 ms behind their time).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::int64_t PeriodNs = 120'000'000;
constexpr std::size_t DatagramSize = 195;

std::int64_t NowNs() {
    timespec T;
    clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<std::int64_t>(T.tv_sec) * 1'000'000'000 + T.tv_nsec;
}

void SleepUntil(std::int64_t Ns) {
    timespec T{static_cast<time_t>(Ns / 1'000'000'000), static_cast<long>(Ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &T, nullptr) == EINTR) {
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: voice_senders GROUP PORT LOCAL COUNT SECONDS\n");
        return 2;
    }
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
    To.sin_addr.s_addr = inet_addr(argv[1]);
    const in_addr_t Local = inet_addr(argv[3]);
    const int Count = std::atoi(argv[4]);
    const double Seconds = std::atof(argv[5]);
    if (Count <= 0 || Seconds <= 0) {
        std::fprintf(stderr, "voice_senders: COUNT and SECONDS must be positive\n");
        return 2;
    }
    std::vector<int> Fds;
    for (int I = 0; I < Count; ++I) {
        int Fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in From{};
        From.sin_family = AF_INET;
        From.sin_addr.s_addr = Local;
        in_addr If{Local};
        const unsigned char Ttl = 1;
        if (Fd < 0 || bind(Fd, reinterpret_cast<sockaddr*>(&From), sizeof From) != 0 ||
            setsockopt(Fd, IPPROTO_IP, IP_MULTICAST_IF, &If, sizeof If) != 0 ||
            setsockopt(Fd, IPPROTO_IP, IP_MULTICAST_TTL, &Ttl, sizeof Ttl) != 0) {
            std::perror("voice_senders: socket");
            return 1;
        }
        Fds.push_back(Fd);
    }
    char Data[DatagramSize];
    std::memset(Data, 0x5A, sizeof Data);
    const std::int64_t Step = PeriodNs / Count;
    const std::int64_t Start = NowNs();
    const auto Ticks = static_cast<std::int64_t>(Seconds * 1e9) / Step;
    long Sent = 0, Late = 0;
    for (std::int64_t Tick = 0; Tick < Ticks; ++Tick) {
        const std::int64_t Due = Start + Tick * Step;
        SleepUntil(Due);
        const std::int64_t Now = NowNs();
        if (Now - Due > 2'000'000)
            ++Late;
        std::memcpy(Data, &Now, sizeof Now);
        if (sendto(Fds[static_cast<std::size_t>(Tick % Count)], Data, sizeof Data, 0,
                   reinterpret_cast<sockaddr*>(&To),
                   sizeof To) == static_cast<ssize_t>(sizeof Data))
            ++Sent;
    }
    for (int Fd : Fds)
        close(Fd);
    std::printf("sent=%ld late=%ld\n", Sent, Late);
    return 0;
}
