#include "platform/wave/alsa/WaveOutEngine.h"

#include <algorithm>

namespace wave {
namespace {

// The smallest that PulseAudio's ALSA plugin grants (8 ms periods, 24 ms in
// all); a bigger buffer only adds delay to every block.
constexpr snd_pcm_uframes_t PeriodWish = 64;
constexpr unsigned PeriodsWish = 3;
// A device that stops signalling is looked at again after this long.
constexpr int PollTimeoutMs = 500;

std::mutex GEngineLock;
std::weak_ptr<TWaveOutEngine> GEngine;

} // namespace

std::shared_ptr<TWaveOutEngine> TWaveOutEngine::Acquire(win::MMRESULT& Result) {
    std::lock_guard Guard(GEngineLock);
    if (auto Engine = GEngine.lock()) {
        std::lock_guard EngineGuard(Engine->FMutex);
        if (!Engine->FFailed) {
            Result = win::MMSYSERR_NOERROR;
            return Engine;
        }
    }
    std::shared_ptr<TWaveOutEngine> Engine(new TWaveOutEngine);
    TAlsaPcm::TConfig Config;
    Config.Stream = SND_PCM_STREAM_PLAYBACK;
    Config.Rate = Rate;
    Config.Period = PeriodWish;
    Config.Periods = PeriodsWish;
    Result = OpenDefault(Engine->FPcm, Config);
    if (Result != win::MMSYSERR_NOERROR)
        return nullptr;
    Engine->FOut.resize(Engine->FPcm.Period());
    Engine->FOutAt = Engine->FOut.size();
    Result = Engine->FThread.Start("wave-out", [E = Engine.get()] { E->Run(); });
    if (Result != win::MMSYSERR_NOERROR)
        return nullptr;
    GEngine = Engine;
    return Engine;
}

TWaveOutEngine::~TWaveOutEngine() {
    {
        std::lock_guard Guard(FMutex);
        FStopping = true;
    }
    FThread.Join();
    FPcm.Close();
}

TOutputMixer::TStreamId TWaveOutEngine::AddStream(TPlaybackSink& Sink) {
    std::lock_guard Guard(FMutex);
    const auto Id = FMixer.AddStream();
    FSinks.emplace_back(Id, &Sink);
    return Id;
}

void TWaveOutEngine::RemoveStream(TOutputMixer::TStreamId Stream) {
    std::lock_guard Guard(FMutex);
    for (void* Tag : FMixer.Flush(Stream))
        Done(Stream, Tag);
    FMixer.RemoveStream(Stream);
    std::erase_if(FSinks, [Stream](const auto& S) { return S.first == Stream; });
}

bool TWaveOutEngine::Failed() {
    std::lock_guard Guard(FMutex);
    return FFailed;
}

win::MMRESULT TWaveOutEngine::Write(TOutputMixer::TStreamId Stream, void* Tag,
                                    std::vector<std::int16_t> Pcm) {
    std::lock_guard Guard(FMutex);
    if (FFailed)
        return win::MMSYSERR_NODRIVER;
    if (!FMixer.Queue(Stream, Tag, std::move(Pcm)))
        Done(Stream, Tag);
    FThread.Wake();
    return win::MMSYSERR_NOERROR;
}

void TWaveOutEngine::Reset(TOutputMixer::TStreamId Stream) {
    std::lock_guard Guard(FMutex);
    // What of this stream is already in the device's buffer (24 ms at most)
    // still sounds: it is mixed with the other streams and cannot be taken out.
    for (void* Tag : FMixer.Flush(Stream))
        Done(Stream, Tag);
}

void TWaveOutEngine::Done(TOutputMixer::TStreamId Stream, void* Tag) {
    for (const auto& [Id, Sink] : FSinks)
        if (Id == Stream)
            Sink->Played(Tag);
}

void TWaveOutEngine::Fail() {
    // The device is gone: every buffer comes back, and every handle refuses
    // further writes until it is closed and a new one opened.
    FFailed = true;
    for (const auto& [Id, Sink] : FSinks)
        for (void* Tag : FMixer.Flush(Id))
            Done(Id, Tag);
}

void TWaveOutEngine::ReturnPlayed(std::uint64_t Played) {
    std::vector<TOutputMixer::TDone> Finished;
    FMixer.Collect(Played, Finished);
    for (const auto& F : Finished)
        Done(F.Stream, F.Tag);
}

void TWaveOutEngine::Run() {
    std::unique_lock Lock(FMutex);
    while (!FStopping && !FFailed) {
        if (!FPlaying) {
            if (!FMixer.HasUnmixed()) {
                // Nothing to play: sleep until a write, a reset or the close.
                Lock.unlock();
                FThread.Sleep();
                Lock.lock();
                continue;
            }
            if (FPcm.State() != SND_PCM_STATE_PREPARED && FPcm.Prepare() < 0) {
                Fail();
                break;
            }
            FPlaying = true;
        }
        if (!FillDevice(Lock))
            break;
        if (!FMixer.HasOutstanding()) {
            // Everything has been heard: the device stops rather than play
            // silence, since a buffer written onto a running device waits
            // behind its whole buffer (24 ms with PulseAudio), while a restart
            // costs about 7 ms. Only silence is dropped; it counts as written
            // so that positions stay those of the mixer.
            FPcm.Drop();
            FPlaying = false;
            FWritten += FOut.size() - FOutAt;
            FOutAt = FOut.size();
            continue;
        }
        Lock.unlock();
        const auto W = FPcm.Wait(FThread.WakeFd(), PollTimeoutMs);
        Lock.lock();
        if (W == TAlsaPcm::TWait::Failed) {
            Fail();
            break;
        }
    }
    Lock.unlock();
    FPcm.Drop();
}

bool TWaveOutEngine::FillDevice(std::unique_lock<std::mutex>& Lock) {
    const auto Period = FOut.size();
    for (int Round = 0; Round < 64; ++Round) {
        if (FOutAt == FOut.size()) {
            Lock.unlock();
            const long Avail = FPcm.Avail();
            Lock.lock();
            if (Avail == TAlsaPcm::Xrun)
                continue;
            if (Avail < 0) {
                Fail();
                return false;
            }
            if (static_cast<snd_pcm_uframes_t>(Avail) < Period)
                break;
            FMixer.Mix(FOut.data(), Period);
            FOutAt = 0;
        }
        // The mixed period is written outside the lock; only this thread
        // touches FOut.
        Lock.unlock();
        const long N = FPcm.Write(FOut.data() + FOutAt, FOut.size() - FOutAt);
        Lock.lock();
        if (N == TAlsaPcm::Xrun)
            continue;
        if (N < 0) {
            Fail();
            return false;
        }
        FOutAt += static_cast<std::size_t>(N);
        FWritten += static_cast<std::uint64_t>(N);
        if (N == 0)
            break;
    }
    Lock.unlock();
    const long Delay = FPcm.Delay();
    Lock.lock();
    if (Delay < 0 && Delay != TAlsaPcm::Xrun) {
        Fail();
        return false;
    }
    // After an xrun everything written has been heard.
    const auto Queued = static_cast<std::uint64_t>(std::max(Delay, 0L));
    ReturnPlayed(FWritten - std::min(Queued, FWritten));
    return true;
}

} // namespace wave
