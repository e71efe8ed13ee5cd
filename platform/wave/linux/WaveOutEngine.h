// TWaveOutEngine: the one output stream of device 0, mixing every open playback handle on a thread
// of its own.
#pragma once

#include "platform/messages/messages.h"
#include "platform/wave/linux/AlsaPcm.h"
#include "platform/wave/linux/DeviceThread.h"
#include "platform/wave/mmsystem.h"
#include "platform/wave/shared/OutputMixer.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace wave {

class TWaveOutEngine {
public:
    static constexpr unsigned Rate = 8000;

    // The engine of this process, opened with the first handle; null with the
    // result code when the device cannot be opened.
    static std::shared_ptr<TWaveOutEngine> Acquire(win::MMRESULT& Result);
    ~TWaveOutEngine();
    TWaveOutEngine(const TWaveOutEngine&) = delete;
    TWaveOutEngine& operator=(const TWaveOutEngine&) = delete;

    // Where a stream's done notifications go (Window null: none).
    struct TSink {
        win::HWND Window;
        win::HWAVEOUT Handle;
    };
    TOutputMixer::TStreamId AddStream(TSink Sink);
    // Returns every outstanding buffer of the stream, done, and forgets it.
    void RemoveStream(TOutputMixer::TStreamId Stream);

    win::MMRESULT Prepare(win::WAVEHDR* Header, win::UINT Size);
    win::MMRESULT Unprepare(win::WAVEHDR* Header, win::UINT Size);
    // Queues Header, whose audio Decode gives: all that it is given plays
    // (audio/VoicePath.h bounds what a sender may have waiting). After a
    // device failure nothing is taken.
    win::MMRESULT Write(TOutputMixer::TStreamId Stream, win::WAVEHDR* Header, win::UINT Size,
                        const std::function<std::vector<std::int16_t>()>& Decode);
    // Every outstanding buffer of the stream comes back done, at once.
    void Reset(TOutputMixer::TStreamId Stream);
    bool HasOutstanding(TOutputMixer::TStreamId Stream);

    // What the device gave: for measuring and tests.
    snd_pcm_uframes_t PeriodFrames() const { return FPcm.Period(); }
    snd_pcm_uframes_t BufferFrames() const { return FPcm.Buffer(); }

private:
    TWaveOutEngine() = default;
    void Run();
    bool FillDevice(std::unique_lock<std::mutex>& Lock);
    void ReturnPlayed(std::uint64_t Played);
    void Fail();
    void Done(TOutputMixer::TStreamId Stream, win::WAVEHDR* Header);

    TAlsaPcm FPcm;
    TDeviceThread FThread;

    std::mutex FMutex; // guards everything below and the flags of every header written here
    TOutputMixer FMixer;
    std::vector<std::pair<TOutputMixer::TStreamId, TSink>> FSinks;
    bool FStopping = false;
    bool FFailed = false;
    bool FPlaying = false;
    std::uint64_t FWritten = 0;     // frames given to the device, ever
    std::vector<std::int16_t> FOut; // a mixed period, part of which the device may not have taken
    std::size_t FOutAt = 0;
};

} // namespace wave
