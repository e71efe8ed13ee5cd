// The sound server's capture, run on PulseAudio and on PipeWire (whose pulse service hands a
// record stream whole fragments): each buffer comes back when its audio is in, not later and
// later.
#include "audio/WaveFormatBlock.h"
#include "platform/messages/messages.h"
#include "platform/wave/mmsystem.h"
#include "tests/support/EventLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr win::UINT HdrSize = sizeof(win::WAVEHDR);
constexpr win::DWORD BufferBytes = 3 * 65; // 120 ms of GSM, a capture buffer of the program
constexpr auto BufferTime = 120ms;

struct TBuffer {
    std::vector<char> Data = std::vector<char>(BufferBytes);
    win::WAVEHDR Header{};
    TBuffer() {
        Header.lpData = Data.data();
        Header.dwBufferLength = BufferBytes;
    }
};

TEST(CaptureOnServer, BuffersComeBackAtTheirAudiosPace) {
    if (std::getenv("PULSE_SERVER") == nullptr)
        GTEST_SKIP() << "needs a sound server: run through on-sound-server.sh";
    win::HWAVEIN In = nullptr;
    std::vector<Clock::time_point> At;
    const win::HWND Window = win::AllocateHWnd([&](win::TMessage& M) {
        if (M.Msg != win::MM_WIM_DATA)
            return;
        At.push_back(Clock::now());
        // Back into the queue, as the capture component puts every filled buffer back.
        win::waveInAddBuffer(In, reinterpret_cast<win::WAVEHDR*>(M.LParam), HdrSize);
    });
    const TWaveFormatBlock Voice = VoiceFormat();
    ASSERT_EQ(win::waveInOpen(&In, win::WAVE_MAPPER, &Voice.Header,
                              reinterpret_cast<win::DWORD_PTR>(Window), 0,
                              win::CALLBACK_WINDOW | win::WAVE_MAPPED),
              win::MMSYSERR_NOERROR);
    std::vector<TBuffer> Buffers(4);
    for (auto& B : Buffers) {
        ASSERT_EQ(win::waveInPrepareHeader(In, &B.Header, HdrSize), win::MMSYSERR_NOERROR);
        ASSERT_EQ(win::waveInAddBuffer(In, &B.Header, HdrSize), win::MMSYSERR_NOERROR);
    }
    ASSERT_EQ(win::waveInStart(In), win::MMSYSERR_NOERROR);
    // About 8 s: a delay that grows a millisecond a buffer shows well within that.
    constexpr std::size_t Settle = 8, Count = 75;
    EXPECT_TRUE(test::RunUntil([&] { return At.size() >= Count; }, 15s));
    EXPECT_EQ(win::waveInReset(In), win::MMSYSERR_NOERROR);
    for (auto& B : Buffers)
        EXPECT_EQ(win::waveInUnprepareHeader(In, &B.Header, HdrSize), win::MMSYSERR_NOERROR);
    EXPECT_EQ(win::waveInClose(In), win::MMSYSERR_NOERROR);
    win::DeallocateHWnd(Window);
    ASSERT_GE(At.size(), Count);

    // How late each buffer came against a steady 120 ms from the first after the stream settled;
    // the earliest of them is as soon as the server can hand a buffer over.
    std::vector<Clock::duration> Late;
    for (std::size_t I = Settle; I < Count; ++I)
        Late.push_back(At[I] - At[Settle] - (I - Settle) * BufferTime);
    const auto Earliest = *std::min_element(Late.begin(), Late.end());
    for (std::size_t I = 0; I < Late.size(); ++I)
        EXPECT_LE(Late[I] - Earliest, 30ms)
            << "buffer " << Settle + I << " came "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Late[I] - Earliest).count()
            << " ms behind the pace of its audio";
}

} // namespace
