// A Windows station without a window, for the call between Windows and Linux stations: the real
// capture and playback components and the multicast transport on the system's own services,
// joined by the call control that the window uses.
//   win32_station LOCAL-ADDRESS CHANNEL SECONDS
// Starts a call as "Старт" does, ends it after SECONDS as "Стоп" does, goes on for two more
// seconds (the wire must stay silent), then prints the counters and the most senders played at
// once. Each sender of the call is played by a component of its own, as in the window.
#include "app/CallControl.h"
#include "audio/SenderPlayback.h"
#include "audio/soundin.h"
#include "audio/soundout.h"
#include "net/Multicast.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

namespace {

using Clock = std::chrono::steady_clock;

// Woken only by a message or the end: a station that polled the queue would add the wake-ups'
// cost to every figure of the call.
void RunFor(std::chrono::milliseconds Time) {
    const auto Until = Clock::now() + Time;
    for (auto Now = Clock::now(); Now < Until; Now = Clock::now()) {
        const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Until - Now);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(Left.count()),
                                    QS_ALLINPUT);
        MSG Message;
        while (::PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&Message);
    }
}

void LogLine(const std::string& Line) {
    std::fprintf(stderr, "win32_station: %s\n", Line.c_str());
}

// The window's components, and its counters as the captions that it keeps them in.
struct TStation {
    TACMIn In{nullptr};
    TACMOut Out{nullptr};
    TSenderPlayback Playback{nullptr};
    TCallControl Call{In, Out, Playback, LogLine};
    std::string Sent = "0";
    std::string Received = "0";
    std::size_t MostSenders = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: win32_station LOCAL-ADDRESS CHANNEL SECONDS\n");
        return 2;
    }
    TStation Station;
    win::SetMessageExceptionHandler([&](const std::exception& E) {
        Station.Call.ErrorShown(E.what());
        std::printf("error: %s\n", E.what());
    });
    Station.Call.OnBufferSent = [&](win::TObject*, void*, std::int32_t Size) {
        Station.Sent = CounterAfter(Station.Sent, Size);
    };
    Station.Call.OnReceived = [&](std::int32_t Bytes) {
        Station.Received = CounterAfter(Station.Received, Bytes);
    };
    const win::HWND NotifyWindow = win::AllocateHWnd([&](win::TMessage& Message) {
        if (Message.Msg != Multicast::WM_SOCKETREAD)
            return;
        Station.Call.ReceiveAndPlay();
        Station.MostSenders = std::max(Station.MostSenders, Station.Playback.SenderCount());
    });
    try {
        Station.Call.Start(argv[1], argv[2], NotifyWindow);
        std::printf("started\n");
        std::fflush(stdout);
        RunFor(std::chrono::milliseconds(std::atoi(argv[3]) * 1000));
        Station.Call.Stop();
        std::printf("stopped\n");
        std::fflush(stdout);
        RunFor(std::chrono::milliseconds(2000));
    } catch (const std::exception& E) {
        Station.Call.ErrorShown(E.what());
        std::printf("error: %s\n", E.what());
        return 1;
    }
    std::printf("sent=%s received=%s senders=%zu\n", Station.Sent.c_str(), Station.Received.c_str(),
                Station.MostSenders);
    win::DeallocateHWnd(NotifyWindow);
    return 0;
}
