// The probe of the sound server and the connection's open when the server is not there and when
// it is there but says nothing (stopped): an answer within the bound either way.
#include "platform/wave/pulse/PulseConnection.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using wave::pulse::TPulseConnection;
using wave::pulse::TServerAnswer;

// Where PULSE_SERVER points: nothing, or a socket that listens and never accepts, so that
// libpulse's connect succeeds and its first request waits, as with a server under SIGSTOP.
class TServerSocket {
public:
    explicit TServerSocket(bool Listening) {
        Dir =
            std::filesystem::temp_directory_path() / ("gomonets-probe-" + std::to_string(getpid()));
        std::filesystem::create_directories(Dir);
        const std::string Path = (Dir / "native").string();
        setenv("PULSE_SERVER", ("unix:" + Path).c_str(), 1);
        if (!Listening)
            return;
        Fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        std::strncpy(Address.sun_path, Path.c_str(), sizeof Address.sun_path - 1);
        EXPECT_EQ(bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
        EXPECT_EQ(listen(Fd, 8), 0);
    }
    ~TServerSocket() {
        if (Fd >= 0)
            close(Fd);
        std::filesystem::remove_all(Dir);
    }
    TServerSocket(const TServerSocket&) = delete;
    TServerSocket& operator=(const TServerSocket&) = delete;

private:
    std::filesystem::path Dir;
    int Fd = -1;
};

long long MsSince(Clock::time_point Start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Start).count();
}

TEST(PulseConnection, ProbeTellsAnAbsentServerFromASilentOneWithinItsBound) {
    constexpr int TimeoutMs = 300;
    const struct {
        const char* Name;
        bool Listening;
        TServerAnswer Expected;
    } Cases[] = {
        {"nothing listens", false, TServerAnswer::Absent},
        {"listens, never answers", true, TServerAnswer::Silent},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TServerSocket Socket(C.Listening);
        const auto Start = Clock::now();
        EXPECT_EQ(TPulseConnection::Probe(TimeoutMs), C.Expected);
        // Silence is only known once the bound has passed; a hang would outlast any bound.
        if (C.Expected == TServerAnswer::Silent) {
            EXPECT_GE(MsSince(Start), TimeoutMs);
        }
        EXPECT_LT(MsSince(Start), 20 * TimeoutMs);
    }
}

TEST(PulseConnection, OpenOnASilentServerFailsAndAsksAgainOnlyAfterTheBound) {
    TServerSocket Socket(true);
    const auto Open = [] {
        const auto Start = Clock::now();
        win::MMRESULT Result = win::MMSYSERR_NOERROR;
        EXPECT_EQ(TPulseConnection::Acquire(Result), nullptr);
        EXPECT_EQ(Result, win::MMSYSERR_BADDEVICEID);
        return MsSince(Start);
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(TPulseConnection::ProbeMs));
    // Asked afresh: it waits out the bound, and no more.
    const long long First = Open();
    EXPECT_GE(First, TPulseConnection::ProbeMs);
    EXPECT_LT(First, 20 * TPulseConnection::ProbeMs);
    // The opens of one "Старт" follow at once: the first one's wait told for them all.
    EXPECT_LT(Open(), TPulseConnection::ProbeMs / 2);
    // Later, the server is asked again, so that one that goes on is found.
    std::this_thread::sleep_for(std::chrono::milliseconds(TPulseConnection::ProbeMs));
    EXPECT_GE(Open(), TPulseConnection::ProbeMs);
}

} // namespace
