#include "platform/wave/pulse/MixedPlayback.h"

#include "platform/wave/pulse/ServerLoop.h"

#include <pulse/context.h>
#include <pulse/mainloop-api.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>

namespace wave::pulse {
namespace {

constexpr pa_sample_spec SampleFormat{PA_SAMPLE_S16LE, 8000, 1};
constexpr std::uint32_t BytesPerSecond = 16000;
constexpr std::uint64_t FramesPerMs = 8;
// As an own stream's, but never waiting for audio: the stream plays on through silence, so that
// its position is a clock that a handle starting afresh is placed by.
constexpr pa_buffer_attr Attributes{/*maxlength*/ static_cast<std::uint32_t>(-1),
                                    /*tlength*/ 2 * BytesPerSecond,
                                    /*prebuf*/ 0, /*minreq*/ BytesPerSecond * 9 / 10,
                                    /*fragsize*/ static_cast<std::uint32_t>(-1)};
// A handle that starts afresh is placed this far past what is heard: the server rewinds its sink
// to play it, as it does for an own stream that ends an underrun, and cannot rewrite the last
// few milliseconds before the device.
constexpr std::uint64_t StartMarginFrames = 5 * FramesPerMs;
constexpr pa_usec_t MinWatchUsec = 5000;
constexpr const char* StreamName = "Гомонец — другие собеседники";

std::weak_ptr<TMixedPlayback> GMixed;

std::uint64_t ToFrames(pa_usec_t Usec) {
    return Usec * SampleFormat.rate / PA_USEC_PER_SEC;
}

} // namespace

std::shared_ptr<TMixedPlayback>
TMixedPlayback::Acquire(std::shared_ptr<TPulseConnection> Connection) {
    if (auto Existing = GMixed.lock();
        Existing != nullptr && !Existing->FFailed && Existing->FConnection == Connection)
        return Existing;
    std::shared_ptr<TMixedPlayback> Mixed(new TMixedPlayback(std::move(Connection)));
    Mixed->FConnection->Join(Mixed.get());
    GMixed = Mixed;
    return Mixed;
}

TMixedPlayback::TMixedPlayback(std::shared_ptr<TPulseConnection> Connection)
    : FConnection(std::move(Connection)) {}

TMixedPlayback::~TMixedPlayback() {
    Close();
    FConnection->Leave(this);
}

TMixedPlayback::TMemberId TMixedPlayback::Join(TPlaybackSink& Sink) {
    FMembers.push_back(TMember{FNextId, &Sink, {}, 0});
    return FNextId++;
}

void TMixedPlayback::Leave(TMemberId Member) {
    std::erase_if(FMembers, [Member](const TMember& M) { return M.Id == Member; });
}

TMixedPlayback::TMember* TMixedPlayback::Find(TMemberId Member) {
    for (auto& M : FMembers)
        if (M.Id == Member)
            return &M;
    return nullptr;
}

const TMixedPlayback::TMember* TMixedPlayback::Find(TMemberId Member) const {
    for (const auto& M : FMembers)
        if (M.Id == Member)
            return &M;
    return nullptr;
}

bool TMixedPlayback::HasOutstanding(TMemberId Member) const {
    const TMember* M = Find(Member);
    return M != nullptr && !M->Queue.empty();
}

win::MMRESULT TMixedPlayback::Write(TMemberId Member, void* Tag,
                                    std::vector<std::int16_t> Samples) {
    TMember* M = Find(Member);
    if (M == nullptr || FFailed)
        return win::MMSYSERR_NODRIVER;
    M->Queue.push_back(TBuffer{Tag, std::move(Samples)});
    if (FStream == nullptr && FConnection->Ready())
        Open();
    Place(*M);
    return win::MMSYSERR_NOERROR;
}

void TMixedPlayback::Open() {
    pa_proplist* Properties = NewStreamProperties();
    FStream = pa_stream_new_with_proplist(FConnection->Context(), StreamName, &SampleFormat,
                                          nullptr, Properties);
    pa_proplist_free(Properties);
    if (FStream == nullptr) {
        Fail();
        return;
    }
    FEnd = 0;
    FMix = TMixTimeline();
    pa_stream_set_state_callback(
        FStream,
        [](pa_stream* S, void* Self) {
            auto* P = static_cast<TMixedPlayback*>(Self);
            const pa_stream_state_t State = pa_stream_get_state(S);
            if (State == PA_STREAM_READY) {
                P->FStreamReady = true;
                P->Answered();
                for (auto& M : P->FMembers)
                    P->Place(M);
            } else if (!PA_STREAM_IS_GOOD(State)) {
                P->Fail();
            }
        },
        this);
    FAwaitingReady = true;
    AwaitServer();
    // Interpolated timing: a handle that starts afresh is placed by where the stream is now,
    // between the answers that return played buffers.
    const auto Flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING);
    if (pa_stream_connect_playback(FStream, nullptr, &Attributes, Flags, nullptr, nullptr) < 0)
        Fail();
}

void TMixedPlayback::Answered() {
    if (FAwaitingReady)
        ServerAnswered();
    FAwaitingReady = false;
}

void TMixedPlayback::Close() {
    Answered();
    if (FTimer != nullptr) {
        FConnection->Api()->time_free(FTimer);
        FTimer = nullptr;
    }
    if (FTiming != nullptr) {
        pa_operation_cancel(FTiming);
        pa_operation_unref(FTiming);
        FTiming = nullptr;
        ServerAnswered();
    }
    if (FStream != nullptr) {
        pa_stream_set_state_callback(FStream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(FStream)))
            pa_stream_disconnect(FStream);
        pa_stream_unref(FStream);
        FStream = nullptr;
    }
    FStreamReady = false;
}

