// The front over a backend that only records: what it hands a playback stream, what it makes of
// what a capture stream records, and how a refusal or a lost device leaves the handle.
#include "audio/WaveFormatBlock.h"
#include "platform/wave/StreamName.h"
#include "platform/wave/front/GsmCodec.h"
#include "platform/wave/mmsystem.h"
#include "tests/platform/wave/Signals.h"
#include "tests/platform/wave/front/FakeBackend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr win::UINT HdrSize = sizeof(win::WAVEHDR);
constexpr std::size_t Block = wave::TGsmCodec::BlockBytes;
constexpr std::size_t BlockSamples = wave::TGsmCodec::BlockSamples;

struct TBuffer {
    std::vector<char> Data;
    win::WAVEHDR Header{};
    explicit TBuffer(std::size_t Length) : Data(Length) {
        Header.lpData = Data.data();
        Header.dwBufferLength = static_cast<win::DWORD>(Length);
    }
    bool Done() const { return (Header.dwFlags & win::WHDR_DONE) != 0; }
    bool Queued() const { return (Header.dwFlags & win::WHDR_INQUEUE) != 0; }
};

std::vector<std::uint8_t> Encode(wave::TGsmCodec& Codec, const std::int16_t* Samples,
                                 std::size_t Blocks) {
    std::vector<std::uint8_t> Out(Blocks * Block);
    for (std::size_t B = 0; B < Blocks; ++B)
        Codec.Encode(Samples + B * BlockSamples, Out.data() + B * Block);
    return Out;
}

class Front : public ::testing::Test {
protected:
    void SetUp() override { fake::GOpens = true; }
    void TearDown() override { fake::GOpens = false; }

    win::HWAVEOUT OpenOut() {
        const auto Voice = VoiceFormat();
        win::HWAVEOUT Out = nullptr;
        EXPECT_EQ(win::waveOutOpen(&Out, win::WAVE_MAPPER, &Voice.Header, 0, 0, 0), 0u);
        return Out;
    }
    win::HWAVEIN OpenIn(const TWaveFormatBlock& Format) {
        win::HWAVEIN In = nullptr;
        EXPECT_EQ(win::waveInOpen(&In, win::WAVE_MAPPER, &Format.Header, 0, 0, 0), 0u);
        return In;
    }
};

} // namespace

TEST_F(Front, PlaybackGetsWholeBlocksDecodedInOneStateAndIsDoneWhenPlayed) {
    const auto Speech = test::VoiceLike(6 * BlockSamples);
    wave::TGsmCodec Encoder, Reference;
    const auto Coded = Encode(Encoder, Speech.data(), 6);
    std::vector<std::int16_t> Expected(Speech.size());
    for (std::size_t B = 0; B < 6; ++B)
        Reference.Decode(Coded.data() + B * Block, Expected.data() + B * BlockSamples);

    const win::HWAVEOUT Out = OpenOut();
    // Three blocks and a part of one more, which is dropped.
    TBuffer First(3 * Block + 10), Second(3 * Block);
    std::memcpy(First.Data.data(), Coded.data(), 3 * Block + 10);
    std::memcpy(Second.Data.data(), Coded.data() + 3 * Block, 3 * Block);
    for (auto* B : {&First, &Second}) {
        ASSERT_EQ(win::waveOutPrepareHeader(Out, &B->Header, HdrSize), 0u);
        ASSERT_EQ(win::waveOutWrite(Out, &B->Header, HdrSize), 0u);
        EXPECT_TRUE(B->Queued());
    }
    auto& Written = fake::GPlayback->Written;
    ASSERT_EQ(Written.size(), 2u);
    EXPECT_EQ(Written[0].first, &First.Header);
    std::vector<std::int16_t> Got = Written[0].second;
    Got.insert(Got.end(), Written[1].second.begin(), Written[1].second.end());
    EXPECT_EQ(Got, Expected) << "one decoder state runs through the handle's buffers";

    EXPECT_EQ(win::waveOutUnprepareHeader(Out, &First.Header, HdrSize), win::WAVERR_STILLPLAYING);
    EXPECT_EQ(win::waveOutClose(Out), win::WAVERR_STILLPLAYING);
    fake::GPlayback->PlayOldest();
    EXPECT_TRUE(First.Done());
    EXPECT_FALSE(First.Queued());
    EXPECT_FALSE(Second.Done());
    EXPECT_EQ(win::waveOutClose(Out), win::WAVERR_STILLPLAYING);
    ASSERT_EQ(win::waveOutReset(Out), 0u);
    EXPECT_TRUE(Second.Done());
    EXPECT_EQ(win::waveOutUnprepareHeader(Out, &First.Header, HdrSize), 0u);
    EXPECT_EQ(win::waveOutClose(Out), 0u);
}

