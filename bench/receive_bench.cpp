// receive_bench: one receiving station's socket, as the transport opens it, under a steady load:
// the platform layer's sockets and messages on Qt's loop, a hidden window that reads one datagram
// per WM_SOCKETREAD, and nothing else.
//   receive_bench LOCAL GROUP PORT WARMUP SECONDS
// After WARMUP seconds it measures for SECONDS and prints
//   "datagrams=N per_s=R cpu_pct=C wakes_per_s=W turns_per_s=T delay_us p50=.. p90=.. p99=.."
// cpu_pct is user+system time of the process over wall time (100 = one core); wakes are its
// voluntary context switches; turns are those of the loop, asleep or not; the delay runs from the
// send (the time that voice_senders writes into the first 8 bytes) to the recvfrom that returned
// the datagram.
#include "platform/messages/messages.h"
#include "platform/sockets/winsock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr win::UINT WM_SOCKETREAD = win::WM_USER + 11;

std::int64_t NowNs() {
    timespec T;
    clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<std::int64_t>(T.tv_sec) * 1'000'000'000 + T.tv_nsec;
}

struct TUsage {
    double CpuSeconds;
    long Wakes;
    std::int64_t At;
};

TUsage Usage() {
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    auto Seconds = [](const timeval& T) {
        return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) / 1e6;
    };
    return {Seconds(U.ru_utime) + Seconds(U.ru_stime), U.ru_nvcsw, NowNs()};
}

win::sockaddr_in Address(const char* Text, int Port) {
    win::sockaddr_in A{};
    A.sin_family = win::AF_INET;
    A.sin_port = win::htons(static_cast<win::u_short>(Port));
    A.sin_addr.s_addr = win::inet_addr(Text);
    return A;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: receive_bench LOCAL GROUP PORT WARMUP SECONDS\n");
        return 2;
    }
    QCoreApplication App(argc, argv);
    const int Port = std::atoi(argv[3]);
    const int WarmupMs = static_cast<int>(std::atof(argv[4]) * 1000);
    const int MeasureMs = static_cast<int>(std::atof(argv[5]) * 1000);

    bool Measuring = false;
    long Datagrams = 0;
    std::vector<std::int64_t> Delays;
    Delays.reserve(1 << 20);
    win::SOCKET Socket = win::INVALID_SOCKET;
    win::HWND Window = win::AllocateHWnd([&](win::TMessage& M) {
        if (M.Msg != WM_SOCKETREAD)
            return;
        char Buffer[2048];
        win::sockaddr_in From{};
        int FromLength = sizeof From;
        const int N = win::recvfrom(Socket, Buffer, sizeof Buffer, 0,
                                    reinterpret_cast<win::sockaddr*>(&From), &FromLength);
        if (N < 8 || !Measuring)
            return;
        std::int64_t Sent;
        std::memcpy(&Sent, Buffer, sizeof Sent);
        ++Datagrams;
        Delays.push_back(NowNs() - Sent);
    });

    win::WSADATA Data;
    win::WSAStartup(0x0202, &Data);
    Socket = win::socket(win::AF_INET, win::SOCK_DGRAM, 0);
    const win::sockaddr_in Local = Address(argv[1], Port);
    win::ip_mreq Membership{};
    Membership.imr_multiaddr.s_addr = win::inet_addr(argv[2]);
    Membership.imr_interface.s_addr = win::inet_addr(argv[1]);
    if (Socket == win::INVALID_SOCKET ||
        win::bind(Socket, reinterpret_cast<const win::sockaddr*>(&Local), sizeof Local) != 0 ||
        win::setsockopt(Socket, win::IPPROTO_IP, win::IP_ADD_MEMBERSHIP,
                        reinterpret_cast<const char*>(&Membership), sizeof Membership) != 0 ||
        win::WSAAsyncSelect(Socket, Window, WM_SOCKETREAD, win::FD_READ) != 0) {
        std::fprintf(stderr, "receive_bench: socket failed, error %d\n", win::WSAGetLastError());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    long Turns = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                     [&] { Turns += Measuring ? 1 : 0; });
    TUsage Begin{};
    QTimer::singleShot(WarmupMs, [&] {
        Begin = Usage();
        Measuring = true;
    });
    QTimer::singleShot(WarmupMs + MeasureMs, [&] {
        const TUsage End = Usage();
        const double Wall = static_cast<double>(End.At - Begin.At) / 1e9;
        std::sort(Delays.begin(), Delays.end());
        auto At = [&](double Q) {
            if (Delays.empty())
                return 0L;
            return static_cast<long>(
                Delays[std::min(Delays.size() - 1,
                                static_cast<std::size_t>(Q * static_cast<double>(Delays.size())))] /
                1000);
        };
        std::printf("datagrams=%ld per_s=%.0f cpu_pct=%.2f wakes_per_s=%.0f turns_per_s=%.0f "
                    "delay_us p50=%ld "
                    "p90=%ld p99=%ld max=%ld\n",
                    Datagrams, static_cast<double>(Datagrams) / Wall,
                    100.0 * (End.CpuSeconds - Begin.CpuSeconds) / Wall,
                    static_cast<double>(End.Wakes - Begin.Wakes) / Wall,
                    static_cast<double>(Turns) / Wall, At(0.5), At(0.9), At(0.99),
                    Delays.empty() ? 0L : static_cast<long>(Delays.back() / 1000));
        QCoreApplication::quit();
    });
    const int Result = QCoreApplication::exec();
    win::closesocket(Socket);
    win::WSACleanup();
    win::DeallocateHWnd(Window);
    return Result;
}
