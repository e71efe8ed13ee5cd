#include "platform/wave/alsa/AlsaPcm.h"

#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace wave {
namespace {

// alsa-lib prints every failed lookup of "default" to standard error; the
// layer reports its failures as result codes instead.
void QuietErrors(const char*, int, const char*, int, const char*, ...) {}

} // namespace

TAlsaPcm::TOpenResult TAlsaPcm::Open(const char* Name, const TConfig& Config) {
    static std::once_flag Quiet;
    std::call_once(Quiet, [] { snd_lib_error_set_handler(QuietErrors); });
    Close();
    if (snd_pcm_open(&FPcm, Name, Config.Stream, SND_PCM_NONBLOCK) < 0) {
        FPcm = nullptr;
        return TOpenResult::NoDevice;
    }
    snd_pcm_hw_params_t* Hw = nullptr;
    snd_pcm_hw_params_alloca(&Hw);
    snd_pcm_uframes_t Period = Config.Period;
    snd_pcm_uframes_t Buffer = Config.Period * Config.Periods;
    int Dir = 0;
    bool Ok = snd_pcm_hw_params_any(FPcm, Hw) >= 0 &&
              snd_pcm_hw_params_set_access(FPcm, Hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
              snd_pcm_hw_params_set_format(FPcm, Hw, Config.Format) >= 0 &&
              snd_pcm_hw_params_set_channels(FPcm, Hw, Config.Channels) >= 0 &&
              snd_pcm_hw_params_set_rate(FPcm, Hw, Config.Rate, 0) >= 0;
    // Period and buffer are wishes: a sound server's plugin has floors of its own.
    Ok = Ok && snd_pcm_hw_params_set_period_size_near(FPcm, Hw, &Period, &Dir) >= 0 &&
         snd_pcm_hw_params_set_buffer_size_near(FPcm, Hw, &Buffer) >= 0 &&
         snd_pcm_hw_params(FPcm, Hw) >= 0;
    if (Ok) {
        snd_pcm_hw_params_get_period_size(Hw, &Period, &Dir);
        snd_pcm_hw_params_get_buffer_size(Hw, &Buffer);
        snd_pcm_sw_params_t* Sw = nullptr;
        snd_pcm_sw_params_alloca(&Sw);
        Ok = snd_pcm_sw_params_current(FPcm, Sw) >= 0 &&
             snd_pcm_sw_params_set_avail_min(FPcm, Sw, Period) >= 0 &&
             snd_pcm_sw_params_set_start_threshold(
                 FPcm, Sw, Config.Stream == SND_PCM_STREAM_PLAYBACK ? Period : 1) >= 0 &&
             snd_pcm_sw_params(FPcm, Sw) >= 0;
    }
    const int Count = Ok ? snd_pcm_poll_descriptors_count(FPcm) : 0;
    if (Count > 0) {
        FPoll.resize(static_cast<std::size_t>(Count) + 1);
        Ok =
            snd_pcm_poll_descriptors(FPcm, FPoll.data() + 1, static_cast<unsigned>(Count)) == Count;
    } else {
        Ok = false;
    }
    if (!Ok) {
        Close();
        return TOpenResult::BadFormat;
    }
    FPeriod = Period;
    FBuffer = Buffer;
    return TOpenResult::Ok;
}

void TAlsaPcm::Close() {
    if (FPcm != nullptr)
        snd_pcm_close(FPcm);
    FPcm = nullptr;
    FPoll.clear();
}

TAlsaPcm::TWait TAlsaPcm::Wait(int WakeFd, int TimeoutMs) {
    FPoll[0] = {WakeFd, POLLIN, 0};
    const int Count = static_cast<int>(FPoll.size()) - 1;
    // The plugin may rewrite its descriptors' events on every poll.
    snd_pcm_poll_descriptors(FPcm, FPoll.data() + 1, static_cast<unsigned>(Count));
    for (auto& P : FPoll)
        P.revents = 0;
    const int N = poll(FPoll.data(), FPoll.size(), TimeoutMs);
    if (N < 0)
        return errno == EINTR ? TWait::Ready : TWait::Failed;
    if ((FPoll[0].revents & POLLIN) != 0) {
        std::uint64_t Count64 = 0;
        [[maybe_unused]] auto R = read(WakeFd, &Count64, sizeof Count64);
        return TWait::Woken;
    }
    if (N == 0)
        return TWait::Ready;
    unsigned short Events = 0;
    if (snd_pcm_poll_descriptors_revents(FPcm, FPoll.data() + 1, static_cast<unsigned>(Count),
                                         &Events) < 0)
        return TWait::Failed;
    // POLLERR means an xrun or a lost device: the next transfer tells which.
    return TWait::Ready;
}

long TAlsaPcm::Recover(long Error) {
    if (Error == -EAGAIN || Error == -EINTR)
        return 0;
    if (Error == -EPIPE || Error == -ESTRPIPE) {
        if (snd_pcm_recover(FPcm, static_cast<int>(Error), 1) < 0)
            return -EIO;
        return Xrun;
    }
    return Error;
}

long TAlsaPcm::Read(void* Data, snd_pcm_uframes_t Frames) {
    const snd_pcm_sframes_t N = snd_pcm_readi(FPcm, Data, Frames);
    return N >= 0 ? N : Recover(N);
}

long TAlsaPcm::Write(const void* Data, snd_pcm_uframes_t Frames) {
    const snd_pcm_sframes_t N = snd_pcm_writei(FPcm, Data, Frames);
    return N >= 0 ? N : Recover(N);
}

long TAlsaPcm::Avail() {
    const snd_pcm_sframes_t N = snd_pcm_avail_update(FPcm);
    return N >= 0 ? N : Recover(N);
}

long TAlsaPcm::Delay() {
    snd_pcm_sframes_t Frames = 0;
    const int Error = snd_pcm_delay(FPcm, &Frames);
    if (Error < 0)
        return Recover(Error);
    return Frames < 0 ? 0 : Frames;
}

} // namespace wave
