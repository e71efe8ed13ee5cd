// Figures of the Linux wave services on the sound device at hand: CPU per second of audio and added
// latency.
//
// Run it through bench/run-wave-bench.sh, which gives it a private PulseAudio server with
// something spoken into the microphone. It prints figures and asserts nothing about time.
#include "audio/WaveFormatBlock.h"
#include "platform/messages/messages.h"
#include "platform/wave/front/GsmCodec.h"
#include "platform/wave/mmsystem.h"
#include "tests/platform/wave/Signals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Runs four measurements one after another: the GSM codec by itself, capture, playback, and the
// delay of single datagrams. The first three read CPU time around a span of work and divide it by
// the seconds of audio handled; in this format 65 bytes hold 320 samples, so 1625 bytes make one
// second at 8000 Hz. Devices report back through window messages, so counts and done times advance
// only while Pump, PumpUntil or processEvents runs on the main thread.
constexpr win::UINT HdrSize = sizeof(win::WAVEHDR);

// Covers all threads of this process, so work done in the wave threads counts too, but not what
// the sound server spends in its own process.
double CpuSeconds() {
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) / 1e9;
}

// CPU seconds of this process's threads by name: the layer's own threads
// ("wave-in", "wave-out"), the sound server's client thread, the main thread.
std::map<std::string, double> ThreadCpu() {
    std::map<std::string, double> Out;
    for (const auto& Task : std::filesystem::directory_iterator("/proc/self/task")) {
        // The first field of schedstat is the time spent on the CPU in nanoseconds. A thread that
        // ends between the listing and these reads fails them and is left out; threads sharing a
        // name are added up.
        std::ifstream Comm(Task.path() / "comm"), Sched(Task.path() / "schedstat");
        std::string Name;
        double Ns = 0;
        if (std::getline(Comm, Name) && (Sched >> Ns))
            Out[Name] += Ns / 1e9;
    }
    return Out;
}

// Gives each thread's milliseconds of CPU per second of audio since Before: 0.02 s used over 10 s
// of audio prints as 2.00. A name missing from Before counts from zero, and anything under 0.05 is
// left out.
std::string CpuSplit(const std::map<std::string, double>& Before, double Audio) {
    std::string Text;
    for (const auto& [Name, Seconds] : ThreadCpu()) {
        const auto It = Before.find(Name);
        const double Used = Seconds - (It == Before.end() ? 0 : It->second);
        if (Used * 1000 / Audio >= 0.05) {
            char Part[96];
            std::snprintf(Part, sizeof Part, "%s%s %.2f", Text.empty() ? "" : ", ", Name.c_str(),
                          Used * 1000 / Audio);
            Text += Part;
        }
    }
    return Text;
}

double Ms(Clock::duration D) {
    return std::chrono::duration<double, std::milli>(D).count();
}

// Handles messages until Until, sleeping in between, so that the main
// thread costs no more than the program's would.
void Pump(Clock::time_point Until) {
    // The cast drops fractions, so less than a millisecond left counts as none. Even then the
    // pending messages are handled, which lets a caller running behind still collect its dones.
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Until - Clock::now());
    if (Left.count() <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop Loop;
    QTimer::singleShot(static_cast<int>(Left.count()), Qt::PreciseTimer, &Loop, &QEventLoop::quit);
    Loop.exec();
}

// Handles messages until Done answers true or Timeout passes.
void PumpUntil(const std::function<bool()>& Done, Clock::duration Timeout) {
    const auto Deadline = Clock::now() + Timeout;
    while (!Done() && Clock::now() < Deadline) {
        // The 1 ms timer ends each loop even when no message arrives, so Done is asked about every
        // millisecond; Latency relies on that to refill its second handle.
        QEventLoop Loop;
        QTimer::singleShot(1, Qt::PreciseTimer, &Loop, &QEventLoop::quit);
        Loop.exec(QEventLoop::WaitForMoreEvents);
    }
}

// Header points into Data, and the device hands back the header's address, so a buffer must stay
// where it is while queued. Holding it by unique_ptr keeps it in place when its container grows.
struct TBuffer {
    std::vector<char> Data;
    win::WAVEHDR Header{};
    explicit TBuffer(std::vector<char> Bytes) : Data(std::move(Bytes)) {
        Header.lpData = Data.data();
        Header.dwBufferLength = static_cast<win::DWORD>(Data.size());
    }
};

// Samples beyond the last full 320 are dropped: 960 samples give 3 blocks, 195 bytes. One codec
// serves all blocks because GSM coding carries state from frame to frame.
std::vector<std::uint8_t> Encode(const std::vector<std::int16_t>& Pcm) {
    wave::TGsmCodec Codec;
    std::vector<std::uint8_t> Blocks(Pcm.size() / 320 * 65);
    for (std::size_t B = 0; B < Pcm.size() / 320; ++B)
        Codec.Encode(Pcm.data() + B * 320, Blocks.data() + B * 65);
    return Blocks;
}

