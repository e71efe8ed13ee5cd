// TPulseCapture: one open capture handle as a record stream of the sound server, read on the main
// thread's loop into the queued buffers (GSM: whole 65-byte blocks).
#pragma once

#include "platform/messages/messages.h"
#include "platform/wave/linux/CaptureQueue.h"
#include "platform/wave/linux/GsmCodec.h"
#include "platform/wave/linux/WaveFormat.h"
#include "platform/wave/mmsystem.h"
#include "platform/wave/pulse/CapturePace.h"
#include "platform/wave/pulse/PulseConnection.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

struct pa_stream;

namespace wave::pulse {

class TPulseCapture final : public TConnectionClient {
public:
    // Stopped until Start. Valid() is false when the codec could not be made.
    TPulseCapture(std::shared_ptr<TPulseConnection> Connection, const TStreamFormat& Format,
                  win::HWND Window, win::HWAVEIN Handle);
    ~TPulseCapture();
    TPulseCapture(const TPulseCapture&) = delete;
    TPulseCapture& operator=(const TPulseCapture&) = delete;
    bool Valid() const { return !FFormat.Gsm || FCodec.Valid(); }

    win::MMRESULT AddBuffer(win::WAVEHDR* Header, win::UINT Size);
    win::MMRESULT Start();
    // Stops at once; every queued buffer comes back with what it holds.
    void Reset();
    bool HasQueued() const { return !FQueue.Empty(); }

    void ConnectionReady() override;
    void ConnectionLost() override;

private:
    void Open();
    void Close();
    void Read();
    void SleepUntilDue();
    void Answered();
    void Deliver(const std::uint8_t* Data, std::size_t Bytes);
    void Fail();
    void Done(const std::vector<win::WAVEHDR*>& Headers);

    std::shared_ptr<TPulseConnection> FConnection;
    TStreamFormat FFormat;
    win::HWND FWindow;
    win::HWAVEIN FHandle;
    TGsmCodec FCodec;
    TCaptureQueue FQueue;
    std::vector<std::int16_t> FSamples; // GSM: what waits for a whole block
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
