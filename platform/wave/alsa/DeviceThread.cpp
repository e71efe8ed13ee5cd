#include "platform/wave/alsa/DeviceThread.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace wave {

win::MMRESULT OpenDefault(TAlsaPcm& Pcm, const TAlsaPcm::TConfig& Config) {
    switch (Pcm.Open("default", Config)) {
    case TAlsaPcm::TOpenResult::NoDevice:
        return win::MMSYSERR_BADDEVICEID;
    case TAlsaPcm::TOpenResult::BadFormat:
        return win::WAVERR_BADFORMAT;
    case TAlsaPcm::TOpenResult::Ok:
        break;
    }
    return win::MMSYSERR_NOERROR;
}

TDeviceThread::~TDeviceThread() {
    if (FWake >= 0)
        close(FWake);
}

win::MMRESULT TDeviceThread::Start(const char* Name, std::function<void()> Body) {
    FWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (FWake < 0)
        return win::MMSYSERR_NOMEM;
    try {
        FThread = std::thread([Name, Body = std::move(Body)] {
            pthread_setname_np(pthread_self(), Name);
            Body();
        });
    } catch (const std::system_error&) {
        return win::MMSYSERR_NOMEM;
    }
    return win::MMSYSERR_NOERROR;
}

void TDeviceThread::Join() {
    if (!FThread.joinable())
        return;
    Wake();
    FThread.join();
}

void TDeviceThread::Wake() {
    const std::uint64_t One = 1;
    [[maybe_unused]] auto R = write(FWake, &One, sizeof One);
}

void TDeviceThread::Sleep() {
    struct pollfd P {
        FWake, POLLIN, 0
    };
    poll(&P, 1, -1);
    std::uint64_t Count = 0;
    [[maybe_unused]] auto R = read(FWake, &Count, sizeof Count);
}

} // namespace wave
