// Figures of the Linux wave services on the sound device at hand: CPU per second of audio and added
// latency.
//
// Run it through bench/run-wave-bench.sh, which gives it a private PulseAudio server with
// something spoken into the microphone. It prints figures and asserts nothing about time.
#include "audio/WaveFormatBlock.h"
#include "platform/linux/GsmCodec.h"
#include "platform/messages.h"
#include "platform/mmsystem.h"
#include "tests/platform/linux/wave/Signals.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr win::UINT HdrSize = sizeof(win::WAVEHDR);

double CpuSeconds() {
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) / 1e9;
}

double Ms(Clock::duration D) {
    return std::chrono::duration<double, std::milli>(D).count();
}

void Pump(Clock::time_point Until) {
    while (Clock::now() < Until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(500);
    }
}

struct TBuffer {
    std::vector<char> Data;
    win::WAVEHDR Header{};
    explicit TBuffer(std::vector<char> Bytes) : Data(std::move(Bytes)) {
        Header.lpData = Data.data();
        Header.dwBufferLength = static_cast<win::DWORD>(Data.size());
    }
};

std::vector<std::uint8_t> Encode(const std::vector<std::int16_t>& Pcm) {
    wave::TGsmCodec Codec;
    std::vector<std::uint8_t> Blocks(Pcm.size() / 320 * 65);
    for (std::size_t B = 0; B < Pcm.size() / 320; ++B)
        Codec.Encode(Pcm.data() + B * 320, Blocks.data() + B * 65);
    return Blocks;
}

void CodecAlone() {
    const auto Voice = test::VoiceLike(8000 * 60);
    const double C0 = CpuSeconds();
    const auto Blocks = Encode(Voice);
    const double C1 = CpuSeconds();
    wave::TGsmCodec Codec;
    std::vector<std::int16_t> Out(320);
    for (std::size_t B = 0; B < Blocks.size() / 65; ++B)
        Codec.Decode(Blocks.data() + B * 65, Out.data());
    const double C2 = CpuSeconds();
    std::printf("codec alone        encode %.3f ms CPU per s of audio, decode %.3f ms\n",
                (C1 - C0) * 1000 / 60, (C2 - C1) * 1000 / 60);
}

// The capture component's way: four buffers of 225 bytes, each given back when full.
void Capture(double Seconds) {
    const TWaveFormatBlock Voice = VoiceFormat();
    std::size_t Bytes = 0, Buffers = 0, Whole = 0;
    const win::HWND Window = win::AllocateHWnd([&](win::TMessage& M) {
        if (M.Msg != win::MM_WIM_DATA)
            return;
        auto* H = reinterpret_cast<win::WAVEHDR*>(M.LParam);
        Bytes += H->dwBytesRecorded;
        ++Buffers;
        Whole += H->dwBytesRecorded % 65 == 0;
        win::waveInAddBuffer(reinterpret_cast<win::HWAVEIN>(M.WParam), H, HdrSize);
    });
    win::HWAVEIN In = nullptr;
    if (const auto R =
            win::waveInOpen(&In, 0, &Voice.Header, reinterpret_cast<win::DWORD_PTR>(Window), 0,
                            win::CALLBACK_WINDOW | win::WAVE_MAPPED)) {
        std::printf("capture            waveInOpen failed: %u\n", R);
        win::DeallocateHWnd(Window);
        return;
    }
    std::vector<std::unique_ptr<TBuffer>> Headers;
    for (int I = 0; I < 4; ++I) {
        Headers.push_back(std::make_unique<TBuffer>(std::vector<char>(225)));
        win::waveInPrepareHeader(In, &Headers.back()->Header, HdrSize);
        win::waveInAddBuffer(In, &Headers.back()->Header, HdrSize);
    }
    win::waveInStart(In);
    Pump(Clock::now() + 500ms);
    const std::size_t Bytes0 = Bytes;
    const double C0 = CpuSeconds();
    const auto T0 = Clock::now();
    Pump(T0 + std::chrono::milliseconds(static_cast<long>(Seconds * 1000)));
    const double C1 = CpuSeconds();
    const double Wall = Ms(Clock::now() - T0) / 1000;
    const double Audio = static_cast<double>(Bytes - Bytes0) / 1625.0;
    win::waveInReset(In);
    QCoreApplication::processEvents();
    win::waveInClose(In);
    win::DeallocateHWnd(Window);
    std::printf(
        "capture+encode     %.3f ms CPU per s of audio (%.1f s captured in %.1f s; %zu buffers, "
        "%zu of whole blocks)\n",
        (C1 - C0) * 1000 / Audio, Audio, Wall, Buffers, Whole);
}

