#include "platform/wave/alsa/WaveInDevice.h"

#include <vector>

namespace wave {
namespace {

// 20 ms reads; a deep buffer rides out a stalled thread without an overrun
// and costs no delay, since capture hands data on as soon as a period is in.
constexpr snd_pcm_uframes_t PeriodWish = 160;
constexpr unsigned PeriodsWish = 16;
constexpr int PollTimeoutMs = 500;

} // namespace

TWaveInDevice::TWaveInDevice(const TStreamFormat& Format, TCaptureSink& Sink)
    : FFormat(Format), FSink(Sink) {}

std::unique_ptr<TWaveInDevice> TWaveInDevice::Open(const TStreamFormat& Format, TCaptureSink& Sink,
                                                   win::MMRESULT& Result) {
    std::unique_ptr<TWaveInDevice> Device(new TWaveInDevice(Format, Sink));
    TAlsaPcm::TConfig Config;
    Config.Stream = SND_PCM_STREAM_CAPTURE;
    Config.Format = Format.BitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    Config.Channels = Format.Channels;
    Config.Rate = Format.Rate;
    Config.Period = PeriodWish * Format.Rate / 8000;
    Config.Periods = PeriodsWish;
    Result = OpenDefault(Device->FPcm, Config);
    if (Result == win::MMSYSERR_NOERROR)
        Result = Device->FThread.Start("wave-in", [D = Device.get()] { D->Run(); });
    if (Result != win::MMSYSERR_NOERROR)
        return nullptr;
    return Device;
}

TWaveInDevice::~TWaveInDevice() {
    {
        std::lock_guard Guard(FMutex);
        FStopping = true;
    }
    FThread.Join();
    FPcm.Close();
}

win::MMRESULT TWaveInDevice::Start() {
    {
        std::lock_guard Guard(FMutex);
        if (FFailed)
            return win::MMSYSERR_NODRIVER;
        if (FRunning)
            return win::MMSYSERR_NOERROR;
        FRunning = true;
        ++FGeneration;
    }
    FThread.Wake();
    return win::MMSYSERR_NOERROR;
}

void TWaveInDevice::Reset() {
    {
        std::lock_guard Guard(FMutex);
        FRunning = false;
        ++FGeneration;
    }
    FThread.Wake();
}

void TWaveInDevice::Fail() {
    // The device is gone: starts are refused until the handle is closed.
    FFailed = true;
    FSink.Failed();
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
        FPcm.Drop();
    }
}

void TWaveInDevice::Capture(std::uint64_t Generation) {
    const std::size_t FrameBytes = FFormat.Channels * FFormat.BitsPerSample / 8u;
    std::vector<std::uint8_t> Raw(FPcm.Period() * FrameBytes);
    FSink.Lost(); // what waited for a whole block before the last reset

    bool Ok = (FPcm.State() == SND_PCM_STATE_PREPARED || FPcm.Prepare() >= 0) && FPcm.Start() >= 0;
    while (Ok) {
        const auto W = FPcm.Wait(FThread.WakeFd(), PollTimeoutMs);
        {
            std::lock_guard Guard(FMutex);
            if (!Current(Generation))
                return;
        }
        if (W == TAlsaPcm::TWait::Failed) {
            Ok = false;
            break;
        }
        for (int Round = 0; Round < 64; ++Round) {
            const long N = FPcm.Read(Raw.data(), FPcm.Period());
            if (N == TAlsaPcm::Xrun) {
                // An overrun loses audio, never the stream.
                FSink.Lost();
                Ok = FPcm.Start() >= 0;
                break;
            }
            if (N < 0) {
                Ok = false;
                break;
            }
            if (N == 0)
                break;
            Deliver(Raw.data(), static_cast<std::size_t>(N), Generation);
        }
    }
    std::lock_guard Guard(FMutex);
    if (Current(Generation))
        Fail();
}

void TWaveInDevice::Deliver(const std::uint8_t* Data, std::size_t Frames,
                            std::uint64_t Generation) {
    std::lock_guard Guard(FMutex);
    if (Current(Generation))
        FSink.Captured(Data, Frames);
}

} // namespace wave
