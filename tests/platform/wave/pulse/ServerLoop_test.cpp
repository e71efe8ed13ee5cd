// The main loop that the sound server's connection runs on, without a server: its timers, its
// turns for what waits in a descriptor, its sleep, and events freed from their own callbacks
// or made again there.
#include "platform/wave/pulse/ServerLoop.h"

#include <glib-unix.h>
#include <glib.h>
#include <pulse/mainloop-api.h>
#include <pulse/timeval.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using wave::pulse::ServerLoopApi;

// A pipe whose read end stands for the server's socket.
struct TPipe {
    int Fd[2] = {-1, -1};
    TPipe() { EXPECT_EQ(pipe(Fd), 0); }
    ~TPipe() {
        close(Fd[0]);
        close(Fd[1]);
    }
    void Put(int Bytes) {
        for (int I = 0; I < Bytes; ++I)
            ASSERT_EQ(write(Fd[1], "x", 1), 1);
    }
};

// Reads one byte per event, as libpulse reads one part of a message.
struct TReader {
    int Read = 0;
    static void OnReadable(pa_mainloop_api*, pa_io_event*, int Fd, pa_io_event_flags_t,
                           void* Self) {
        char Byte;
        if (read(Fd, &Byte, 1) == 1)
            ++static_cast<TReader*>(Self)->Read;
    }
};

int TurnsUntil(const bool& Done, int Most = 1000) {
    int Turns = 0;
    while (!Done && Turns < Most) {
        g_main_context_iteration(nullptr, TRUE);
        ++Turns;
    }
    return Turns;
}

} // namespace

TEST(ServerLoop, ATimerTakesTheLoopAFewTurnsNotASpin) {
    pa_mainloop_api* Api = ServerLoopApi();
    ASSERT_NE(Api, nullptr);
    for (const pa_usec_t Wait : {1500u, 5500u, 12900u}) {
        bool Fired = false;
        timeval When;
        pa_timeval_add(pa_gettimeofday(&When), Wait);
        const auto Start = Clock::now();
        pa_time_event* Event = Api->time_new(
            Api, &When,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* F) {
                *static_cast<bool*>(F) = true;
            },
            &Fired);
        const int Turns = TurnsUntil(Fired);
        Api->time_free(Event);
        EXPECT_TRUE(Fired);
        EXPECT_GE(Clock::now() - Start,
                  std::chrono::microseconds(Wait) - std::chrono::milliseconds(1));
        EXPECT_LE(Turns, 3) << "turns of the loop for a timer " << Wait << " us ahead";
    }
}

// Dozens of messages a turn came from the server, and one turn of the whole loop for each cost
// more than the rest of a call.
TEST(ServerLoop, OneTurnReadsAllThatWaits) {
    pa_mainloop_api* Api = ServerLoopApi();
    TPipe Server;
    TReader Reader;
    pa_io_event* Io =
        Api->io_new(Api, Server.Fd[0], PA_IO_EVENT_INPUT, TReader::OnReadable, &Reader);
    Server.Put(100);
    g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(Reader.Read, 100);
    Api->io_free(Io);
}

TEST(ServerLoop, AsleepToTheServerTheLoopStillServesTheRest) {
    pa_mainloop_api* Api = ServerLoopApi();
    TPipe Server, Other;
    TReader Reader;
    pa_io_event* Io =
        Api->io_new(Api, Server.Fd[0], PA_IO_EVENT_INPUT, TReader::OnReadable, &Reader);
    bool OtherServed = false;
    const guint Watch = g_unix_fd_add(
        Other.Fd[0], G_IO_IN,
        [](gint Fd, GIOCondition, gpointer Served) -> gboolean {
            char Byte;
            EXPECT_EQ(read(Fd, &Byte, 1), 1);
            *static_cast<bool*>(Served) = true;
            return G_SOURCE_CONTINUE;
        },
        &OtherServed);

    const auto Start = Clock::now();
    const auto Wake = Start + std::chrono::milliseconds(60);
    wave::pulse::SleepThroughServerUntil(Wake);
    Server.Put(3);
    Other.Put(1);
    EXPECT_LE(TurnsUntil(OtherServed, 5), 2);
    EXPECT_EQ(Reader.Read, 0) << "the server's descriptor woke the loop while it slept";

    // An answer awaited wakes the loop to the server at once.
    wave::pulse::AwaitServer();
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(Reader.Read, 3);
    wave::pulse::ServerAnswered();

    // At the sleep's end, what came meanwhile is read in the turn that wakes.
    wave::pulse::SleepThroughServerUntil(Wake);
    Server.Put(4);
    bool Read = false;
    int Turns = 0;
    while (!Read && Turns < 20) {
        g_main_context_iteration(nullptr, TRUE);
        ++Turns;
        Read = Reader.Read == 7;
    }
    EXPECT_TRUE(Read);
    EXPECT_GE(Clock::now(), Wake);
    EXPECT_LE(Turns, 2);

    g_source_remove(Watch);
    Api->io_free(Io);
    wave::pulse::SleepThroughServerUntil({});
}

