// TDeviceThread: the thread that serves an open device, and the eventfd that wakes it; and the
// opening of the device itself, with the result code that the wave services answer for it.
#pragma once

#include "platform/wave/alsa/AlsaPcm.h"
#include "platform/wave/mmsystem.h"

#include <functional>
#include <thread>

namespace wave {

// Opens ALSA's "default" PCM, which stands for device 0 and the wave mapper alike.
win::MMRESULT OpenDefault(TAlsaPcm& Pcm, const TAlsaPcm::TConfig& Config);

class TDeviceThread {
public:
    TDeviceThread() = default;
    ~TDeviceThread(); // after Join
    TDeviceThread(const TDeviceThread&) = delete;
    TDeviceThread& operator=(const TDeviceThread&) = delete;

    // Makes the eventfd, then runs Body on a thread called Name; MMSYSERR_NOMEM when either
    // cannot be had.
    win::MMRESULT Start(const char* Name, std::function<void()> Body);
    // Wakes the thread and waits for Body to return, as it must once it sees the stop that the
    // caller has set. Nothing happens when it was never started.
    void Join();

    void Wake();
    // Sleeps until Wake, and takes the wake-up.
    void Sleep();
    // For polls that a wake-up must also end (TAlsaPcm::Wait drains it).
    int WakeFd() const { return FWake; }

private:
    int FWake = -1;
    std::thread FThread;
};

} // namespace wave
