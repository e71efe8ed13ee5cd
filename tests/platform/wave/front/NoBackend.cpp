// A backend that fails the test which reaches it: what the front refuses, it refuses alone.
#include "platform/wave/front/WaveBackend.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<wave::TPlaybackStream> OpenPlayback(wave::TPlaybackSink&, win::MMRESULT& Result) {
    ADD_FAILURE() << "a playback stream was opened";
    Result = win::MMSYSERR_ERROR;
    return nullptr;
}

std::unique_ptr<wave::TCaptureStream> OpenCapture(const wave::TStreamFormat&, wave::TCaptureSink&,
                                                  win::MMRESULT& Result) {
    ADD_FAILURE() << "a capture stream was opened";
    Result = win::MMSYSERR_ERROR;
    return nullptr;
}

} // namespace

const wave::TWaveBackend& wave::ChosenWaveBackend() {
    static const TWaveBackend None{"none", OpenPlayback, OpenCapture};
    return None;
}
