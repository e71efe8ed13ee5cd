// The wave services through ALSA: device 0 and the wave mapper are ALSA's "default" PCM; the
// mapper codes GSM 06.10 with libgsm, and every playback handle is mixed into one output stream.
#include "platform/wave/WaveBackend.h"

#include "platform/wave/linux/GsmCodec.h"
#include "platform/wave/linux/WaveFormat.h"
#include "platform/wave/linux/WaveHandles.h"
#include "platform/wave/linux/WaveHeader.h"
#include "platform/wave/linux/WaveInDevice.h"
#include "platform/wave/linux/WaveOutEngine.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace wave::alsa {

using namespace win;

namespace {

struct TWaveOut {
    // Shared by the playback handles; the engine holds no handle, so the device closes when the
    // last of them lets go. A handle whose engine failed keeps that one, while a new open gets a
    // fresh engine.
    std::shared_ptr<wave::TWaveOutEngine> Engine;
    wave::TOutputMixer::TStreamId Stream = 0;
    wave::TStreamFormat Format;
    // Taken while the engine's FMutex is held, because Write calls the decoder under it. Taking
    // them in the opposite order could deadlock.
    std::mutex CodecLock;
    std::unique_ptr<wave::TGsmCodec> Codec; // GSM only: one decoder state per handle
};

struct TWaveIn {
    // Sole owner: destroying it joins the capture thread and closes the PCM.
    std::unique_ptr<wave::TWaveInDevice> Device;
};

THandles<TWaveOut>& WaveOuts() {
    // Built on first use, which C++ makes safe between threads, so no static initialisation order
    // matters.
    static THandles<TWaveOut> H;
    return H;
}

THandles<TWaveIn>& WaveIns() {
    static THandles<TWaveIn> H;
    return H;
}

// The stream is added last, so an early return leaves nothing behind in the mixer. On failure the
// result is null and Result says why.
std::shared_ptr<TWaveOut> NewWaveOut(const wave::TStreamFormat& Format, HWND Window,
                                     HWAVEOUT Handle, MMRESULT& Result) {
    // Every handle feeds one mixed stream of 8000 Hz mono 16-bit.
    if (!Format.Gsm && (Format.Channels != 1 || Format.Rate != wave::TWaveOutEngine::Rate ||
                        Format.BitsPerSample != 16)) {
        Result = WAVERR_BADFORMAT;
        return nullptr;
    }
    auto Out = std::make_shared<TWaveOut>();
    Out->Format = Format;
    if (Format.Gsm) {
        Out->Codec = std::make_unique<wave::TGsmCodec>();
        if (!Out->Codec->Valid()) {
            Result = MMSYSERR_NOMEM;
            return nullptr;
        }
    }
    // Sets Result on success as well, so nothing after it needs to.
    Out->Engine = wave::TWaveOutEngine::Acquire(Result);
    if (Out->Engine == nullptr)
        return nullptr;
    Out->Stream = Out->Engine->AddStream({Window, Handle});
    return Out;
}

std::shared_ptr<TWaveIn> NewWaveIn(const wave::TStreamFormat& Format, HWND Window, HWAVEIN Handle,
                                   MMRESULT& Result) {
    auto In = std::make_shared<TWaveIn>();
    In->Device = wave::TWaveInDevice::Open(Format, Window, Handle, Result);
    if (In->Device == nullptr)
        return nullptr;
    return In;
}

} // namespace

MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR, DWORD fdwOpen) {
    return OpenHandle(WaveOuts(), phwo, uDeviceID, pwfx, dwCallback, fdwOpen, NewWaveOut);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    auto Out = WaveOuts().Find(hwo);
    return Out == nullptr ? MMSYSERR_INVALHANDLE : Out->Engine->Prepare(pwh, cbwh);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    auto Out = WaveOuts().Find(hwo);
    return Out == nullptr ? MMSYSERR_INVALHANDLE : Out->Engine->Unprepare(pwh, cbwh);
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    // Write passes on what the decoder throws, such as a failed allocation of Pcm, after taking
    // the header out of the queued state; hence the body runs inside Guarded.
    return Guarded([&]() -> MMRESULT {
        auto Out = WaveOuts().Find(hwo);
        if (Out == nullptr)
            return MMSYSERR_INVALHANDLE;
        // Has to come before dwBufferLength and lpData are read below; the check within Write
        // would be too late for that.
        if (auto R = wave::CheckHeader(pwh, cbwh))
            return R;
        // Whole blocks (or samples) only: a trailing part is dropped.
        const std::size_t Length = pwh->dwBufferLength;
        // A 5-byte PCM buffer gives 2 samples and loses its last byte; a GSM buffer shorter than
        // one block gives 0.
        const std::size_t Samples =
            Out->Format.Gsm ? Length / wave::TGsmCodec::BlockBytes * wave::TGsmCodec::BlockSamples
                            : Length / 2;
        TWaveOut& O = *Out;
        const char* Data = pwh->lpData;
        // Capturing O by reference works because Write calls the decoder before it returns. It
        // does so only once the header is accepted, so a refused buffer leaves the GSM decoder
        // state as it was.
        return Out->Engine->Write(O.Stream, pwh, cbwh, [&O, Data, Samples] {
            std::vector<std::int16_t> Pcm(Samples);
            if (Samples == 0)
                return Pcm;
            if (!O.Format.Gsm) {
                std::memcpy(Pcm.data(), Data, Samples * 2);
                return Pcm;
            }
            std::lock_guard Guard(O.CodecLock);
            const auto* Block = reinterpret_cast<const std::uint8_t*>(Data);
            // Blocks go through in order, since the decoder carries its state from one to the next
            // and on into the next write.
            for (std::size_t At = 0; At < Samples; At += wave::TGsmCodec::BlockSamples) {
                O.Codec->Decode(Block, Pcm.data() + At);
                Block += wave::TGsmCodec::BlockBytes;
            }
            return Pcm;
        });
    });
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
    auto Out = WaveOuts().Find(hwo);
    if (Out == nullptr)
        return MMSYSERR_INVALHANDLE;
    // The handle stays open and can be written to again; its GSM decoder state is not restarted.
    Out->Engine->Reset(Out->Stream);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
    auto Out = WaveOuts().Find(hwo);
    if (Out == nullptr)
        return MMSYSERR_INVALHANDLE;
    // Refused while buffers are out: the caller waits for their done messages or calls
    // waveOutReset first.
    if (Out->Engine->HasOutstanding(Out->Stream))
        return WAVERR_STILLPLAYING;
    // TWaveOut has no destructor that leaves the mixer, so the stream must be removed here before
    // the handle goes.
    Out->Engine->RemoveStream(Out->Stream);
    WaveOuts().Remove(hwo);
    return MMSYSERR_NOERROR;
}

// Every handle is mixed into the one output, which has nothing of its own to name.
void waveOutSetStreamName(HWAVEOUT, const char*) {}

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR, DWORD fdwOpen) {
    return OpenHandle(WaveIns(), phwi, uDeviceID, pwfx, dwCallback, fdwOpen, NewWaveIn);
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    auto In = WaveIns().Find(hwi);
    return In == nullptr ? MMSYSERR_INVALHANDLE : In->Device->Prepare(pwh, cbwh);
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    auto In = WaveIns().Find(hwi);
    return In == nullptr ? MMSYSERR_INVALHANDLE : In->Device->Unprepare(pwh, cbwh);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    auto In = WaveIns().Find(hwi);
    return In == nullptr ? MMSYSERR_INVALHANDLE : In->Device->AddBuffer(pwh, cbwh);
}

MMRESULT waveInStart(HWAVEIN hwi) {
    auto In = WaveIns().Find(hwi);
    // Succeeds without effect when already running, and gives MMSYSERR_NODRIVER once the device
    // has failed.
    return In == nullptr ? MMSYSERR_INVALHANDLE : In->Device->Start();
}

MMRESULT waveInReset(HWAVEIN hwi) {
    auto In = WaveIns().Find(hwi);
    if (In == nullptr)
        return MMSYSERR_INVALHANDLE;
    In->Device->Reset();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN hwi) {
    auto In = WaveIns().Find(hwi);
    if (In == nullptr)
        return MMSYSERR_INVALHANDLE;
    // Buffers queued on a device that was never started count too, so they need a waveInReset
    // before the close.
    if (In->Device->HasQueued())
        return WAVERR_STILLPLAYING;
    WaveIns().Remove(hwi);
    return MMSYSERR_NOERROR;
}

} // namespace wave::alsa

namespace wave {

const TWaveBackend& AlsaBackend() {
    using namespace alsa;
    static const TWaveBackend Backend{"ALSA",
                                      waveInOpen,
                                      waveInPrepareHeader,
                                      waveInUnprepareHeader,
                                      waveInAddBuffer,
                                      waveInStart,
                                      waveInReset,
                                      waveInClose,
                                      waveOutOpen,
                                      waveOutPrepareHeader,
                                      waveOutUnprepareHeader,
                                      waveOutWrite,
                                      waveOutReset,
                                      waveOutClose,
                                      waveOutSetStreamName};
    return Backend;
}

} // namespace wave
