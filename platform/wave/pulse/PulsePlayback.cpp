#include "platform/wave/pulse/PulsePlayback.h"

#include "platform/wave/pulse/ServerLoop.h"

#include <pulse/context.h>
#include <pulse/mainloop-api.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>

namespace wave::pulse {
namespace {

constexpr pa_sample_spec SampleFormat{PA_SAMPLE_S16LE, 8000, 1};
constexpr std::uint32_t BytesPerSecond = 16000;
// The hold-back's 600 ms and a datagram more fit well inside the target length. A minimum
// request of 900 ms makes the server ask its sink for about 200 ms (tlength − 2 minreq); with
// less the sink ran at 480 ms and drained the streams. One GSM block starts the stream, so a
// buffer of any size plays, and an underflow costs no more delay than its own gap.
constexpr pa_buffer_attr Attributes{/*maxlength*/ static_cast<std::uint32_t>(-1),
                                    /*tlength*/ 2 * BytesPerSecond,
                                    /*prebuf*/ 640, /*minreq*/ BytesPerSecond * 9 / 10,
                                    /*fragsize*/ static_cast<std::uint32_t>(-1)};
// The played position is asked for no sooner than this after the last answer.
constexpr pa_usec_t MinWatchUsec = 5000;

std::uint64_t GUnderflows = 0;

} // namespace

TPulsePlayback::TPulsePlayback(std::shared_ptr<TPulseConnection> Connection, TPlaybackSink& Sink)
    : FConnection(std::move(Connection)), FSink(Sink) {
    FConnection->Join(this);
}

TPulsePlayback::~TPulsePlayback() {
    Close();
    FConnection->Leave(this);
}

std::uint64_t TPulsePlayback::Underflows() {
    return GUnderflows;
}

win::MMRESULT TPulsePlayback::Write(void* Tag, std::vector<std::int16_t> Pcm) {
    if (FFailed)
        return win::MMSYSERR_NODRIVER;
    FQueue.push_back({Tag, std::move(Pcm)});
    if (FStream == nullptr && FConnection->Ready())
        Open();
    WritePending();
    return win::MMSYSERR_NOERROR;
}

void TPulsePlayback::SetName(std::string Utf8Name) {
    FName = std::move(Utf8Name);
    SendName();
}

void TPulsePlayback::SendName() {
    // A stream takes new properties only once it is ready; one made before knows its name.
    if (FStream == nullptr || !FStreamReady || FName == FSentName)
        return;
    pa_proplist* Properties = pa_proplist_new();
    pa_proplist_sets(Properties, PA_PROP_MEDIA_NAME, FName.c_str());
    if (pa_operation* Op =
            pa_stream_proplist_update(FStream, PA_UPDATE_REPLACE, Properties, nullptr, nullptr))
        pa_operation_unref(Op);
    pa_proplist_free(Properties);
    FSentName = FName;
}

void TPulsePlayback::Open() {
    pa_proplist* Properties = NewStreamProperties();
    FSentName = FName;
    // The stream's name is its media.name, the program's until it is told another.
    FStream =
        pa_stream_new_with_proplist(FConnection->Context(), FName.empty() ? nullptr : FName.c_str(),
                                    &SampleFormat, nullptr, Properties);
    pa_proplist_free(Properties);
    if (FStream == nullptr) {
        Fail();
        return;
    }
    FWritten = 0;
    pa_stream_set_state_callback(
        FStream,
        [](pa_stream* S, void* Self) {
            auto* P = static_cast<TPulsePlayback*>(Self);
            const pa_stream_state_t State = pa_stream_get_state(S);
            if (State == PA_STREAM_READY) {
                P->FStreamReady = true;
                P->Answered();
                P->SendName();
                P->WritePending();
            } else if (!PA_STREAM_IS_GOOD(State)) {
                P->Fail();
            }
        },
        this);
    pa_stream_set_underflow_callback(
        FStream, [](pa_stream*, void*) { ++GUnderflows; }, nullptr);
    // No write callback and no automatic timing updates: the position is asked for only when a
    // buffer is due back.
    // Made at the handle's first write, so it starts at once with audio to play; a handle that
    // never plays costs the server no input to mix.
    FAwaitingReady = true;
    AwaitServer();
    const auto Flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(FStream, nullptr, &Attributes, Flags, nullptr, nullptr) < 0)
        Fail();
}

void TPulsePlayback::Answered() {
    if (FAwaitingReady)
        ServerAnswered();
    FAwaitingReady = false;
}