struct TRefusedCase {
    const char* Name;
    bool StreamFailed;
    win::MMRESULT WriteResult;
    bool Prepared;
    win::MMRESULT Result;
};

class FrontRefusedWrite : public Front, public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(FrontRefusedWrite, LeavesTheHeaderFreeAndTheHandleClosable) {
    const auto& C = GetParam();
    const win::HWAVEOUT Out = OpenOut();
    fake::GPlayback->FailedNow = C.StreamFailed;
    fake::GPlayback->WriteResult = C.WriteResult;
    TBuffer B(3 * Block);
    if (C.Prepared) {
        ASSERT_EQ(win::waveOutPrepareHeader(Out, &B.Header, HdrSize), 0u);
    }
    EXPECT_EQ(win::waveOutWrite(Out, &B.Header, HdrSize), C.Result);
    EXPECT_FALSE(B.Queued());
    EXPECT_FALSE(B.Done());
    EXPECT_TRUE(fake::GPlayback->Written.empty());
    EXPECT_EQ(win::waveOutUnprepareHeader(Out, &B.Header, HdrSize), 0u);
    EXPECT_EQ(win::waveOutClose(Out), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrontRefusedWrite,
    ::testing::Values(
        TRefusedCase{"StreamFailed", true, 0, true, win::MMSYSERR_NODRIVER},
        // A device lost between the question and the write.
        TRefusedCase{"WriteRefused", false, win::MMSYSERR_NODRIVER, true, win::MMSYSERR_NODRIVER},
        TRefusedCase{"Unprepared", false, 0, false, win::WAVERR_UNPREPARED},
        TRefusedCase{"FailedBeforeUnprepared", true, 0, false, win::MMSYSERR_NODRIVER}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Front, StreamNameReachesTheHandlesStreamAlone) {
    const win::HWAVEOUT Out = OpenOut();
    wave::SetStreamName(Out, "Гомонец — 10.61.0.7");
    wave::SetStreamName(Out, nullptr);
    wave::SetStreamName(reinterpret_cast<win::HWAVEOUT>(std::uintptr_t{0x10}), "stale");
    EXPECT_EQ(fake::GPlayback->Name, "Гомонец — 10.61.0.7");
    EXPECT_EQ(win::waveOutClose(Out), 0u);
}

TEST_F(Front, CaptureIsCodedIntoWholeBlocksWhateverThePiecesAndDropsWhatALossSplits) {
    const auto Speech = test::VoiceLike(6 * BlockSamples);
    wave::TGsmCodec Reference;
    const win::HWAVEIN In = OpenIn(VoiceFormat());
    ASSERT_EQ(win::waveInStart(In), 0u);
    EXPECT_EQ(fake::GCapture->Starts, 1);
    wave::TCaptureSink& Sink = *fake::GCapture->Sink;
    EXPECT_EQ(Sink.FramesToGo(), 0u);

    TBuffer First(2 * Block), Second(2 * Block + 64), Third(Block);
    for (auto* B : {&First, &Second, &Third}) {
        ASSERT_EQ(win::waveInPrepareHeader(In, &B->Header, HdrSize), 0u);
        ASSERT_EQ(win::waveInAddBuffer(In, &B->Header, HdrSize), 0u);
    }
    EXPECT_EQ(Sink.FramesToGo(), 2 * BlockSamples);
    // Four blocks in uneven pieces fill the first two buffers.
    std::size_t Filled = 0;
    for (std::size_t At = 0; At < 4 * BlockSamples; At += 100) {
        const std::size_t Frames = std::min<std::size_t>(100, 4 * BlockSamples - At);
        Filled += Sink.Captured(Speech.data() + At, Frames);
        if (At == 0) {
            EXPECT_EQ(Sink.FramesToGo(), 2 * BlockSamples - 100);
        }
    }
    EXPECT_EQ(Filled, 2u);
    ASSERT_TRUE(First.Done() && Second.Done());
    EXPECT_EQ(First.Header.dwBytesRecorded, 2 * Block);
    EXPECT_EQ(Second.Header.dwBytesRecorded, 2 * Block) << "whole blocks only";
    const auto Coded = Encode(Reference, Speech.data(), 4);
    EXPECT_EQ(std::memcmp(First.Data.data(), Coded.data(), 2 * Block), 0);
    EXPECT_EQ(std::memcmp(Second.Data.data(), Coded.data() + 2 * Block, 2 * Block), 0);

    // A loss part way into a block: that block goes, the next starts after the loss.
    EXPECT_EQ(Sink.Captured(Speech.data() + 4 * BlockSamples, 200), 0u);
    Sink.Lost();
    EXPECT_EQ(Sink.FramesToGo(), BlockSamples);
    EXPECT_EQ(Sink.Captured(Speech.data() + 5 * BlockSamples, BlockSamples), 1u);
    ASSERT_TRUE(Third.Done());
    const auto After = Encode(Reference, Speech.data() + 5 * BlockSamples, 1);
    EXPECT_EQ(std::memcmp(Third.Data.data(), After.data(), Block), 0);
    EXPECT_EQ(win::waveInClose(In), 0u);
}

TEST_F(Front, PcmCaptureIsHandedOnInWholeFrames) {
    const win::HWAVEIN In = OpenIn(PcmFormat(2, 8000, 16));
    TBuffer B(10); // room for two frames of four bytes, not three
    ASSERT_EQ(win::waveInPrepareHeader(In, &B.Header, HdrSize), 0u);
    ASSERT_EQ(win::waveInAddBuffer(In, &B.Header, HdrSize), 0u);
    const std::int16_t Frames[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(fake::GCapture->Sink->Captured(Frames, 3), 1u);
    ASSERT_TRUE(B.Done());
    ASSERT_EQ(B.Header.dwBytesRecorded, 8u);
    EXPECT_EQ(std::memcmp(B.Data.data(), Frames, 8), 0);
    EXPECT_EQ(win::waveInClose(In), 0u);
}

TEST_F(Front, ResetStopsTheStreamBeforeTheBuffersComeBack) {
    const win::HWAVEIN In = OpenIn(VoiceFormat());
    TBuffer B(3 * Block);
    ASSERT_EQ(win::waveInPrepareHeader(In, &B.Header, HdrSize), 0u);
    ASSERT_EQ(win::waveInAddBuffer(In, &B.Header, HdrSize), 0u);
    ASSERT_EQ(win::waveInStart(In), 0u);
    EXPECT_EQ(win::waveInClose(In), win::WAVERR_STILLPLAYING);
    ASSERT_EQ(win::waveInReset(In), 0u);
    EXPECT_EQ(fake::GCapture->ToGoAtReset, std::vector<std::size_t>{3 * BlockSamples});
    EXPECT_TRUE(B.Done());
    EXPECT_EQ(win::waveInClose(In), 0u);
}

TEST_F(Front, ALostCaptureDeviceReturnsTheBuffersAndRefusesMore) {
    const auto Speech = test::VoiceLike(BlockSamples);
    const win::HWAVEIN In = OpenIn(VoiceFormat());
    TBuffer B(3 * Block), Later(3 * Block);
    for (auto* H : {&B, &Later})
        ASSERT_EQ(win::waveInPrepareHeader(In, &H->Header, HdrSize), 0u);
    ASSERT_EQ(win::waveInAddBuffer(In, &B.Header, HdrSize), 0u);
    ASSERT_EQ(win::waveInStart(In), 0u);
    fake::GCapture->Sink->Captured(Speech.data(), BlockSamples);
    fake::GCapture->Sink->Failed();
    ASSERT_TRUE(B.Done());
    EXPECT_EQ(B.Header.dwBytesRecorded, Block) << "what it holds comes back with it";
    EXPECT_EQ(win::waveInAddBuffer(In, &Later.Header, HdrSize), win::MMSYSERR_NODRIVER);
    EXPECT_FALSE(Later.Queued());
    EXPECT_EQ(win::waveInStart(In), win::MMSYSERR_NODRIVER);
    EXPECT_EQ(fake::GCapture->Starts, 1);
    EXPECT_EQ(win::waveInClose(In), 0u);
}
