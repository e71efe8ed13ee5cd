// The wave services through the sound server's own API (PulseAudio, or PipeWire's pulse service):
// device 0 and the wave mapper are the server's default sink and source, a playback handle is a
// stream of its own that the server mixes (up to MaxServerStreams of them; the handles beyond
// share one stream that is mixed here), and everything runs on the main thread's loop.
// The mapper codes GSM 06.10 with libgsm, as the ALSA implementation does.
#include "platform/wave/WaveBackend.h"

#include "platform/wave/linux/GsmCodec.h"
#include "platform/wave/linux/WaveFormat.h"
#include "platform/wave/linux/WaveHandles.h"
#include "platform/wave/linux/WaveHeader.h"
#include "platform/wave/pulse/MixedPlayback.h"
#include "platform/wave/pulse/PulseCapture.h"
#include "platform/wave/pulse/PulseConnection.h"
#include "platform/wave/pulse/PulsePlayback.h"

#include <cstring>
#include <memory>
#include <string>

namespace wave::pulse {

using namespace win;

namespace {

// Handles that hold a place among this process's own streams; on the main thread only.
int GOwnStreams = 0;

// A handle takes its way to the server at its first write: a stream of its own while there are
// places, the mixed stream otherwise, and keeps it until it is closed.
struct TWaveOut {
    std::shared_ptr<TPulseConnection> Connection;
    win::HWND Window = nullptr;
    win::HWAVEOUT Handle = nullptr;
    std::string Name;
    std::unique_ptr<TPulsePlayback> Own;
    std::shared_ptr<TMixedPlayback> Mixed;
    TMixedPlayback::TMemberId Member = 0;
    TStreamFormat Format;
    std::unique_ptr<TGsmCodec> Codec; // GSM only: one decoder state per handle

    TWaveOut() = default;
    TWaveOut(const TWaveOut&) = delete;
    TWaveOut& operator=(const TWaveOut&) = delete;
    ~TWaveOut() {
        if (Own != nullptr)
            --GOwnStreams;
        if (Mixed != nullptr)
            Mixed->Leave(Member);
    }
    void Route() {
        if (Own != nullptr || Mixed != nullptr)
            return;
        if (GOwnStreams < MaxServerStreams) {
            Own = std::make_unique<TPulsePlayback>(Connection, Window, Handle);
            ++GOwnStreams;
            if (!Name.empty())
                Own->SetName(Name);
        } else {
            Mixed = TMixedPlayback::Acquire(Connection);
            Member = Mixed->Join(Window, Handle);
        }
    }
    bool HasOutstanding() const {
        return Own != nullptr ? Own->HasOutstanding()
                              : Mixed != nullptr && Mixed->HasOutstanding(Member);
    }
};

struct TWaveIn {
    std::unique_ptr<TPulseCapture> Stream;
};

// The table is made at its first use and is the one place where every playback call looks up its
// handle.
THandles<TWaveOut>& WaveOuts() {
    static THandles<TWaveOut> H;
    return H;
}

THandles<TWaveIn>& WaveIns() {
    static THandles<TWaveIn> H;
    return H;
}

std::shared_ptr<TWaveOut> NewWaveOut(const TStreamFormat& Format, HWND Window, HWAVEOUT Handle,
                                     MMRESULT& Result) {
    if (!Format.Gsm &&
        (Format.Channels != 1 || Format.Rate != 8000 || Format.BitsPerSample != 16)) {
        Result = WAVERR_BADFORMAT;
        return nullptr;
    }
    auto Out = std::make_shared<TWaveOut>();
    Out->Format = Format;
    if (Format.Gsm) {
        Out->Codec = std::make_unique<TGsmCodec>();
        if (!Out->Codec->Valid()) {
            Result = MMSYSERR_NOMEM;
            return nullptr;
        }
    }
    Out->Connection = TPulseConnection::Acquire(Result);
    if (Out->Connection == nullptr)
        return nullptr;
    Out->Window = Window;
    Out->Handle = Handle;
    return Out;
}

std::shared_ptr<TWaveIn> NewWaveIn(const TStreamFormat& Format, HWND Window, HWAVEIN Handle,
                                   MMRESULT& Result) {
    auto Connection = TPulseConnection::Acquire(Result);
    if (Connection == nullptr)
        return nullptr;
    auto In = std::make_shared<TWaveIn>();
    // Any format is passed on as it is: unlike playback, nothing is tested here, and a capture
    // that comes out not valid is reported as MMSYSERR_NOMEM whatever the cause.
    In->Stream = std::make_unique<TPulseCapture>(std::move(Connection), Format, Window, Handle);
    if (!In->Stream->Valid()) {
        Result = MMSYSERR_NOMEM;
        return nullptr;
    }
    return In;
}

MMRESULT OutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                 DWORD_PTR, DWORD fdwOpen) {
    return OpenHandle(WaveOuts(), phwo, uDeviceID, pwfx, dwCallback, fdwOpen, NewWaveOut);
}

MMRESULT OutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    // The handle is judged before the header, so a call with both wrong gets MMSYSERR_INVALHANDLE.
    return WaveOuts().Find(hwo) == nullptr ? MMSYSERR_INVALHANDLE : PrepareHeader(pwh, cbwh);
}

