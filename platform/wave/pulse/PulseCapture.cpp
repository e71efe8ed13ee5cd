#include "platform/wave/pulse/PulseCapture.h"

#include "platform/wave/pulse/ServerLoop.h"

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>

namespace wave::pulse {
namespace {

// PulseAudio hands a record stream every post of its source whatever the fragment, and a
// fragment as long as a capture buffer there cost 78 ms of delay; PipeWire hands over whole
// fragments, and with short ones its capture fell behind. So: 20 ms on PulseAudio, one capture
// buffer (120 ms) on PipeWire.
constexpr unsigned PulseFragmentMs = 20;
constexpr unsigned PipeWireFragmentMs = 120;
// Between capture buffers the loop sleeps through the server until the next is due by the
// stream's pace, and a little more, so that the post that completes it is in; if it is not, the
// loop stays awake to the server until it is, rather than sleeping again. Timed from the wake
// instead, each sleep would end a little later behind the audio than the one before wherever the
// wake finds its audio waiting (PipeWire's whole fragments always are). Never longer than
// LongestSleep.
constexpr auto SleepSlack = std::chrono::milliseconds(1);
constexpr auto LongestSleep = std::chrono::milliseconds(200);

} // namespace

TPulseCapture::TPulseCapture(std::shared_ptr<TPulseConnection> Connection,
                             const TStreamFormat& Format, TCaptureSink& Sink)
    : FConnection(std::move(Connection)), FFormat(Format), FSink(Sink), FPace(Format.Rate) {
    FConnection->Join(this);
}

TPulseCapture::~TPulseCapture() {
    Close();
    FConnection->Leave(this);
}

win::MMRESULT TPulseCapture::Start() {
    if (FFailed)
        return win::MMSYSERR_NODRIVER;
    if (FRunning)
        return win::MMSYSERR_NOERROR;
    FRunning = true;
    if (FConnection->Ready())
        Open();
    return win::MMSYSERR_NOERROR;
}

void TPulseCapture::Reset() {
    FRunning = false;
    Close();
}

void TPulseCapture::ConnectionReady() {
    if (FRunning && FStream == nullptr && !FFailed)
        Open();
}

void TPulseCapture::ConnectionLost() {
    Fail();
}

void TPulseCapture::Open() {
    const pa_sample_spec SampleFormat{FFormat.BitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE,
                                      FFormat.Rate, static_cast<std::uint8_t>(FFormat.Channels)};
    pa_proplist* Properties = NewStreamProperties();
    FStream = pa_stream_new_with_proplist(FConnection->Context(), "Гомонец", &SampleFormat, nullptr,
                                          Properties);
    pa_proplist_free(Properties);
    if (FStream == nullptr) {
        Fail();
        return;
    }
    FSink.Lost();
    FPace.Restart();
    FAwaitingReady = true;
    AwaitServer();
    pa_stream_set_state_callback(
        FStream,
        [](pa_stream* S, void* Self) {
            auto* C = static_cast<TPulseCapture*>(Self);
            const pa_stream_state_t State = pa_stream_get_state(S);
            if (State == PA_STREAM_READY)
                C->Answered();
            else if (!PA_STREAM_IS_GOOD(State))
                C->Fail();
        },
        this);
    pa_stream_set_read_callback(
        FStream,
        [](pa_stream*, std::size_t, void* Self) { static_cast<TPulseCapture*>(Self)->Read(); },
        this);
    const unsigned Ms = FConnection->PipeWire() ? PipeWireFragmentMs : PulseFragmentMs;
    pa_buffer_attr Attributes{};
    Attributes.maxlength = static_cast<std::uint32_t>(-1);
    Attributes.tlength = Attributes.prebuf = Attributes.minreq = static_cast<std::uint32_t>(-1);
    Attributes.fragsize =
        static_cast<std::uint32_t>(pa_usec_to_bytes(Ms * PA_USEC_PER_MSEC, &SampleFormat));
    if (pa_stream_connect_record(FStream, nullptr, &Attributes, PA_STREAM_ADJUST_LATENCY) < 0)
        Fail();
}

void TPulseCapture::Answered() {
    if (FAwaitingReady)
        ServerAnswered();
    FAwaitingReady = false;
}

void TPulseCapture::Close() {
    Answered();
    SleepThroughServerUntil({});
    FSleepEnd = {};
    FFilled = FAwake = false;
    if (FStream == nullptr)
        return;
    pa_stream_set_state_callback(FStream, nullptr, nullptr);
    pa_stream_set_read_callback(FStream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(FStream)))
        pa_stream_disconnect(FStream);
    pa_stream_unref(FStream);
    FStream = nullptr;
}

void TPulseCapture::Read() {
    const std::size_t Frame = FFormat.Channels * FFormat.BitsPerSample / 8u;
    std::uint64_t Frames = 0;
    // Bounded: the server's buffer holds at most its maximum length.
    for (int Round = 0; Round < 64 && FStream != nullptr; ++Round) {
        const void* Data = nullptr;
        std::size_t Bytes = 0;
        if (pa_stream_peek(FStream, &Data, &Bytes) < 0) {
            Fail();
            return;
        }
        if (Bytes == 0)
            break;
        Frames += Bytes / Frame;
        if (Data == nullptr)
            FSink.Lost(); // a hole: audio lost
        else
            Deliver(Data, Bytes / Frame);
        if (FStream != nullptr)
            pa_stream_drop(FStream);
    }
    if (Frames > 0)
        FPace.Read(Frames, std::chrono::steady_clock::now());
    if (FStream != nullptr)
        SleepUntilDue();
}

void TPulseCapture::SleepUntilDue() {
    const auto Now = std::chrono::steady_clock::now();
    if (FFilled)
        FAwake = false;
    else if (FSleepEnd != std::chrono::steady_clock::time_point{} && Now >= FSleepEnd)
        FAwake = true; // the buffer is due, and what fills it will come any moment
    FFilled = false;
    if (FAwake) {
        FSleepEnd = {};
        SleepThroughServerUntil({});
        return;
    }
    const std::size_t Frames = FSink.FramesToGo();
    const auto Due = FPace.Due(Frames).value_or(
        Now + std::chrono::microseconds(Frames * 1000000 / FFormat.Rate));
    FSleepEnd = std::min(Due + SleepSlack, Now + LongestSleep);
    SleepThroughServerUntil(FSleepEnd);
}

void TPulseCapture::Deliver(const void* Data, std::size_t Frames) {
    if (FSink.Captured(Data, Frames) > 0) {
        FFilled = true;
        FPace.Filled();
    }
}

void TPulseCapture::Fail() {
    // The server is gone: the stream stays closed until the handle is.
    FFailed = true;
    FRunning = false;
    Close();
    FSink.Failed();
}

} // namespace wave::pulse
