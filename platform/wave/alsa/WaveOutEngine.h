// TWaveOutEngine: the one output stream of ALSA's default device, mixing every open playback
// stream on a thread of its own.
#pragma once

#include "platform/wave/alsa/AlsaPcm.h"
#include "platform/wave/alsa/DeviceThread.h"
#include "platform/wave/front/OutputMixer.h"
#include "platform/wave/front/WaveBackend.h"
#include "platform/wave/mmsystem.h"

#include <condition_variable>
#include <cstdint>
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

    // Sink hears of each of the stream's buffers once it has been played.
    TOutputMixer::TStreamId AddStream(TPlaybackSink& Sink);
    // Returns every outstanding buffer of the stream and forgets it.
    void RemoveStream(TOutputMixer::TStreamId Stream);

    bool Failed();
    // Queues Pcm as the buffer Tag: all that it is given plays (audio/VoicePath.h bounds what a
    // sender may have waiting). After a device failure nothing is taken.
    win::MMRESULT Write(TOutputMixer::TStreamId Stream, void* Tag, std::vector<std::int16_t> Pcm);
    // Every outstanding buffer of the stream comes back, at once.
    void Reset(TOutputMixer::TStreamId Stream);

    // What the device gave: for measuring and tests.
    snd_pcm_uframes_t PeriodFrames() const { return FPcm.Period(); }
    snd_pcm_uframes_t BufferFrames() const { return FPcm.Buffer(); }

private:
    TWaveOutEngine() = default;
    void Run();
    bool FillDevice(std::unique_lock<std::mutex>& Lock);
    void ReturnPlayed(std::uint64_t Played);
    void Fail();
    void Done(TOutputMixer::TStreamId Stream, void* Tag);

    TAlsaPcm FPcm;
    TDeviceThread FThread;

    std::mutex FMutex; // guards everything below
    TOutputMixer FMixer;
    std::vector<std::pair<TOutputMixer::TStreamId, TPlaybackSink*>> FSinks;
    bool FStopping = false;
    bool FFailed = false;
    bool FPlaying = false;
    std::uint64_t FWritten = 0;     // frames given to the device, ever
    std::vector<std::int16_t> FOut; // a mixed period, part of which the device may not have taken
    std::size_t FOutAt = 0;
};

} // namespace wave
