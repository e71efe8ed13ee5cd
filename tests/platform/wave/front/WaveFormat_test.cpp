// Reading the format of an open: what the front takes and what it refuses.
#include "platform/wave/front/WaveFormat.h"

#include "audio/WaveFormatBlock.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

struct TFormatCase {
    const char* Name;
    std::function<TWaveFormatBlock()> Make;
    bool Mapped;
    win::MMRESULT Result;
    std::size_t Unit;
};

} // namespace

class ReadFormat : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(ReadFormat, Answers) {
    const auto& C = GetParam();
    const TWaveFormatBlock Block = C.Make();
    wave::TStreamFormat F;
    F.Unit = 12345;
    EXPECT_EQ(wave::ReadFormat(&Block.Header, C.Mapped, F), C.Result);
    EXPECT_EQ(F.Unit, C.Result == win::MMSYSERR_NOERROR ? C.Unit : 12345u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFormat,
    ::testing::Values(TFormatCase{"Voice", VoiceFormat, true, win::MMSYSERR_NOERROR, 65},
                      // Only the mapper codes GSM, as on Windows.
                      TFormatCase{"VoiceUnmapped", VoiceFormat, false, win::WAVERR_BADFORMAT, 0},
                      TFormatCase{"GsmOtherRate",
                                  [] {
                                      auto B = VoiceFormat();
                                      B.Header.nSamplesPerSec = 11025;
                                      return B;
                                  },
                                  true, win::WAVERR_BADFORMAT, 0},
                      TFormatCase{"GsmOtherBlock",
                                  [] {
                                      auto B = VoiceFormat();
                                      B.Extra[0] = 0xA0; // 160 samples per block
                                      B.Extra[1] = 0;
                                      return B;
                                  },
                                  true, win::WAVERR_BADFORMAT, 0},
                      TFormatCase{"GsmNoExtraBytes",
                                  [] {
                                      auto B = VoiceFormat();
                                      B.Header.cbSize = 0;
                                      return B;
                                  },
                                  true, win::WAVERR_BADFORMAT, 0},
                      TFormatCase{"Pcm8k16Mono", [] { return PcmFormat(1, 8000, 16); }, false,
                                  win::MMSYSERR_NOERROR, 2},
                      TFormatCase{"Pcm44k8Stereo", [] { return PcmFormat(2, 44100, 8); }, true,
                                  win::MMSYSERR_NOERROR, 2},
                      TFormatCase{"Pcm24Bit", [] { return PcmFormat(1, 8000, 24); }, false,
                                  win::WAVERR_BADFORMAT, 0},
                      TFormatCase{"PcmSixChannels", [] { return PcmFormat(6, 8000, 16); }, false,
                                  win::WAVERR_BADFORMAT, 0},
                      TFormatCase{"PcmZeroRate", [] { return PcmFormat(1, 0, 16); }, false,
                                  win::WAVERR_BADFORMAT, 0},
                      TFormatCase{"PcmWrongAlign",
                                  [] {
                                      auto B = PcmFormat(1, 8000, 16);
                                      B.Header.nBlockAlign = 4;
                                      return B;
                                  },
                                  false, win::WAVERR_BADFORMAT, 0},
                      TFormatCase{"UnknownTag",
                                  [] {
                                      auto B = VoiceFormat();
                                      B.Header.wFormatTag = 2;
                                      return B;
                                  },
                                  true, win::WAVERR_BADFORMAT, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ReadFormat, NoFormatIsAnInvalidParameter) {
    wave::TStreamFormat F;
    EXPECT_EQ(wave::ReadFormat(nullptr, true, F), win::MMSYSERR_INVALPARAM);
}
