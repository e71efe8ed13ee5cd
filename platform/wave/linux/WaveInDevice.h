// TWaveInDevice: one open capture handle, read from ALSA on a thread of its own into the queued
// buffers.
#pragma once

#include "platform/messages/messages.h"
#include "platform/wave/linux/AlsaPcm.h"
#include "platform/wave/linux/CaptureQueue.h"
#include "platform/wave/linux/DeviceThread.h"
#include "platform/wave/linux/GsmCodec.h"
#include "platform/wave/linux/WaveFormat.h"
#include "platform/wave/mmsystem.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace wave {

class TWaveInDevice {
public:
    // Opens the device stopped; null with the result code when it cannot.
    static std::unique_ptr<TWaveInDevice> Open(const TStreamFormat& Format, win::HWND Window,
                                               win::HWAVEIN Handle, win::MMRESULT& Result);
    ~TWaveInDevice();
    TWaveInDevice(const TWaveInDevice&) = delete;
    TWaveInDevice& operator=(const TWaveInDevice&) = delete;

    win::MMRESULT Prepare(win::WAVEHDR* Header, win::UINT Size);
    win::MMRESULT Unprepare(win::WAVEHDR* Header, win::UINT Size);
    win::MMRESULT AddBuffer(win::WAVEHDR* Header, win::UINT Size);
    win::MMRESULT Start();
    // Stops at once; every queued buffer comes back with what it holds.
    void Reset();
    bool HasQueued();

private:
    TWaveInDevice(const TStreamFormat& Format, win::HWND Window, win::HWAVEIN Handle);
    void Run();
    void Capture(std::uint64_t Generation);
    void Deliver(const std::uint8_t* Data, std::size_t Bytes, std::uint64_t Generation);
    void Fail();
    void Done(const std::vector<win::WAVEHDR*>& Headers);
    bool Current(std::uint64_t Generation) const {
        return FRunning && !FStopping && Generation == FGeneration;
    }

    TStreamFormat FFormat;
    win::HWND FWindow;
    win::HWAVEIN FHandle;
    TAlsaPcm FPcm;    // only the thread uses it once open
    TGsmCodec FCodec; // likewise
    TDeviceThread FThread;

    std::mutex FMutex; // guards everything below and the flags and data of every queued header
    TCaptureQueue FQueue;
    bool FRunning = false;
    bool FStopping = false;
    bool FFailed = false;
    std::uint64_t FGeneration = 0; // moves on at every start and reset
};

} // namespace wave