void TPulsePlayback::Close() {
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
        pa_stream_set_underflow_callback(FStream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(FStream)))
            pa_stream_disconnect(FStream);
        pa_stream_unref(FStream);
        FStream = nullptr;
    }
    FStreamReady = false;
    FWritten = 0;
}

void TPulsePlayback::WritePending() {
    if (FStream == nullptr || !FStreamReady)
        return;
    bool Short = false;
    for (auto& Q : FQueue) {
        if (Q.Written)
            continue;
        const std::size_t Bytes = Q.Pcm.size() * 2;
        if (Bytes > 0 &&
            pa_stream_write(FStream, Q.Pcm.data(), Bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            Fail();
            return;
        }
        Short = Short || Bytes < Attributes.prebuf;
        FWritten += Bytes;
        Q.End = FWritten;
        Q.Written = true;
        std::vector<std::int16_t>().swap(Q.Pcm);
    }
    if (Short) {
        // Less than the stream needs to start: it starts anyway.
        if (pa_operation* Op = pa_stream_trigger(FStream, nullptr, nullptr))
            pa_operation_unref(Op);
    }
    Watch();
}

void TPulsePlayback::Watch() {
    if (FTimer != nullptr || FTiming != nullptr || FStream == nullptr || !FStreamReady)
        return;
    if (std::none_of(FQueue.begin(), FQueue.end(), [](const TQueued& Q) { return Q.Written; }))
        return;
    // When the oldest buffer should be through, by the last position heard; at once when none
    // has been heard yet.
    pa_usec_t Wait = MinWatchUsec;
    pa_usec_t Now = 0;
    if (pa_stream_get_time(FStream, &Now) >= 0) {
        const std::uint64_t Played = pa_usec_to_bytes(Now, &SampleFormat);
        const std::uint64_t End = FQueue.front().End;
        if (End > Played)
            Wait = std::max<pa_usec_t>(Wait, pa_bytes_to_usec(End - Played, &SampleFormat));
    }
    FTimer = pa_context_rttime_new(
        FConnection->Context(), pa_rtclock_now() + Wait,
        [](pa_mainloop_api* Api, pa_time_event* Event, const timeval*, void* Self) {
            auto* P = static_cast<TPulsePlayback*>(Self);
            Api->time_free(Event);
            P->FTimer = nullptr;
            P->AskTiming();
        },
        this);
}

void TPulsePlayback::AskTiming() {
    if (FStream == nullptr)
        return;
    FTiming = pa_stream_update_timing_info(
        FStream,
        [](pa_stream* S, int Success, void* Self) {
            auto* P = static_cast<TPulsePlayback*>(Self);
            pa_operation_unref(P->FTiming);
            P->FTiming = nullptr;
            ServerAnswered();
            pa_usec_t Now = 0;
            if (Success && pa_stream_get_time(S, &Now) >= 0) {
                std::uint64_t Played = pa_usec_to_bytes(Now, &SampleFormat);
                // A stream that has run dry has played all it read, however the sink's latency
                // rounds.
                const pa_timing_info* Timing = pa_stream_get_timing_info(S);
                if (Timing != nullptr && !Timing->playing && !Timing->read_index_corrupt &&
                    Timing->read_index > 0)
                    Played = std::max(Played, static_cast<std::uint64_t>(Timing->read_index));
                P->ReturnPlayed(Played);
            }
            P->Watch();
        },
        this);
    if (FTiming == nullptr)
        Fail();
    else
        AwaitServer();
}

void TPulsePlayback::ReturnPlayed(std::uint64_t Played) {
    while (!FQueue.empty() && FQueue.front().Written && FQueue.front().End <= Played) {
        void* Tag = FQueue.front().Tag;
        FQueue.pop_front();
        Done(Tag);
    }
}

void TPulsePlayback::Done(void* Tag) {
    FSink.Played(Tag);
}

void TPulsePlayback::Reset() {
    // What the server holds of this stream goes with it, unheard.
    Close();
    auto Queue = std::move(FQueue);
    FQueue.clear();
    for (auto& Q : Queue)
        Done(Q.Tag);
}

void TPulsePlayback::Fail() {
    // The server or the stream is gone: every buffer comes back, and the handle refuses further
    // writes until it is closed and a new one opened.
    FFailed = true;
    Reset();
}

void TPulsePlayback::ConnectionReady() {
    // A handle that has written nothing yet has no stream: the server mixes a limited number of
    // streams, silent ones too.
    if (!FFailed && FStream == nullptr && !FQueue.empty())
        Open();
    WritePending();
}

void TPulsePlayback::ConnectionLost() {
    Fail();
}

} // namespace wave::pulse
