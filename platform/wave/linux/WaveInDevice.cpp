/*
 * Captures from ALSA into caller-supplied headers and posts each filled one back to a window. API
 * calls change flags and the queue under FMutex and then wake the thread; Run waits for FRunning,
 * and Capture reads periods, encodes them when the format is GSM, and passes the bytes to Deliver,
 * which appends them to the queued headers. A generation number ties the audio to one start: Reset
 * and Start both advance it, so a read still in flight from an earlier run is dropped. PCM reads
 * and waits happen outside the lock.
 */
#include "platform/wave/linux/WaveInDevice.h"

#include "platform/wave/linux/WaveHeader.h"

#include <cstring>

namespace wave {
namespace {

// 20 ms reads; a deep buffer rides out a stalled thread without an overrun
// and costs no delay, since capture hands data on as soon as a period is in.
constexpr snd_pcm_uframes_t PeriodWish = 160;
// 16 periods of 160 frames are 2560 frames, or 320 ms at 8000 Hz.
constexpr unsigned PeriodsWish = 16;
constexpr int PollTimeoutMs = 500;

} // namespace

TWaveInDevice::TWaveInDevice(const TStreamFormat& Format, win::HWND Window, win::HWAVEIN Handle)
    : FFormat(Format), FWindow(Window), FHandle(Handle), FQueue(Format.Unit) {}

std::unique_ptr<TWaveInDevice> TWaveInDevice::Open(const TStreamFormat& Format, win::HWND Window,
                                                   win::HWAVEIN Handle, win::MMRESULT& Result) {
    std::unique_ptr<TWaveInDevice> Device(new TWaveInDevice(Format, Window, Handle));
    if (Format.Gsm && !Device->FCodec.Valid()) {
        Result = win::MMSYSERR_NOMEM;
        return nullptr;
    }
    TAlsaPcm::TConfig Config;
    Config.Stream = SND_PCM_STREAM_CAPTURE;
    Config.Format = Format.BitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    Config.Channels = Format.Channels;
    Config.Rate = Format.Rate;
    // Keeps the period at 20 ms whatever the rate: 160 * 44100 / 8000 = 882 frames.
    Config.Period = PeriodWish * Format.Rate / 8000;
    Config.Periods = PeriodsWish;
    Result = OpenDefault(Device->FPcm, Config);
    // The thread starts last, since Run uses FPcm without a lock; it finds FRunning false and
    // sleeps until Start.
    if (Result == win::MMSYSERR_NOERROR)
        Result = Device->FThread.Start("wave-in", [D = Device.get()] { D->Run(); });
    if (Result != win::MMSYSERR_NOERROR)
        return nullptr;
    return Device;
}

TWaveInDevice::~TWaveInDevice() {
    {
        // The lock is given up before Join, because the thread needs FMutex to see the flag. The
        // PCM closes after the join, when nothing can be reading it.
        std::lock_guard Guard(FMutex);
        FStopping = true;
    }
    FThread.Join();
    FPcm.Close();
}

win::MMRESULT TWaveInDevice::Prepare(win::WAVEHDR* Header, win::UINT Size) {
    std::lock_guard Guard(FMutex);
    return PrepareHeader(Header, Size);
}

win::MMRESULT TWaveInDevice::Unprepare(win::WAVEHDR* Header, win::UINT Size) {
    std::lock_guard Guard(FMutex);
    return UnprepareHeader(Header, Size);
}

win::MMRESULT TWaveInDevice::AddBuffer(win::WAVEHDR* Header, win::UINT Size) {
    std::lock_guard Guard(FMutex);
    if (FFailed)
        return win::MMSYSERR_NODRIVER;
    if (auto R = EnqueueHeader(Header, Size); R != win::MMSYSERR_NOERROR)
        return R;
    std::vector<win::WAVEHDR*> Finished;
    // Add can finish headers at once, so they are returned here instead of waiting for the next
    // audio.
    FQueue.Add(Header, Finished);
    Done(Finished);
    return win::MMSYSERR_NOERROR;
}

win::MMRESULT TWaveInDevice::Start() {
    {
        std::lock_guard Guard(FMutex);
        if (FFailed)
            return win::MMSYSERR_NODRIVER;
        // A second start changes nothing: a new generation here would cut off the capture under
        // way.
        if (FRunning)
            return win::MMSYSERR_NOERROR;
        FRunning = true;
        // The first start makes this 1, which leaves 0 free to mean "not running" in Run.
        ++FGeneration;
    }
    FThread.Wake();
    return win::MMSYSERR_NOERROR;
}

void TWaveInDevice::Reset() {
    {
        std::lock_guard Guard(FMutex);
        FRunning = false;
        // Start gives 1, this gives 2 and the next start 3, so a late Deliver holding 1 is refused
        // even though FRunning is true again.
        ++FGeneration;
        std::vector<win::WAVEHDR*> Finished;
        FQueue.Flush(Finished);
        Done(Finished);
    }
    FThread.Wake();
}

bool TWaveInDevice::HasQueued() {
    std::lock_guard Guard(FMutex);
    return !FQueue.Empty();
}

void TWaveInDevice::Done(const std::vector<win::WAVEHDR*>& Headers) {
    ReturnCaptured(FWindow, FHandle, Headers);
}

// The caller holds FMutex; locking it here again would deadlock.
void TWaveInDevice::Fail() {
    // The device is gone: the buffers come back with what they hold, and
    // further buffers and starts are refused until the handle is closed.
    FFailed = true;
    std::vector<win::WAVEHDR*> Finished;
    FQueue.Flush(Finished);
    Done(Finished);
}

void TWaveInDevice::Run() {
    for (;;) {
        std::uint64_t Generation = 0;
        {
            std::lock_guard Guard(FMutex);
            if (FStopping || FFailed)
                return;
            if (FRunning)
                Generation = FGeneration;
        }
        if (Generation == 0) {
            // Stopped: sleep until a start or the close.
            FThread.Sleep();
            continue;
        }
        Capture(Generation);
        // Throws away what the device still holds, so that a later start does not deliver sound
        // from before the stop.
        FPcm.Drop();
    }
}

void TWaveInDevice::Capture(std::uint64_t Generation) {
    const std::size_t FrameBytes = FFormat.Channels * FFormat.BitsPerSample / 8u;
    std::vector<std::uint8_t> Raw(FPcm.Period() * FrameBytes);
    std::vector<std::int16_t> Samples; // GSM: what waits for a whole block
    // Less than one block is left over between reads and a read adds at most one period, so the
    // vector does not grow past this.
    Samples.reserve(TGsmCodec::BlockSamples + FPcm.Period());
    std::uint8_t Block[TGsmCodec::BlockBytes];

    bool Ok = (FPcm.State() == SND_PCM_STATE_PREPARED || FPcm.Prepare() >= 0) && FPcm.Start() >= 0;
    while (Ok) {
        const auto W = FPcm.Wait(FThread.WakeFd(), PollTimeoutMs);
        {
            // Checked before W is looked at: a reset during the wait ends this run quietly instead
            // of counting as a device failure.
            std::lock_guard Guard(FMutex);
            if (!Current(Generation))
                return;
        }
        if (W == TAlsaPcm::TWait::Failed) {
            Ok = false;
            break;
        }
        // The bound brings a busy stream back to the generation check above after at most 64
        // reads.
        for (int Round = 0; Round < 64; ++Round) {
            const long N = FPcm.Read(Raw.data(), FPcm.Period());
            if (N == TAlsaPcm::Xrun) {
                // An overrun loses audio, never the stream: the partial block
                // would splice two moments together, so it goes too.
                Samples.clear();
                Ok = FPcm.Start() >= 0;
                break;
            }
            if (N < 0) {
                Ok = false;
                break;
            }
            if (N == 0)
                break;
            const std::size_t Bytes = static_cast<std::size_t>(N) * FrameBytes;
            if (!FFormat.Gsm) {
                Deliver(Raw.data(), Bytes, Generation);
                continue;
            }
            const std::size_t Old = Samples.size();
            Samples.resize(Old + static_cast<std::size_t>(N));
            // Fits only when FrameBytes is 2, that is, one 16-bit channel: N samples are then
            // exactly Bytes long.
            std::memcpy(Samples.data() + Old, Raw.data(), Bytes);
            std::size_t At = 0;
            for (; Samples.size() - At >= TGsmCodec::BlockSamples; At += TGsmCodec::BlockSamples) {
                FCodec.Encode(Samples.data() + At, Block);
                Deliver(Block, sizeof Block, Generation);
            }
            Samples.erase(Samples.begin(), Samples.begin() + static_cast<std::ptrdiff_t>(At));
        }
    }
    // Reached only after a device error. If a reset got in first, the run is already over and its
    // buffers are back, so the device is not marked failed.
    std::lock_guard Guard(FMutex);
    if (Current(Generation))
        Fail();
}

void TWaveInDevice::Deliver(const std::uint8_t* Data, std::size_t Bytes, std::uint64_t Generation) {
    // Check and append share one lock, so no audio can reach a header after Reset has flushed the
    // queue.
    std::lock_guard Guard(FMutex);
    if (!Current(Generation))
        return;
    std::vector<win::WAVEHDR*> Finished;
    FQueue.Append(Data, Bytes, Finished);
    Done(Finished);
}

} // namespace wave