// libpulse frees events from inside their callbacks, its own and others; each destroy callback
// runs once, after the turn.
TEST(ServerLoop, EventsFreedFromCallbacksGoOnceTheTurnIsOver) {
    pa_mainloop_api* Api = ServerLoopApi();
    TPipe Server;
    struct TState {
        pa_mainloop_api* Api;
        pa_io_event* Io = nullptr;
        pa_time_event* Time = nullptr;
        pa_defer_event* Defer = nullptr;
        int Destroyed = 0;
        int Called = 0;
    } State{Api};
    State.Io = Api->io_new(
        Api, Server.Fd[0], PA_IO_EVENT_INPUT,
        [](pa_mainloop_api* A, pa_io_event* E, int, pa_io_event_flags_t, void* S) {
            auto* St = static_cast<TState*>(S);
            ++St->Called;
            A->io_free(E);
            A->time_free(St->Time);
        },
        &State);
    timeval Later;
    pa_timeval_add(pa_gettimeofday(&Later), 10 * PA_USEC_PER_SEC);
    State.Time = Api->time_new(
        Api, &Later, [](pa_mainloop_api*, pa_time_event*, const timeval*, void*) { FAIL(); },
        &State);
    State.Defer = Api->defer_new(
        Api,
        [](pa_mainloop_api* A, pa_defer_event* E, void* S) {
            ++static_cast<TState*>(S)->Called;
            A->defer_free(E);
        },
        &State);
    auto CountIo = [](pa_mainloop_api*, pa_io_event*, void* S) {
        ++static_cast<TState*>(S)->Destroyed;
    };
    Api->io_set_destroy(State.Io, CountIo);
    Api->defer_set_destroy(State.Defer, [](pa_mainloop_api*, pa_defer_event*, void* S) {
        ++static_cast<TState*>(S)->Destroyed;
    });
    Api->time_set_destroy(State.Time, [](pa_mainloop_api*, pa_time_event*, void* S) {
        ++static_cast<TState*>(S)->Destroyed;
    });
    Server.Put(1);
    g_main_context_iteration(nullptr, FALSE);
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(State.Called, 2);
    EXPECT_EQ(State.Destroyed, 3);
}

namespace {

// What the process's eventfds hold unread, GLib's wake-up descriptor among them.
long long EventfdCounts() {
    long long Sum = 0;
    for (int Fd = 0; Fd < 1024; ++Fd) {
        char Link[64], Target[64] = {};
        std::snprintf(Link, sizeof Link, "/proc/self/fd/%d", Fd);
        if (readlink(Link, Target, sizeof Target - 1) <= 0 ||
            std::strstr(Target, "eventfd") == nullptr)
            continue;
        std::snprintf(Link, sizeof Link, "/proc/self/fdinfo/%d", Fd);
        std::ifstream Info(Link);
        for (std::string Line; std::getline(Info, Line);)
            if (Line.rfind("eventfd-count:", 0) == 0)
                Sum += std::stoll(Line.substr(14), nullptr, 16);
    }
    return Sum;
}

} // namespace

// libpulse frees its socket's event and makes it again at nearly every message; an addition to
// GLib's poll list, or a removal, wakes the loop once more each time.
TEST(ServerLoop, AnEventMadeAgainOnItsDescriptorWakesNothing) {
    pa_mainloop_api* Api = ServerLoopApi();
    TPipe Server;
    struct TState {
        pa_mainloop_api* Api;
        pa_io_event* Io = nullptr;
        TReader Reader{};
        static void OnReadable(pa_mainloop_api* A, pa_io_event* E, int Fd, pa_io_event_flags_t F,
                               void* S) {
            auto* St = static_cast<TState*>(S);
            TReader::OnReadable(A, E, Fd, F, &St->Reader);
            A->io_free(E);
            St->Io = A->io_new(A, Fd, PA_IO_EVENT_INPUT, OnReadable, St);
        }
    } State{Api};
    State.Io = Api->io_new(Api, Server.Fd[0], PA_IO_EVENT_INPUT, TState::OnReadable, &State);
    for (int I = 0; I < 3; ++I)
        g_main_context_iteration(nullptr, FALSE);
    const long long Before = EventfdCounts();
    Server.Put(50);
    g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(State.Reader.Read, 50);
    EXPECT_EQ(EventfdCounts(), Before) << "the loop was woken for its own events";
    Server.Put(1);
    g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(State.Reader.Read, 51) << "the event made last still reads";
    Api->io_free(State.Io);
}