void CodecAlone() {
    // A minute of speech, 480000 samples or 1500 blocks, hence the division by 60 below.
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
        // 225 is not a multiple of 65, so a buffer filled to the brim does not count here, while
        // one returned with 195 bytes, three blocks, does.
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
    // Half a second of running first keeps the cost of starting out of the figures. Bytes is
    // measured from Bytes0, whereas Buffers and Whole cover the whole run.
    Pump(Clock::now() + 500ms);
    const std::size_t Bytes0 = Bytes;
    const auto Threads0 = ThreadCpu();
    const double C0 = CpuSeconds();
    const auto T0 = Clock::now();
    Pump(T0 + std::chrono::milliseconds(static_cast<long>(Seconds * 1000)));
    const double C1 = CpuSeconds();
    const double Wall = Ms(Clock::now() - T0) / 1000;
    const double Audio = static_cast<double>(Bytes - Bytes0) / 1625.0;
    // Taken before the device is shut down, since a thread that has ended no longer appears in
    // /proc.
    const std::string Split = CpuSplit(Threads0, Audio);
    win::waveInReset(In);
    QCoreApplication::processEvents();
    win::waveInClose(In);
    win::DeallocateHWnd(Window);
    std::printf(
        "capture+encode     %.3f ms CPU per s of audio (%.1f s captured in %.1f s; %zu buffers, "
        "%zu of whole blocks)\n                   by thread: %s\n",
        (C1 - C0) * 1000 / Audio, Audio, Wall, Buffers, Whole, Split.c_str());
}

// Live keeps each buffer until the object goes, so Live.size() minus Done.size() is the number
// still unplayed, as long as Done is not cleared. The window's handler captures this, so the
// object must not move after Open.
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
        // The reset returns queued buffers as done, without which waveOutClose would refuse; their
        // messages are handled while the window still exists.
        win::waveOutReset(Out);
        QCoreApplication::processEvents();
        win::waveOutClose(Out);
        win::DeallocateHWnd(Window);
    }
};

// The playback component's way: five datagrams at once, then one every 120 ms.
void Playback(double Seconds) {
    // Two seconds more than the run, to cover the datagrams queued ahead. For 10 s that is 100
    // datagrams, of which about 89 are written.
    const auto Blocks = Encode(test::VoiceLike(static_cast<std::size_t>(8000 * (Seconds + 2))));
    TPlayback P;
    if (!P.Open()) {
        std::printf("decode+playback    waveOutOpen failed\n");
        return;
    }
    const std::size_t Datagrams = Blocks.size() / 195;
    const auto Threads0 = ThreadCpu();
    const double C0 = CpuSeconds();
    const auto T0 = Clock::now();
    std::size_t Sent = 0;
    for (; Sent < 5; ++Sent)
        P.Write(Blocks.data() + Sent * 195, 195);
    // Next advances from T0 rather than from the last wake-up, so a late write does not shift
    // those after it.
    for (auto Next = T0 + 120ms; Sent < Datagrams && Ms(Clock::now() - T0) < Seconds * 1000;
         Next += 120ms, ++Sent) {
        Pump(Next);
        P.Write(Blocks.data() + Sent * 195, 195);
    }
    // The five datagrams written ahead leave about 600 ms queued at the end; this wait lets them
    // finish and be counted in Done.
    Pump(Clock::now() + 1000ms);
    const double C1 = CpuSeconds();
    const double Audio = static_cast<double>(P.Done.size()) * 0.120;
    std::printf(
        "decode+playback    %.3f ms CPU per s of audio (%zu datagrams written, %zu played)\n"
        "                   by thread: %s\n",
        (C1 - C0) * 1000 / Audio, Sent, P.Done.size(), CpuSplit(Threads0, Audio).c_str());
    P.Close();
}

// One datagram (120 ms) onto an empty queue: what passes between the write
// and its done, beyond its own 120 ms, is the delay that the layer adds
// (done comes within one device period, 8 ms, of the last sample heard).
// Onto a stopped output, and beside another handle that keeps it running.
void Latency() {
    const auto Blocks = Encode(test::VoiceLike(960 * 40));
    for (const bool Beside : {false, true}) {
        std::vector<double> Added;
        TPlayback P, Other;
        if (!P.Open() || (Beside && !Other.Open())) {
            std::printf("latency            waveOutOpen failed\n");
            return;
        }
        auto Feed = [&] {
            // The other handle keeps 240 ms or more queued.
            while (Beside && Other.Live.size() - Other.Done.size() < 3)
                Other.Write(Blocks.data() + (Other.Live.size() % 40) * 195, 195);
        };
        for (int Round = 0; Round < 20; ++Round) {
            Feed();
            // With at least 240 ms queued, the other handle still has about 70 ms left after this
            // pause, so it does not run dry before the next Feed.
            Pump(Clock::now() + 170ms);
            Feed();
            P.Done.clear();
            const auto T0 = Clock::now();
            win::WAVEHDR* H = P.Write(Blocks.data(), 195);
            PumpUntil(
                [&] {
                    Feed();
                    return !P.Done.empty();
                },
                2s);
            // Comparing the header keeps out a late done from a round that timed out. A done after
            // 131 ms counts as 11 ms added.
            if (!P.Done.empty() && P.Done.front().first == H)
                Added.push_back(Ms(P.Done.front().second - T0) - 120.0);
        }
        P.Close();
        if (Beside)
            Other.Close();
        // Sorting puts the minimum first and the maximum last; with 20 rounds the median printed
        // is the eleventh value.
        std::sort(Added.begin(), Added.end());
        if (Added.empty())
            continue;
        std::printf("added latency      %s: median %.1f ms, min %.1f, max %.1f (%zu rounds)\n",
                    Beside ? "beside a playing handle" : "onto a stopped output",
                    Added[Added.size() / 2], Added.front(), Added.back(), Added.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    // Must exist before any event loop or timer is used.
    QCoreApplication App(argc, argv);
    const double Seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    std::printf("Linux wave services, %.0f s runs\n", Seconds);
    CodecAlone();
    Capture(Seconds);
    Playback(Seconds);
    Latency();
    return 0;
}
