// playing_handles: the cost of COUNT playback handles playing at once through the sound server's
// own streams. Each handle keeps 600 ms of a tone queued in 120 ms buffers, as a talker's
// hold-back does, and writes the next as one comes back. Prints, per count, the process's CPU
// (user + system, % of one core) and wake-ups (voluntary context switches) per second.
//   playing_handles SECONDS COUNT...
#include "platform/messages/messages.h"
#include "platform/wave/mmsystem.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

struct TBuffer {
    std::vector<std::int16_t> Data = std::vector<std::int16_t>(960);
    win::WAVEHDR Header{};
};

struct TUsage {
    double Cpu;
    long Wakes;
};

TUsage Now() {
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    const auto Seconds = [](const timeval& T) {
        return double(T.tv_sec) + double(T.tv_usec) / 1e6;
    };
    return {Seconds(U.ru_utime) + Seconds(U.ru_stime), U.ru_nvcsw};
}

void Run(double Seconds, int Count) {
    std::map<win::WAVEHDR*, win::HWAVEOUT> Owner;
    std::vector<std::unique_ptr<TBuffer>> Buffers;
    std::vector<win::HWAVEOUT> Outs;
    std::map<win::HWAVEOUT, std::size_t> Phase;
    const auto Fill = [&](win::HWAVEOUT Out, TBuffer& B) {
        const double Hz = 200.0 + 100.0 * double(Outs.size() % 36);
        for (auto& S : B.Data)
            S = static_cast<std::int16_t>(700 *
                                          std::sin(2 * M_PI * Hz * double(Phase[Out]++) / 8000));
        win::waveOutWrite(Out, &B.Header, sizeof B.Header);
    };
    bool Stopping = false;
    win::HWND Window = win::AllocateHWnd([&](win::TMessage& M) {
        if (M.Msg != win::MM_WOM_DONE || Stopping)
            return;
        auto* H = reinterpret_cast<win::WAVEHDR*>(M.LParam);
        for (auto& B : Buffers)
            if (&B->Header == H)
                Fill(Owner[H], *B);
    });
    win::WAVEFORMATEX Format{1, 1, 8000, 16000, 2, 16, 0};
    for (int K = 0; K < Count; ++K) {
        win::HWAVEOUT Out = nullptr;
        if (win::waveOutOpen(&Out, win::WAVE_MAPPER, &Format,
                             reinterpret_cast<win::DWORD_PTR>(Window), 0,
                             win::CALLBACK_WINDOW) != 0) {
            std::fprintf(stderr, "playing_handles: open failed\n");
            std::exit(1);
        }
        Outs.push_back(Out);
        for (int I = 0; I < 5; ++I) {
            Buffers.push_back(std::make_unique<TBuffer>());
            TBuffer& B = *Buffers.back();
            B.Header.lpData = reinterpret_cast<char*>(B.Data.data());
            B.Header.dwBufferLength = 1920;
            win::waveOutPrepareHeader(Out, &B.Header, sizeof B.Header);
            Owner[&B.Header] = Out;
            Fill(Out, B);
        }
    }
    QEventLoop Loop;
    QTimer::singleShot(1000, &Loop, &QEventLoop::quit); // settle
    Loop.exec();
    const TUsage From = Now();
    QTimer::singleShot(int(Seconds * 1000), &Loop, &QEventLoop::quit);
    Loop.exec();
    const TUsage To = Now();
    std::printf("handles %2d: cpu %5.2f %%  wake-ups %6.1f /s\n", Count,
                100 * (To.Cpu - From.Cpu) / Seconds, double(To.Wakes - From.Wakes) / Seconds);
    Stopping = true;
    for (auto Out : Outs) {
        win::waveOutReset(Out);
        win::waveOutClose(Out);
    }
    QTimer::singleShot(300, &Loop, &QEventLoop::quit);
    Loop.exec();
    win::DeallocateHWnd(Window);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const double Seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    for (int I = 2; I < argc; ++I)
        Run(Seconds, std::atoi(argv[I]));
    return 0;
}
