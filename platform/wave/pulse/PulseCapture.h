// TPulseCapture: one open capture handle as a record stream of the sound server, read on the main
// thread's loop and handed to its sink.
#pragma once

#include "platform/wave/front/WaveBackend.h"
#include "platform/wave/front/WaveFormat.h"
#include "platform/wave/mmsystem.h"
#include "platform/wave/pulse/CapturePace.h"
#include "platform/wave/pulse/PulseConnection.h"

#include <chrono>
#include <cstdint>
#include <memory>

struct pa_stream;

namespace wave::pulse {

class TPulseCapture final : public TCaptureStream, public TConnectionClient {
public:
    // Stopped until Start.
    TPulseCapture(std::shared_ptr<TPulseConnection> Connection, const TStreamFormat& Format,
                  TCaptureSink& Sink);
    ~TPulseCapture() override;
    TPulseCapture(const TPulseCapture&) = delete;
    TPulseCapture& operator=(const TPulseCapture&) = delete;

    win::MMRESULT Start() override;
    void Reset() override;

    void ConnectionReady() override;
    void ConnectionLost() override;

private:
    void Open();
    void Close();
    void Read();
    void SleepUntilDue();
    void Answered();
    void Deliver(const void* Data, std::size_t Frames);
    void Fail();

    std::shared_ptr<TPulseConnection> FConnection;
    TStreamFormat FFormat;
    TCaptureSink& FSink;
    TCapturePace FPace;
    pa_stream* FStream = nullptr;
    bool FRunning = false;
    bool FFailed = false;
    bool FAwaitingReady = false; // the new stream's readiness
    // The end of the loop's sleep through the server, while one is set; whether a buffer was
    // filled since the last sleep was set; whether the loop stays awake to the server until the
    // next is.
    std::chrono::steady_clock::time_point FSleepEnd{};
    bool FFilled = false;
    bool FAwake = false;
};

} // namespace wave::pulse
