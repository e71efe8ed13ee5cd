#include "tests/platform/wave/front/FakeBackend.h"

#include <gtest/gtest.h>

#include <memory>

namespace fake {

win::MMRESULT TPlayback::Write(void* Tag, std::vector<std::int16_t> Pcm) {
    if (WriteResult == win::MMSYSERR_NOERROR)
        Written.emplace_back(Tag, std::move(Pcm));
    return WriteResult;
}

void TPlayback::Reset() {
    auto All = std::move(Written);
    Written.clear();
    for (auto& [Tag, Pcm] : All)
        Sink->Played(Tag);
}

void TPlayback::PlayOldest() {
    ASSERT_FALSE(Written.empty());
    void* Tag = Written.front().first;
    Written.erase(Written.begin());
    Sink->Played(Tag);
}

namespace {

std::unique_ptr<wave::TPlaybackStream> OpenPlayback(wave::TPlaybackSink& Sink,
                                                    win::MMRESULT& Result) {
    if (!GOpens) {
        ADD_FAILURE() << "a playback stream was opened";
        Result = win::MMSYSERR_ERROR;
        return nullptr;
    }
    auto Stream = std::make_unique<TPlayback>();
    Stream->Sink = &Sink;
    GPlayback = Stream.get();
    return Stream;
}

std::unique_ptr<wave::TCaptureStream> OpenCapture(const wave::TStreamFormat&,
                                                  wave::TCaptureSink& Sink, win::MMRESULT& Result) {
    if (!GOpens) {
        ADD_FAILURE() << "a capture stream was opened";
        Result = win::MMSYSERR_ERROR;
        return nullptr;
    }
    auto Stream = std::make_unique<TCapture>();
    Stream->Sink = &Sink;
    GCapture = Stream.get();
    return Stream;
}

} // namespace
} // namespace fake

const wave::TWaveBackend& wave::ChosenWaveBackend() {
    static const TWaveBackend Fake{"fake", fake::OpenPlayback, fake::OpenCapture};
    return Fake;
}
