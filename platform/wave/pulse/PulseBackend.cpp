// Sound through the sound server's own API (PulseAudio, or PipeWire's pulse service): the
// server's default sink and source; a playback handle is a stream of its own that the server
// mixes (up to MaxServerStreams of them; the handles beyond share one stream that is mixed here),
// and everything runs on the main thread's loop.
#include "platform/wave/front/WaveBackend.h"
#include "platform/wave/pulse/MixedPlayback.h"
#include "platform/wave/pulse/PulseCapture.h"
#include "platform/wave/pulse/PulseConnection.h"
#include "platform/wave/pulse/PulsePlayback.h"

#include <memory>
#include <string>
#include <utility>

namespace wave::pulse {
namespace {

// Handles that hold a place among this process's own streams; on the main thread only.
int GOwnStreams = 0;

// A handle takes its way to the server at its first write: a stream of its own while there are
// places, the mixed stream otherwise, and keeps it until it is closed.
class TPulseOut final : public TPlaybackStream {
public:
    TPulseOut(std::shared_ptr<TPulseConnection> Connection, TPlaybackSink& Sink)
        : FConnection(std::move(Connection)), FSink(Sink) {}
    ~TPulseOut() override {
        if (FOwn != nullptr)
            --GOwnStreams;
        if (FMixed != nullptr)
            FMixed->Leave(FMember);
    }
    TPulseOut(const TPulseOut&) = delete;
    TPulseOut& operator=(const TPulseOut&) = delete;

    bool Failed() override {
        return FOwn != nullptr ? FOwn->Failed() : FMixed != nullptr && FMixed->Failed();
    }
    win::MMRESULT Write(void* Tag, std::vector<std::int16_t> Pcm) override {
        Route();
        return FOwn != nullptr ? FOwn->Write(Tag, std::move(Pcm))
                               : FMixed->Write(FMember, Tag, std::move(Pcm));
    }
    void Reset() override {
        if (FOwn != nullptr)
            FOwn->Reset();
        else if (FMixed != nullptr)
            FMixed->Reset(FMember);
    }
    // The mixed stream keeps its own name: it carries several senders.
    void SetName(const char* Utf8Name) override {
        FName = Utf8Name;
        if (FOwn != nullptr)
            FOwn->SetName(FName);
    }

private:
    void Route() {
        if (FOwn != nullptr || FMixed != nullptr)
            return;
        if (GOwnStreams < MaxServerStreams) {
            FOwn = std::make_unique<TPulsePlayback>(FConnection, FSink);
            ++GOwnStreams;
            if (!FName.empty())
                FOwn->SetName(FName);
        } else {
            FMixed = TMixedPlayback::Acquire(FConnection);
            FMember = FMixed->Join(FSink);
        }
    }

    std::shared_ptr<TPulseConnection> FConnection;
    TPlaybackSink& FSink;
    std::string FName;
    std::unique_ptr<TPulsePlayback> FOwn;
    std::shared_ptr<TMixedPlayback> FMixed;
    TMixedPlayback::TMemberId FMember = 0;
};

std::unique_ptr<TPlaybackStream> OpenPlayback(TPlaybackSink& Sink, win::MMRESULT& Result) {
    auto Connection = TPulseConnection::Acquire(Result);
    if (Connection == nullptr)
        return nullptr;
    return std::make_unique<TPulseOut>(std::move(Connection), Sink);
}

std::unique_ptr<TCaptureStream> OpenCapture(const TStreamFormat& Format, TCaptureSink& Sink,
                                            win::MMRESULT& Result) {
    auto Connection = TPulseConnection::Acquire(Result);
    if (Connection == nullptr)
        return nullptr;
    return std::make_unique<TPulseCapture>(std::move(Connection), Format, Sink);
}

} // namespace
} // namespace wave::pulse

namespace wave {

const TWaveBackend& PulseBackend() {
    static const TWaveBackend Backend{"the sound server", pulse::OpenPlayback, pulse::OpenCapture};
    return Backend;
}

} // namespace wave
