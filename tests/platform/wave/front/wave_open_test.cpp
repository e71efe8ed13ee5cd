// What the front refuses before it reaches a backend: handles, device ids, flags, formats.
#include "audio/WaveFormatBlock.h"
#include "platform/messages/messages.h"
#include "platform/wave/mmsystem.h"

#include <gtest/gtest.h>

namespace {

constexpr win::DWORD Mapped = win::CALLBACK_WINDOW | win::WAVE_MAPPED;

struct TOpenCase {
    const char* Name;
    win::UINT Device;
    win::DWORD Flags;
    bool GoodWindow;
    TWaveFormatBlock Format;
    win::MMRESULT Result;
};

} // namespace

class WaveOpenRefuses : public ::testing::TestWithParam<TOpenCase> {};

TEST_P(WaveOpenRefuses, BothDirections) {
    const auto& C = GetParam();
    const win::HWND Window = win::AllocateHWnd([](win::TMessage&) {});
    const auto Callback =
        C.GoodWindow ? reinterpret_cast<win::DWORD_PTR>(Window) : win::DWORD_PTR{0xDEAD0};
    win::HWAVEOUT Out = nullptr;
    win::HWAVEIN In = nullptr;
    EXPECT_EQ(win::waveOutOpen(&Out, C.Device, &C.Format.Header, Callback, 0, C.Flags), C.Result);
    EXPECT_EQ(Out, nullptr);
    // Capture takes any PCM it can convert; playback only the mixer's own.
    if (C.Format.Header.wFormatTag != win::WAVE_FORMAT_PCM || C.Result != win::WAVERR_BADFORMAT) {
        EXPECT_EQ(win::waveInOpen(&In, C.Device, &C.Format.Header, Callback, 0, C.Flags), C.Result);
        EXPECT_EQ(In, nullptr);
    }
    win::DeallocateHWnd(Window);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaveOpenRefuses,
    ::testing::Values(
        TOpenCase{"SecondDevice", 1, Mapped, true, VoiceFormat(), win::MMSYSERR_BADDEVICEID},
        TOpenCase{"UnknownFlag", 0, Mapped | 0x100, true, VoiceFormat(), win::MMSYSERR_INVALFLAG},
        TOpenCase{"FunctionCallback", 0, 0x00030000 | win::WAVE_MAPPED, true, VoiceFormat(),
                  win::MMSYSERR_INVALFLAG},
        TOpenCase{"NoSuchWindow", 0, Mapped, false, VoiceFormat(), win::MMSYSERR_INVALPARAM},
        TOpenCase{"GsmWithoutMapper", 0, win::CALLBACK_WINDOW, true, VoiceFormat(),
                  win::WAVERR_BADFORMAT},
        TOpenCase{"PlaybackAt44k", win::WAVE_MAPPER, win::CALLBACK_WINDOW, true,
                  PcmFormat(1, 44100, 16), win::WAVERR_BADFORMAT},
        TOpenCase{"PlaybackInStereo", win::WAVE_MAPPER, win::CALLBACK_WINDOW, true,
                  PcmFormat(2, 8000, 16), win::WAVERR_BADFORMAT}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(WaveOpen, NullPointersAndStaleHandles) {
    const auto Voice = VoiceFormat();
    win::HWAVEOUT Out = nullptr;
    win::HWAVEIN In = nullptr;
    EXPECT_EQ(win::waveOutOpen(nullptr, 0, &Voice.Header, 0, 0, win::WAVE_MAPPED),
              win::MMSYSERR_INVALPARAM);
    EXPECT_EQ(win::waveInOpen(&In, 0, nullptr, 0, 0, win::WAVE_MAPPED), win::MMSYSERR_INVALPARAM);

    const auto Stale = reinterpret_cast<win::HWAVEOUT>(std::uintptr_t{0x5010});
    const auto StaleIn = reinterpret_cast<win::HWAVEIN>(std::uintptr_t{0x5010});
    win::WAVEHDR H{};
    EXPECT_EQ(win::waveOutPrepareHeader(Stale, &H, sizeof H), win::MMSYSERR_INVALHANDLE);
    EXPECT_EQ(win::waveOutWrite(Stale, &H, sizeof H), win::MMSYSERR_INVALHANDLE);
    EXPECT_EQ(win::waveOutReset(Stale), win::MMSYSERR_INVALHANDLE);
    EXPECT_EQ(win::waveOutClose(Out), win::MMSYSERR_INVALHANDLE);
    EXPECT_EQ(win::waveInAddBuffer(StaleIn, &H, sizeof H), win::MMSYSERR_INVALHANDLE);
    EXPECT_EQ(win::waveInStart(StaleIn), win::MMSYSERR_INVALHANDLE);
    EXPECT_EQ(win::waveInReset(StaleIn), win::MMSYSERR_INVALHANDLE);
    EXPECT_EQ(win::waveInClose(In), win::MMSYSERR_INVALHANDLE);
}