MMRESULT OutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return WaveOuts().Find(hwo) == nullptr ? MMSYSERR_INVALHANDLE : UnprepareHeader(pwh, cbwh);
}

MMRESULT OutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return Guarded([&]() -> MMRESULT {
        auto Out = WaveOuts().Find(hwo);
        if (Out == nullptr)
            return MMSYSERR_INVALHANDLE;
        if (auto R = CheckHeader(pwh, cbwh))
            return R;
        // Whole blocks (or samples) only: a trailing part is dropped.
        const std::size_t Length = pwh->dwBufferLength;
        const std::size_t Samples =
            Out->Format.Gsm ? Length / TGsmCodec::BlockBytes * TGsmCodec::BlockSamples : Length / 2;
        TWaveOut& O = *Out;
        const char* Data = pwh->lpData;
        O.Route();
        const auto Decode = [&O, Data, Samples] {
            std::vector<std::uint8_t> Pcm(Samples * 2);
            if (Samples == 0)
                return Pcm;
            if (!O.Format.Gsm) {
                std::memcpy(Pcm.data(), Data, Pcm.size());
                return Pcm;
            }
            std::int16_t Block[TGsmCodec::BlockSamples];
            const auto* In = reinterpret_cast<const std::uint8_t*>(Data);
            for (std::size_t At = 0; At < Samples; At += TGsmCodec::BlockSamples) {
                O.Codec->Decode(In, Block);
                std::memcpy(Pcm.data() + At * 2, Block, sizeof Block);
                In += TGsmCodec::BlockBytes;
            }
            return Pcm;
        };
        return O.Own != nullptr ? O.Own->Write(pwh, cbwh, Decode)
                                : O.Mixed->Write(O.Member, pwh, cbwh, Decode);
    });
}

MMRESULT OutReset(HWAVEOUT hwo) {
    auto Out = WaveOuts().Find(hwo);
    if (Out == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (Out->Own != nullptr)
        Out->Own->Reset();
    else if (Out->Mixed != nullptr)
        Out->Mixed->Reset(Out->Member);
    return MMSYSERR_NOERROR;
}

MMRESULT OutClose(HWAVEOUT hwo) {
    auto Out = WaveOuts().Find(hwo);
    if (Out == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (Out->HasOutstanding())
        return WAVERR_STILLPLAYING;
    WaveOuts().Remove(hwo);
    return MMSYSERR_NOERROR;
}

void OutSetStreamName(HWAVEOUT hwo, const char* Utf8Name) {
    Guarded([&]() -> MMRESULT {
        // The mixed stream keeps its own name: it carries several senders.
        if (auto Out = WaveOuts().Find(hwo)) {
            Out->Name = Utf8Name;
            if (Out->Own != nullptr)
                Out->Own->SetName(Out->Name);
        }
        return MMSYSERR_NOERROR;
    });
}

MMRESULT InOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                DWORD_PTR, DWORD fdwOpen) {
    return OpenHandle(WaveIns(), phwi, uDeviceID, pwfx, dwCallback, fdwOpen, NewWaveIn);
}

MMRESULT InPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return WaveIns().Find(hwi) == nullptr ? MMSYSERR_INVALHANDLE : PrepareHeader(pwh, cbwh);
}

MMRESULT InUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return WaveIns().Find(hwi) == nullptr ? MMSYSERR_INVALHANDLE : UnprepareHeader(pwh, cbwh);
}

MMRESULT InAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    auto In = WaveIns().Find(hwi);
    // The header goes on unchecked from here; judging it is left to the capture stream.
    return In == nullptr ? MMSYSERR_INVALHANDLE : In->Stream->AddBuffer(pwh, cbwh);
}

MMRESULT InStart(HWAVEIN hwi) {
    auto In = WaveIns().Find(hwi);
    return In == nullptr ? MMSYSERR_INVALHANDLE : In->Stream->Start();
}

MMRESULT InReset(HWAVEIN hwi) {
    auto In = WaveIns().Find(hwi);
    if (In == nullptr)
        return MMSYSERR_INVALHANDLE;
    In->Stream->Reset();
    return MMSYSERR_NOERROR;
}

MMRESULT InClose(HWAVEIN hwi) {
    auto In = WaveIns().Find(hwi);
    if (In == nullptr)
        return MMSYSERR_INVALHANDLE;
    // As in OutClose, queued buffers keep the handle open.
    if (In->Stream->HasQueued())
        return WAVERR_STILLPLAYING;
    WaveIns().Remove(hwi);
    return MMSYSERR_NOERROR;
}

} // namespace
} // namespace wave::pulse

namespace wave {

const TWaveBackend& PulseBackend() {
    using namespace pulse;
    static const TWaveBackend Backend{"the sound server",
                                      InOpen,
                                      InPrepareHeader,
                                      InUnprepareHeader,
                                      InAddBuffer,
                                      InStart,
                                      InReset,
                                      InClose,
                                      OutOpen,
                                      OutPrepareHeader,
                                      OutUnprepareHeader,
                                      OutWrite,
                                      OutReset,
                                      OutClose,
                                      OutSetStreamName};
    return Backend;
}

} // namespace wave
