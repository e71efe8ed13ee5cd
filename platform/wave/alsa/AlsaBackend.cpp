// Sound through ALSA's default device: every playback stream is mixed here into the device's one
// output stream, and each capture stream reads the device on a thread of its own.
#include "platform/wave/alsa/WaveInDevice.h"
#include "platform/wave/alsa/WaveOutEngine.h"
#include "platform/wave/front/WaveBackend.h"

#include <memory>
#include <utility>

namespace wave {
namespace {

class TAlsaPlayback final : public TPlaybackStream {
public:
    TAlsaPlayback(std::shared_ptr<TWaveOutEngine> Engine, TPlaybackSink& Sink)
        : FEngine(std::move(Engine)), FStream(FEngine->AddStream(Sink)) {}
    ~TAlsaPlayback() override { FEngine->RemoveStream(FStream); }
    TAlsaPlayback(const TAlsaPlayback&) = delete;
    TAlsaPlayback& operator=(const TAlsaPlayback&) = delete;

    bool Failed() override { return FEngine->Failed(); }
    win::MMRESULT Write(void* Tag, std::vector<std::int16_t> Pcm) override {
        return FEngine->Write(FStream, Tag, std::move(Pcm));
    }
    void Reset() override { FEngine->Reset(FStream); }
    // Every stream is mixed into the one output, which has nothing of its own to name.
    void SetName(const char*) override {}

private:
    std::shared_ptr<TWaveOutEngine> FEngine;
    TOutputMixer::TStreamId FStream;
};

std::unique_ptr<TPlaybackStream> OpenPlayback(TPlaybackSink& Sink, win::MMRESULT& Result) {
    auto Engine = TWaveOutEngine::Acquire(Result);
    if (Engine == nullptr)
        return nullptr;
    return std::make_unique<TAlsaPlayback>(std::move(Engine), Sink);
}

std::unique_ptr<TCaptureStream> OpenCapture(const TStreamFormat& Format, TCaptureSink& Sink,
                                            win::MMRESULT& Result) {
    return TWaveInDevice::Open(Format, Sink, Result);
}

} // namespace

const TWaveBackend& AlsaBackend() {
    static const TWaveBackend Backend{"ALSA", OpenPlayback, OpenCapture};
    return Backend;
}

} // namespace wave