struct TPlayback {
    win::HWAVEOUT Out = nullptr;
    win::HWND Window = nullptr;
    std::deque<std::unique_ptr<TBuffer>> Live;
    std::vector<std::pair<win::WAVEHDR*, Clock::time_point>> Done;

    bool Open() {
        Window = win::AllocateHWnd([this](win::TMessage& M) {
            if (M.Msg == win::MM_WOM_DONE)
                Done.emplace_back(reinterpret_cast<win::WAVEHDR*>(M.LParam), Clock::now());
        });
        const TWaveFormatBlock Voice = VoiceFormat();
        return win::waveOutOpen(&Out, 0, &Voice.Header, reinterpret_cast<win::DWORD_PTR>(Window), 0,
                                win::CALLBACK_WINDOW | win::WAVE_MAPPED) == 0;
    }
    win::WAVEHDR* Write(const std::uint8_t* Data, std::size_t Size) {
        Live.push_back(std::make_unique<TBuffer>(std::vector<char>(Data, Data + Size)));
        win::WAVEHDR* H = &Live.back()->Header;
        win::waveOutPrepareHeader(Out, H, HdrSize);
        win::waveOutWrite(Out, H, HdrSize);
        return H;
    }
    void Close() {
        win::waveOutReset(Out);
        QCoreApplication::processEvents();
        win::waveOutClose(Out);
        win::DeallocateHWnd(Window);
    }
};

// The playback component's way: five datagrams at once, then one every 120 ms.
void Playback(double Seconds) {
    const auto Blocks = Encode(test::VoiceLike(static_cast<std::size_t>(8000 * (Seconds + 2))));
    TPlayback P;
    if (!P.Open()) {
        std::printf("decode+playback    waveOutOpen failed\n");
        return;
    }
    const std::size_t Datagrams = Blocks.size() / 195;
    const double C0 = CpuSeconds();
    const auto T0 = Clock::now();
    std::size_t Sent = 0;
    for (; Sent < 5; ++Sent)
        P.Write(Blocks.data() + Sent * 195, 195);
    for (auto Next = T0 + 120ms; Sent < Datagrams && Ms(Clock::now() - T0) < Seconds * 1000;
         Next += 120ms, ++Sent) {
        Pump(Next);
        P.Write(Blocks.data() + Sent * 195, 195);
    }
    Pump(Clock::now() + 1000ms);
    const double C1 = CpuSeconds();
    const double Audio = static_cast<double>(P.Done.size()) * 0.120;
    std::printf(
        "decode+playback    %.3f ms CPU per s of audio (%zu datagrams written, %zu played)\n",
        (C1 - C0) * 1000 / Audio, Sent, P.Done.size());
    P.Close();
}

// One datagram (120 ms) onto an empty queue: what passes between the write
// and its done, beyond the 120 ms of its own audio, is the layer's delay.
void Latency() {
    const auto Blocks = Encode(test::VoiceLike(960));
    for (const bool Warm : {false, true}) {
        std::vector<double> Added;
        TPlayback P;
        if (!P.Open()) {
            std::printf("latency            waveOutOpen failed\n");
            return;
        }
        for (int Round = 0; Round < 10; ++Round) {
            // Cold: the output has stopped (after its half second of linger);
            // warm: it still runs, playing silence.
            Pump(Clock::now() + (Warm ? 150ms : 900ms));
            P.Done.clear();
            const auto T0 = Clock::now();
            win::WAVEHDR* H = P.Write(Blocks.data(), 195);
            while (P.Done.empty() && Clock::now() - T0 < 2s)
                Pump(Clock::now() + 1ms);
            if (!P.Done.empty() && P.Done.front().first == H)
                Added.push_back(Ms(P.Done.front().second - T0) - 120.0);
        }
        P.Close();
        std::sort(Added.begin(), Added.end());
        if (Added.empty())
            continue;
        std::printf(
            "added latency      %s output: median %.1f ms, min %.1f, max %.1f (%zu rounds)\n",
            Warm ? "running" : "stopped", Added[Added.size() / 2], Added.front(), Added.back(),
            Added.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const double Seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    std::printf("Linux wave services, %.0f s runs\n", Seconds);
    CodecAlone();
    Capture(Seconds);
    Playback(Seconds);
    Latency();
    return 0;
}
