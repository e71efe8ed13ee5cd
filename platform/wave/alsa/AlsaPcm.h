// TAlsaPcm: one non-blocking ALSA PCM in a fixed interleaved format, with poll, wake-up and xrun
// recovery.
#pragma once

#include <alsa/asoundlib.h>

#include <vector>

namespace wave {

class TAlsaPcm {
public:
    enum class TOpenResult { Ok, NoDevice, BadFormat };
    enum class TWait { Ready, Woken, Failed };
    // Answered by Read, Write and Delay after an xrun that was recovered.
    static constexpr long Xrun = -EPIPE;

    struct TConfig {
        snd_pcm_stream_t Stream = SND_PCM_STREAM_PLAYBACK;
        snd_pcm_format_t Format = SND_PCM_FORMAT_S16_LE;
        unsigned Channels = 1;
        unsigned Rate = 8000;
        snd_pcm_uframes_t Period = 64;
        unsigned Periods = 3;
    };

    TAlsaPcm() = default;
    ~TAlsaPcm() { Close(); }
    TAlsaPcm(const TAlsaPcm&) = delete;
    TAlsaPcm& operator=(const TAlsaPcm&) = delete;

    TOpenResult Open(const char* Name, const TConfig& Config);
    void Close();
    bool IsOpen() const { return FPcm != nullptr; }

    snd_pcm_uframes_t Period() const { return FPeriod; }
    snd_pcm_uframes_t Buffer() const { return FBuffer; }

    // Waits until the device wants service or WakeFd (an eventfd, drained
    // here) is signalled; a device that stays silent is looked at again
    // after TimeoutMs.
    TWait Wait(int WakeFd, int TimeoutMs);

    // Frames moved, 0 when the device has no room or data now, Xrun after a
    // recovered xrun, or another negative errno when the device has failed.
    long Read(void* Data, snd_pcm_uframes_t Frames);
    long Write(const void* Data, snd_pcm_uframes_t Frames);
    // Frames that the device can take (playback) or has (capture), or as above.
    long Avail();
    // Frames between what was written and what is being heard, or as above.
    long Delay();

    int Start() { return snd_pcm_start(FPcm); }
    int Prepare() { return snd_pcm_prepare(FPcm); }
    void Drop() { snd_pcm_drop(FPcm); }
    snd_pcm_state_t State() const { return snd_pcm_state(FPcm); }

private:
    long Recover(long Error);

    snd_pcm_t* FPcm = nullptr;
    snd_pcm_uframes_t FPeriod = 0;
    snd_pcm_uframes_t FBuffer = 0;
    std::vector<struct pollfd> FPoll;
};

} // namespace wave
