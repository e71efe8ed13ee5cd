#include "platform/wave/pulse/ServerSleep.h"

#include <glib.h>
#include <pulse/glib-mainloop.h>
#include <pulse/mainloop-api.h>

#include <algorithm>
#include <vector>

namespace wave::pulse {
namespace {

using Clock = std::chrono::steady_clock;

// GLib's own, which the loop's interface calls on. The interface itself is changed in place:
// libpulse checks that its callbacks come with the interface it was given.
pa_io_event* (*GIoNew)(pa_mainloop_api*, int, pa_io_event_flags_t, pa_io_event_cb_t,
                       void*) = nullptr;
void (*GIoFree)(pa_io_event*) = nullptr;
std::vector<std::pair<pa_io_event*, int>> GServerFds;
GPollFunc GPoll = nullptr;
Clock::time_point GSleepUntil{};
int GAwaited = 0;
bool GDraining = false;

pa_io_event* IoNew(pa_mainloop_api* Api, int Fd, pa_io_event_flags_t Events,
                   pa_io_event_cb_t Callback, void* User) {
    pa_io_event* Event = GIoNew(Api, Fd, Events, Callback, User);
    if (Event != nullptr)
        GServerFds.emplace_back(Event, Fd);
    return Event;
}

void IoFree(pa_io_event* Event) {
    std::erase_if(GServerFds, [Event](const auto& E) { return E.first == Event; });
    GIoFree(Event);
}

bool ServerFd(int Fd) {
    return std::any_of(GServerFds.begin(), GServerFds.end(),
                       [Fd](const auto& E) { return E.second == Fd; });
}

bool ServerReady(const GPollFD* Fds, guint Count) {
    for (guint I = 0; I < Count; ++I)
        if (Fds[I].revents != 0 && ServerFd(Fds[I].fd))
            return true;
    return false;
}

// The server's descriptors keep only their errors and hang-ups, which poll reports anyway.
gint MaskedPoll(GPollFD* Fds, guint Count, gint Timeout, Clock::time_point Now) {
    constexpr int Masked = 64;
    std::pair<guint, gushort> Saved[Masked];
    int NSaved = 0;
    for (guint I = 0; I < Count && NSaved < Masked; ++I)
        if (Fds[I].events != 0 && ServerFd(Fds[I].fd)) {
            Saved[NSaved++] = {I, Fds[I].events};
            Fds[I].events = 0;
        }
    const auto Left = std::chrono::ceil<std::chrono::milliseconds>(GSleepUntil - Now).count();
    const gint Wait =
        Timeout < 0 ? static_cast<gint>(Left) : std::min<gint>(Timeout, static_cast<gint>(Left));
    const gint Result = GPoll(Fds, Count, Wait);
    for (int K = 0; K < NSaved; ++K)
        Fds[Saved[K].first].events = Saved[K].second;
    return Result;
}

// libpulse reads the server's socket one message a wake-up, so a sleep ends in a drain: the loop
// stays awake to the server until nothing of it is left to read, then sleeps until the time the
// capture asked for last.
gint Poll(GPollFD* Fds, guint Count, gint Timeout) {
    // libpulse's GLib source rounds the time to its next event down to whole milliseconds, so a
    // wait ends before the event and the loop spins through the rest with empty polls, each a
    // turn of the loop: one more millisecond ends every wait past its event.
    if (Timeout > 0)
        ++Timeout;
    const auto Now = Clock::now();
    if (GAwaited > 0 || GServerFds.empty())
        return GPoll(Fds, Count, Timeout);
    if (GSleepUntil <= Now) {
        const gint Result = GPoll(Fds, Count, Timeout);
        GDraining = GSleepUntil != Clock::time_point{} && ServerReady(Fds, Count);
        return Result;
    }
    if (GDraining) {
        const gint Result = GPoll(Fds, Count, 0);
        if (Result != 0) {
            GDraining = ServerReady(Fds, Count);
            return Result;
        }
        GDraining = false;
    }
    return MaskedPoll(Fds, Count, Timeout, Now);
}

} // namespace

pa_mainloop_api* SleepyApi() {
    static pa_glib_mainloop* Loop = pa_glib_mainloop_new(nullptr);
    if (Loop == nullptr)
        return nullptr;
    pa_mainloop_api* Api = pa_glib_mainloop_get_api(Loop);
    if (GPoll == nullptr) {
        GIoNew = Api->io_new;
        GIoFree = Api->io_free;
        Api->io_new = IoNew;
        Api->io_free = IoFree;
        GMainContext* Context = g_main_context_default();
        GPoll = g_main_context_get_poll_func(Context);
        g_main_context_set_poll_func(Context, Poll);
    }
    return Api;
}

void LetServerSourceRecurse() {
    // GLib takes the descriptors of a source that may not recurse off the poll list for each
    // dispatch and puts them back after, and each of the two writes the loop's wake-up
    // descriptor: a further turn of the loop after every message from the server. Called from
    // one of libpulse's own callbacks, the source being dispatched is libpulse's. None of our
    // callbacks runs a loop of its own, so the source is never entered twice.
    if (GSource* Source = g_main_current_source())
        g_source_set_can_recurse(Source, TRUE);
}

void SleepThroughServerUntil(Clock::time_point When) {
    GSleepUntil = When;
}

void AwaitServer() {
    ++GAwaited;
}

void ServerAnswered() {
    if (GAwaited > 0)
        --GAwaited;
}

} // namespace wave::pulse
