// TWaveInDevice: one capture stream of ALSA's default device, read on a thread of its own and
// handed to its sink.
#pragma once

#include "platform/wave/alsa/AlsaPcm.h"
#include "platform/wave/alsa/DeviceThread.h"
#include "platform/wave/front/WaveBackend.h"
#include "platform/wave/front/WaveFormat.h"
#include "platform/wave/mmsystem.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace wave {

class TWaveInDevice final : public TCaptureStream {
public:
    // Opens the device stopped; null with the result code when it cannot.
    static std::unique_ptr<TWaveInDevice> Open(const TStreamFormat& Format, TCaptureSink& Sink,
                                               win::MMRESULT& Result);
    ~TWaveInDevice() override;
    TWaveInDevice(const TWaveInDevice&) = delete;
    TWaveInDevice& operator=(const TWaveInDevice&) = delete;

    win::MMRESULT Start() override;
    void Reset() override;

private:
    TWaveInDevice(const TStreamFormat& Format, TCaptureSink& Sink);
    void Run();
    void Capture(std::uint64_t Generation);
    void Deliver(const std::uint8_t* Data, std::size_t Frames, std::uint64_t Generation);
    void Fail();
    bool Current(std::uint64_t Generation) const {
        return FRunning && !FStopping && Generation == FGeneration;
    }

    TStreamFormat FFormat;
    TCaptureSink& FSink;
    TAlsaPcm FPcm; // only the thread uses it once open
    TDeviceThread FThread;

    // Guards everything below; held while the sink is told, so that nothing recorded before a
    // reset reaches it after.
    std::mutex FMutex;
    bool FRunning = false;
    bool FStopping = false;
    bool FFailed = false;
    std::uint64_t FGeneration = 0; // moves on at every start and reset
};

} // namespace wave
