// A backend for the front's own tests: it opens streams only while a test allows it, failing the
// test otherwise, and keeps what the front hands it for the test to look at and answer.
#pragma once

#include "platform/wave/front/WaveBackend.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fake {

struct TPlayback final : wave::TPlaybackStream {
    wave::TPlaybackSink* Sink = nullptr;
    bool FailedNow = false;                            // what Failed() says
    win::MMRESULT WriteResult = win::MMSYSERR_NOERROR; // what Write says; taken only when 0
    std::vector<std::pair<void*, std::vector<std::int16_t>>> Written; // not yet played
    std::string Name;

    bool Failed() override { return FailedNow; }
    win::MMRESULT Write(void* Tag, std::vector<std::int16_t> Pcm) override;
    void Reset() override;
    void SetName(const char* Utf8Name) override { Name = Utf8Name; }
    // The oldest written buffer, played.
    void PlayOldest();
};

struct TCapture final : wave::TCaptureStream {
    wave::TCaptureSink* Sink = nullptr;
    int Starts = 0;
    // The sink's frames to go at each reset: a reset reaches the stream while its buffers are
    // still queued.
    std::vector<std::size_t> ToGoAtReset;

    win::MMRESULT Start() override {
        ++Starts;
        return win::MMSYSERR_NOERROR;
    }
    void Reset() override { ToGoAtReset.push_back(Sink->FramesToGo()); }
};

// While true, opens succeed and the last streams opened are these; destroyed with their handles.
inline bool GOpens = false;
inline TPlayback* GPlayback = nullptr;
inline TCapture* GCapture = nullptr;

} // namespace fake
