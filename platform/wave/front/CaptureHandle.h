// TCaptureHandle: one open wave-in handle over a backend's capture stream: the queued buffers,
// each filled with whole units only, and the GSM coding of what the stream records.
#pragma once

#include "platform/wave/front/CaptureQueue.h"
#include "platform/wave/front/GsmCodec.h"
#include "platform/wave/front/WaveBackend.h"
#include "platform/wave/front/WaveFormat.h"
#include "platform/wave/front/WaveHeader.h"
#include "platform/wave/mmsystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace wave {

class TCaptureHandle final : public TLockedHeaders, public TCaptureSink {
public:
    // Stopped until Start; null with the result code when no stream opens.
    static std::shared_ptr<TCaptureHandle> Open(const TWaveBackend& Backend,
                                                const TStreamFormat& Format, win::HWND Window,
                                                win::HWAVEIN Handle, win::MMRESULT& Result);
    TCaptureHandle(const TCaptureHandle&) = delete;
    TCaptureHandle& operator=(const TCaptureHandle&) = delete;

    win::MMRESULT AddBuffer(win::WAVEHDR* Header, win::UINT Size);
    win::MMRESULT Start();
    // Stops at once; every queued buffer comes back with what it holds.
    void Reset();
    bool HasQueued();

    std::size_t Captured(const void* Data, std::size_t Frames) override;
    void Lost() override;
    std::size_t FramesToGo() override;
    void Failed() override;

private:
    TCaptureHandle(const TStreamFormat& Format, win::HWND Window, win::HWAVEIN Handle)
        : FFormat(Format), FWindow(Window), FHandle(Handle), FQueue(Format.Unit) {}
    void FlushQueue();

    TStreamFormat FFormat;
    win::HWND FWindow;
    win::HWAVEIN FHandle;
    // FLock: everything below, and the flags and data of every queued header.
    TGsmCodec FCodec;
    TCaptureQueue FQueue;
    std::vector<std::int16_t> FSamples; // GSM: what waits for a whole block
    bool FFailed = false;
    std::unique_ptr<TCaptureStream> FStream; // last: gone before what it reports to
};

} // namespace wave
