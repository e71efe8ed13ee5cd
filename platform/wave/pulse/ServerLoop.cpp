#include "platform/wave/pulse/ServerLoop.h"

#include <glib.h>
#include <poll.h>
#include <pulse/mainloop-api.h>
#include <sys/time.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace wave::pulse {
namespace {

using Clock = std::chrono::steady_clock;
using Usec = std::chrono::microseconds;

// A descriptor on the source's poll list, for every event on it. libpulse frees its socket's
// event and makes it again at nearly every message (a socket both readable and writable waits
// for neither), and each addition to GLib's poll list and each removal writes the loop's
// wake-up descriptor: the descriptor keeps its place while an event on it lives or waits to
// be buried, so that the new event takes over the old one's.
struct TPollSlot {
    GPollFD Poll{};
    int Users = 0; // events on it, live or not yet buried
};

// libpulse's events, as the interface hands them out: pointers to these, cast.
struct TIo {
    pa_io_event_flags_t Events;
    pa_io_event_cb_t Callback;
    void* User;
    int Fd;
    TPollSlot* Slot;
    pa_io_event_destroy_cb_t Destroy = nullptr;
    gushort Revents = 0; // what the last poll found
    bool Dead = false;
};
struct TTime {
    Clock::time_point Due;
    bool Enabled;
    pa_time_event_cb_t Callback;
    void* User;
    pa_time_event_destroy_cb_t Destroy = nullptr;
    bool Dead = false;
};
struct TDefer {
    bool Enabled;
    pa_defer_event_cb_t Callback;
    void* User;
    pa_defer_event_destroy_cb_t Destroy = nullptr;
    bool Dead = false;
};

// Each turn handles what waits, but no more rounds than this, so that a server sending without
// pause cannot hold the loop; the rest is the next turn's.
constexpr int MaxRounds = 256;

struct TLoop {
    pa_mainloop_api Api{};
    GSource* Source = nullptr;
    std::vector<std::unique_ptr<TIo>> Ios;
    std::map<int, TPollSlot> Slots; // by descriptor
    std::vector<std::unique_ptr<TTime>> Times;
    std::vector<std::unique_ptr<TDefer>> Defers;
    int Dispatching = 0;
    bool HasDead = false;
    Clock::time_point SleepUntil{};
    int Awaited = 0;
};
TLoop* GLoop = nullptr;

bool Sleeping(Clock::time_point Now) {
    return GLoop->Awaited == 0 && GLoop->SleepUntil > Now;
}

// libpulse marks a time on the monotonic clock (steady_clock's) with this bit of tv_usec; any
// other time is on the wall clock.
constexpr suseconds_t RtClockBit = suseconds_t(1) << 30;

Clock::time_point DueAt(const timeval* Tv) {
    if ((Tv->tv_usec & RtClockBit) != 0)
        return Clock::time_point(std::chrono::seconds(Tv->tv_sec) +
                                 Usec(Tv->tv_usec & ~RtClockBit));
    timeval Wall;
    gettimeofday(&Wall, nullptr);
    const auto Ahead =
        std::chrono::seconds(Tv->tv_sec - Wall.tv_sec) + Usec(Tv->tv_usec - Wall.tv_usec);
    return Clock::now() + Ahead;
}

gushort PollEvents(pa_io_event_flags_t Events) {
    gushort Result = 0;
    if ((Events & PA_IO_EVENT_INPUT) != 0)
        Result |= G_IO_IN;
    if ((Events & PA_IO_EVENT_OUTPUT) != 0)
        Result |= G_IO_OUT;
    return Result;
}

pa_io_event_flags_t EventFlags(gushort Revents) {
    unsigned Result = 0;
    if ((Revents & G_IO_IN) != 0)
        Result |= PA_IO_EVENT_INPUT;
    if ((Revents & G_IO_OUT) != 0)
        Result |= PA_IO_EVENT_OUTPUT;
    if ((Revents & G_IO_HUP) != 0)
        Result |= PA_IO_EVENT_HANGUP;
    if ((Revents & (G_IO_ERR | G_IO_NVAL)) != 0)
        Result |= PA_IO_EVENT_ERROR;
    return static_cast<pa_io_event_flags_t>(Result);
}

// What an event may report: what it asked for, and always its errors and hang-ups.
pa_io_event_flags_t Reported(const TIo& Io) {
    return static_cast<pa_io_event_flags_t>(EventFlags(Io.Revents) &
                                            (Io.Events | PA_IO_EVENT_HANGUP | PA_IO_EVENT_ERROR));
}

template <class T>
std::vector<std::unique_ptr<T>> TakeDead(std::vector<std::unique_ptr<T>>& Events) {
    std::vector<std::unique_ptr<T>> Dead;
    for (auto& E : Events)
        if (E->Dead)
            Dead.push_back(std::move(E));
    std::erase(Events, nullptr);
    return Dead;
}

// Freed events go once nothing is iterating over them; their destroy callbacks run then, and may
// free or make further events.
void BuryDead() {
    if (GLoop->Dispatching > 0)
        return;
    ++GLoop->Dispatching;
    pa_mainloop_api* Api = &GLoop->Api;
    while (GLoop->HasDead) {
        GLoop->HasDead = false;
        for (auto& E : TakeDead(GLoop->Ios)) {
            if (--E->Slot->Users == 0) {
                g_source_remove_poll(GLoop->Source, &E->Slot->Poll);
                GLoop->Slots.erase(E->Fd);
            }
            if (E->Destroy != nullptr)
                E->Destroy(Api, reinterpret_cast<pa_io_event*>(E.get()), E->User);
        }
        for (auto& E : TakeDead(GLoop->Times))
            if (E->Destroy != nullptr)
                E->Destroy(Api, reinterpret_cast<pa_time_event*>(E.get()), E->User);
        for (auto& E : TakeDead(GLoop->Defers))
            if (E->Destroy != nullptr)
                E->Destroy(Api, reinterpret_cast<pa_defer_event*>(E.get()), E->User);
    }
    --GLoop->Dispatching;
}

void Kill(bool& Dead) {
    Dead = true;
    GLoop->HasDead = true;
    BuryDead();
}

// The interface's functions.

pa_io_event* IoNew(pa_mainloop_api*, int Fd, pa_io_event_flags_t Events, pa_io_event_cb_t Callback,
                   void* User) {
    TPollSlot& Slot = GLoop->Slots[Fd];
    if (Slot.Users++ == 0) {
        Slot.Poll = GPollFD{Fd, 0, 0}; // what it polls is set at the next prepare
        g_source_add_poll(GLoop->Source, &Slot.Poll);
    }
    GLoop->Ios.push_back(std::make_unique<TIo>(TIo{Events, Callback, User, Fd, &Slot}));
    return reinterpret_cast<pa_io_event*>(GLoop->Ios.back().get());
}
void IoEnable(pa_io_event* E, pa_io_event_flags_t Events) {
    reinterpret_cast<TIo*>(E)->Events = Events;
}
void IoFree(pa_io_event* E) {
    Kill(reinterpret_cast<TIo*>(E)->Dead);
}
void IoSetDestroy(pa_io_event* E, pa_io_event_destroy_cb_t Destroy) {
    reinterpret_cast<TIo*>(E)->Destroy = Destroy;
}

pa_time_event* TimeNew(pa_mainloop_api*, const timeval* Tv, pa_time_event_cb_t Callback,
                       void* User) {
    GLoop->Times.push_back(std::make_unique<TTime>(
        TTime{Tv != nullptr ? DueAt(Tv) : Clock::time_point{}, Tv != nullptr, Callback, User}));
    return reinterpret_cast<pa_time_event*>(GLoop->Times.back().get());
}
void TimeRestart(pa_time_event* E, const timeval* Tv) {
    auto* Time = reinterpret_cast<TTime*>(E);
    Time->Enabled = Tv != nullptr;
    if (Tv != nullptr)
        Time->Due = DueAt(Tv);
}
void TimeFree(pa_time_event* E) {
    Kill(reinterpret_cast<TTime*>(E)->Dead);
}
void TimeSetDestroy(pa_time_event* E, pa_time_event_destroy_cb_t Destroy) {
    reinterpret_cast<TTime*>(E)->Destroy = Destroy;
}

pa_defer_event* DeferNew(pa_mainloop_api*, pa_defer_event_cb_t Callback, void* User) {
    GLoop->Defers.push_back(std::make_unique<TDefer>(TDefer{true, Callback, User}));
    return reinterpret_cast<pa_defer_event*>(GLoop->Defers.back().get());
}
void DeferEnable(pa_defer_event* E, int Enable) {
    reinterpret_cast<TDefer*>(E)->Enabled = Enable != 0;
}
void DeferFree(pa_defer_event* E) {
    Kill(reinterpret_cast<TDefer*>(E)->Dead);
}
void DeferSetDestroy(pa_defer_event* E, pa_defer_event_destroy_cb_t Destroy) {
    reinterpret_cast<TDefer*>(E)->Destroy = Destroy;
}

void Quit(pa_mainloop_api*, int) {
    // The loop is the program's; only the program ends it.
}

// The source.

bool DeferDue() {
    return std::any_of(GLoop->Defers.begin(), GLoop->Defers.end(),
                       [](const auto& D) { return !D->Dead && D->Enabled; });
}

bool TimeDue(Clock::time_point Now) {
    return std::any_of(GLoop->Times.begin(), GLoop->Times.end(),
                       [Now](const auto& T) { return !T->Dead && T->Enabled && T->Due <= Now; });
}

// Asleep, the descriptors are polled for nothing, so that only their errors and hang-ups come.
void SetPollEvents(bool Asleep) {
    for (auto& [Fd, Slot] : GLoop->Slots)
        Slot.Poll.events = 0;
    for (const auto& Io : GLoop->Ios)
        if (!Io->Dead && !Asleep)
            Io->Slot->Poll.events |= PollEvents(Io->Events);
}

gboolean Prepare(GSource*, gint* Timeout) {
    const Clock::time_point Now = Clock::now();
    const bool Asleep = Sleeping(Now);
    SetPollEvents(Asleep);
    *Timeout = -1;
    if (DeferDue())
        return TRUE;
    Clock::time_point Next = Clock::time_point::max();
    for (const auto& T : GLoop->Times)
        if (!T->Dead && T->Enabled)
            Next = std::min(Next, T->Due);
    if (Asleep)
        Next = std::min(Next, GLoop->SleepUntil);
    if (Next <= Now)
        return TRUE;
    if (Next != Clock::time_point::max()) {
        // Rounded up: a wait that ends before its time is one more turn of the loop.
        const auto Ms = std::chrono::ceil<std::chrono::milliseconds>(Next - Now).count();
        *Timeout = static_cast<gint>(std::min<decltype(Ms)>(Ms, G_MAXINT));
    }
    return FALSE;
}

gboolean Check(GSource*) {
    for (const auto& Io : GLoop->Ios)
        Io->Revents = Io->Slot->Poll.revents;
    const Clock::time_point Now = Clock::now();
    if (DeferDue() || TimeDue(Now))
        return TRUE;
    if (GLoop->SleepUntil != Clock::time_point{} && GLoop->SleepUntil <= Now)
        return TRUE; // the sleep is over: what waits in the server's socket is read now
    return std::any_of(GLoop->Ios.begin(), GLoop->Ios.end(),
                       [](const auto& Io) { return !Io->Dead && Reported(*Io) != 0; });
}

// A poll of the server's descriptors that does not wait, for the next round of a turn. libpulse
// has two or three; any past the sixteenth wait for the loop's own poll.
constexpr nfds_t MostPolled = 16;

void PollAgain(bool Asleep) {
    struct pollfd Fds[MostPolled];
    TIo* Of[MostPolled];
    nfds_t N = 0;
    for (const auto& Io : GLoop->Ios) {
        Io->Revents = 0;
        if (!Io->Dead && N < MostPolled) {
            Fds[N] = {Io->Fd, static_cast<short>(Asleep ? 0 : PollEvents(Io->Events)), 0};
            Of[N++] = Io.get();
        }
    }
    if (N == 0 || poll(Fds, N, 0) <= 0)
        return;
    for (nfds_t I = 0; I < N; ++I)
        Of[I]->Revents = static_cast<gushort>(Fds[I].revents);
}

// Runs every event that is due, again and again, until none is.
gboolean Dispatch(GSource*, GSourceFunc, gpointer) {
    pa_mainloop_api* Api = &GLoop->Api;
    ++GLoop->Dispatching;
    for (int Round = 0; Round < MaxRounds; ++Round) {
        const Clock::time_point Now = Clock::now();
        if (GLoop->SleepUntil != Clock::time_point{} && GLoop->SleepUntil <= Now)
            GLoop->SleepUntil = {};
        PollAgain(Sleeping(Now));
        bool Ran = false;
        // By index: a callback may add events.
        for (std::size_t I = 0; I < GLoop->Defers.size(); ++I) {
            TDefer& D = *GLoop->Defers[I];
            if (!D.Dead && D.Enabled) {
                D.Callback(Api, reinterpret_cast<pa_defer_event*>(&D), D.User);
                Ran = true;
            }
        }
        for (std::size_t I = 0; I < GLoop->Times.size(); ++I) {
            TTime& T = *GLoop->Times[I];
            if (!T.Dead && T.Enabled && T.Due <= Now) {
                T.Enabled = false;
                const auto Since = T.Due.time_since_epoch();
                const auto Seconds = std::chrono::floor<std::chrono::seconds>(Since);
                const timeval Tv{static_cast<time_t>(Seconds.count()),
                                 static_cast<suseconds_t>(
                                     std::chrono::duration_cast<Usec>(Since - Seconds).count()) |
                                     RtClockBit};
                T.Callback(Api, reinterpret_cast<pa_time_event*>(&T), &Tv, T.User);
                Ran = true;
            }
        }
        for (std::size_t I = 0; I < GLoop->Ios.size(); ++I) {
            TIo& Io = *GLoop->Ios[I];
            const pa_io_event_flags_t Flags = Io.Dead ? PA_IO_EVENT_NULL : Reported(Io);
            Io.Revents = 0;
            if (Flags != 0) {
                Io.Callback(Api, reinterpret_cast<pa_io_event*>(&Io), Io.Fd, Flags, Io.User);
                Ran = true;
            }
        }
        if (!Ran)
            break;
    }
    --GLoop->Dispatching;
    BuryDead();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs SourceFuncs{Prepare, Check, Dispatch, nullptr, nullptr, nullptr};

} // namespace

pa_mainloop_api* ServerLoopApi() {
    if (GLoop != nullptr)
        return &GLoop->Api;
    GSource* Source = g_source_new(&SourceFuncs, sizeof(GSource));
    // GLib takes the descriptors of a source that may not recurse off the poll list for each
    // dispatch and puts them back after, and each of the two writes the loop's wake-up
    // descriptor: a further turn of the loop after every turn for the server. None of the
    // callbacks runs a loop of its own, so the source is never entered twice.
    g_source_set_can_recurse(Source, TRUE);
    g_source_set_name(Source, "sound server");
    g_source_attach(Source, nullptr);
    // Lives as long as the process: libpulse's objects may hold its events to the end.
    GLoop = new TLoop;
    GLoop->Source = Source;
    GLoop->Api = {nullptr,         IoNew,    IoEnable,       IoFree,   IoSetDestroy, TimeNew,
                  TimeRestart,     TimeFree, TimeSetDestroy, DeferNew, DeferEnable,  DeferFree,
                  DeferSetDestroy, Quit};
    return &GLoop->Api;
}

void SleepThroughServerUntil(Clock::time_point When) {
    if (GLoop != nullptr)
        GLoop->SleepUntil = When;
}

void AwaitServer() {
    if (GLoop != nullptr)
        ++GLoop->Awaited;
}

void ServerAnswered() {
    if (GLoop != nullptr && GLoop->Awaited > 0)
        --GLoop->Awaited;
}

} // namespace wave::pulse
