// A Windows station without a window, for the call between Windows and Linux stations: the real
// capture and playback components and the multicast transport on the system's own services.
//   win32_station LOCAL-ADDRESS CHANNEL SECONDS
// Starts a call as "Старт" does, ends it after SECONDS as "Стоп" does, goes on for two more
// seconds (the wire must stay silent), then prints the counters and the most senders played at
// once. Each sender of the call is played by a component of its own, as in the window.
#include "audio/SenderPlayback.h"
#include "audio/WaveFormatBlock.h"
#include "audio/soundin.h"
#include "net/Multicast.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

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

struct TStation {
    TACMIn In{nullptr};
    TSenderPlayback Playback{nullptr};
    long long Sent = 0;
    long long Received = 0;
    std::size_t MostSenders = 0;

    void Receive() {
        char Buffer[2048];
        win::sockaddr_in From{};
        const std::int32_t Count = Multicast::ReceiveData(Buffer, sizeof Buffer, &From);
        if (Count < 0 || !Playback.Active())
            return;
        Received += Count;
        Playback.Play(From, Buffer, Count);
        MostSenders = std::max(MostSenders, Playback.SenderCount());
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: win32_station LOCAL-ADDRESS CHANNEL SECONDS\n");
        return 2;
    }
    win::SetMessageExceptionHandler(
        [](const std::exception& E) { std::printf("error: %s\n", E.what()); });
    TStation Station;
    Station.In.SetBufferSize(225);
    Station.In.SetNumBuffers(4);
    Station.In.OnBufferFull = [&](win::TObject*, void* Data, std::int32_t Size) {
        Multicast::SendData(Data, Size);
        Station.Sent += Size;
    };
    Multicast::NotifyWindow = win::AllocateHWnd([&](win::TMessage& Message) {
        if (Message.Msg == Multicast::WM_SOCKETREAD)
            Station.Receive();
    });
    try {
        Station.In.Open(VoiceFormat());
        Multicast::LocalAddress = argv[1];
        Multicast::GroupAddress = argv[2];
        Multicast::InitNetwork();
        Station.Playback.Open(VoiceFormat());
        Multicast::StartMulticast();
        std::printf("started\n");
        std::fflush(stdout);
        RunFor(std::chrono::milliseconds(std::atoi(argv[3]) * 1000));
        Multicast::StopMulticast();
        Station.In.Close();
        Station.Playback.Close();
        std::printf("stopped\n");
        std::fflush(stdout);
        RunFor(std::chrono::milliseconds(2000));
    } catch (const std::exception& E) {
        std::printf("error: %s\n", E.what());
        return 1;
    }
    std::printf("sent=%lld received=%lld senders=%zu\n", Station.Sent, Station.Received,
                Station.MostSenders);
    win::DeallocateHWnd(Multicast::NotifyWindow);
    return 0;
}