bool TMixedPlayback::Heard(std::uint64_t& Frame) const {
    pa_usec_t Now = 0;
    if (FStream == nullptr || pa_stream_get_time(FStream, &Now) < 0)
        return false;
    Frame = ToFrames(Now);
    return true;
}

void TMixedPlayback::Place(TMember& M) {
    if (!FStreamReady)
        return;
    // A handle whose audio has all been heard starts afresh, as soon as the server can play it;
    // before the first timing answer, the stream has just begun, or stands where last heard.
    std::uint64_t Soonest = FMix.Base();
    if (std::uint64_t Now = 0; Heard(Now))
        Soonest = Now + StartMarginFrames;
    std::uint64_t From = UINT64_MAX, To = 0;
    for (auto& B : M.Queue) {
        if (B.Placed)
            continue;
        B.Start = std::max(M.Next, Soonest);
        B.Placed = true;
        M.Next = B.End();
        FMix.Add(B.Start, B.Samples.data(), B.Samples.size());
        From = std::min(From, B.Start);
        To = std::max(To, B.End());
    }
    if (From < To)
        Send(From, To);
    Watch();
}

void TMixedPlayback::Send(std::uint64_t From, std::uint64_t To) {
    // What is heard cannot change; a stream that has run past what it was given leaves a gap that
    // the server plays as silence.
    std::uint64_t Now = 0;
    if (Heard(Now))
        From = std::max(From, Now);
    From = std::max(std::min(From, FEnd), FMix.Base());
    if (From >= To)
        return;
    const std::vector<std::int16_t> Pcm = FMix.Render(From, To);
    if (pa_stream_write(FStream, Pcm.data(), Pcm.size() * 2, nullptr,
                        static_cast<std::int64_t>(From * 2), PA_SEEK_ABSOLUTE) < 0) {
        Fail();
        return;
    }
    FEnd = std::max(FEnd, To);
}

void TMixedPlayback::Watch() {
    if (FTimer != nullptr || FTiming != nullptr || FStream == nullptr || !FStreamReady)
        return;
    std::uint64_t Due = UINT64_MAX;
    for (const auto& M : FMembers)
        if (!M.Queue.empty() && M.Queue.front().Placed)
            Due = std::min(Due, M.Queue.front().End());
    if (Due == UINT64_MAX)
        return;
    pa_usec_t Wait = MinWatchUsec;
    if (std::uint64_t Now = 0; Heard(Now) && Due > Now)
        Wait = std::max<pa_usec_t>(Wait, (Due - Now) * PA_USEC_PER_SEC / SampleFormat.rate);
    FTimer = pa_context_rttime_new(
        FConnection->Context(), pa_rtclock_now() + Wait,
        [](pa_mainloop_api* Api, pa_time_event* Event, const timeval*, void* Self) {
            auto* P = static_cast<TMixedPlayback*>(Self);
            Api->time_free(Event);
            P->FTimer = nullptr;
            P->AskTiming();
        },
        this);
}

void TMixedPlayback::AskTiming() {
    if (FStream == nullptr)
        return;
    FTiming = pa_stream_update_timing_info(
        FStream,
        [](pa_stream*, int Success, void* Self) {
            auto* P = static_cast<TMixedPlayback*>(Self);
            pa_operation_unref(P->FTiming);
            P->FTiming = nullptr;
            ServerAnswered();
            if (std::uint64_t Played = 0; Success && P->Heard(Played))
                P->ReturnPlayed(Played);
            P->Watch();
        },
        this);
    if (FTiming == nullptr)
        Fail();
    else
        AwaitServer();
}

void TMixedPlayback::ReturnPlayed(std::uint64_t Played) {
    for (auto& M : FMembers)
        while (!M.Queue.empty() && M.Queue.front().Placed && M.Queue.front().End() <= Played) {
            void* Tag = M.Queue.front().Tag;
            M.Queue.pop_front();
            Done(M, Tag);
        }
    FMix.Forget(Played);
}

void TMixedPlayback::Done(const TMember& M, void* Tag) {
    M.Sink->Played(Tag);
}

void TMixedPlayback::Reset(TMemberId Member) {
    TMember* M = Find(Member);
    if (M == nullptr)
        return;
    auto Queue = std::move(M->Queue);
    M->Queue.clear();
    M->Next = 0;
    std::uint64_t From = UINT64_MAX, To = 0;
    for (auto& B : Queue) {
        if (B.Placed) {
            FMix.Remove(B.Start, B.Samples.data(), B.Samples.size());
            From = std::min(From, B.Start);
            To = std::max(To, B.End());
        }
        Done(*M, B.Tag);
    }
    if (FStreamReady && From < To)
        Send(From, To);
}

void TMixedPlayback::Fail() {
    // The server or the stream is gone: every handle's buffers come back, and the handles refuse
    // further writes until they are closed; the next to open finds a new mixed stream.
    FFailed = true;
    Close();
    for (auto& M : FMembers) {
        auto Queue = std::move(M.Queue);
        M.Queue.clear();
        for (auto& B : Queue)
            Done(M, B.Tag);
    }
}

void TMixedPlayback::ConnectionReady() {
    if (!FFailed && FStream == nullptr &&
        std::any_of(FMembers.begin(), FMembers.end(),
                    [](const TMember& M) { return !M.Queue.empty(); }))
        Open();
}

void TMixedPlayback::ConnectionLost() {
    Fail();
}

} // namespace wave::pulse
