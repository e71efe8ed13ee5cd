// The capture queue: whole blocks only per buffer, buffers in order, what finds no buffer dropped.
#include "platform/wave/front/CaptureQueue.h"

#include <gtest/gtest.h>

using wave::TCaptureQueue;

namespace {

struct TBuffer {
    std::vector<char> Data;
    win::WAVEHDR Header{};
    explicit TBuffer(std::size_t Length) : Data(Length + 1, '\x55') {
        Header.lpData = Data.data();
        Header.dwBufferLength = static_cast<win::DWORD>(Length);
        Header.dwBytesRecorded = 999;
    }
};

} // namespace

struct TFillCase {
    const char* Name;
    std::size_t Unit;
    std::vector<std::size_t> Lengths;  // the buffers queued
    std::size_t Pieces, PieceBytes;    // what the device delivers
    std::vector<std::size_t> Recorded; // per buffer done, in order
    std::size_t Stored;
};

class CaptureQueueFill : public ::testing::TestWithParam<TFillCase> {};

TEST_P(CaptureQueueFill, DoneBuffersHoldWholeUnits) {
    const auto& C = GetParam();
    std::vector<std::unique_ptr<TBuffer>> Buffers;
    TCaptureQueue Queue(C.Unit);
    std::vector<win::WAVEHDR*> Done;
    for (auto L : C.Lengths) {
        Buffers.push_back(std::make_unique<TBuffer>(L));
        Queue.Add(&Buffers.back()->Header, Done);
    }
    std::vector<std::uint8_t> Piece(C.PieceBytes);
    std::size_t Stored = 0;
    for (std::size_t P = 0; P < C.Pieces; ++P) {
        for (std::size_t I = 0; I < Piece.size(); ++I)
            Piece[I] = static_cast<std::uint8_t>(P * 7 + I);
        Stored += Queue.Append(Piece.data(), Piece.size(), Done);
    }
    std::vector<std::size_t> Recorded;
    for (std::size_t I = 0; I < Done.size(); ++I) {
        Recorded.push_back(Done[I]->dwBytesRecorded);
        EXPECT_EQ(Done[I], &Buffers[I]->Header) << "buffers come back in order";
        EXPECT_EQ(Buffers[I]->Data.back(), '\x55') << "nothing written past the buffer";
    }
    EXPECT_EQ(Recorded, C.Recorded);
    EXPECT_EQ(Stored, C.Stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureQueueFill,
    ::testing::Values(
        // The voice buffers: 225 bytes take three blocks, 195 bytes.
        TFillCase{"Voice", 65, {225, 225, 225}, 7, 65, {195, 195}, 7 * 65},
        TFillCase{"NoBufferDrops", 65, {225}, 5, 65, {195}, 3 * 65},
        TFillCase{"ExactFit", 65, {130, 130}, 4, 65, {130, 130}, 4 * 65},
        // Too small for one block: back at once, empty, behind the one before it.
        TFillCase{"TooSmall", 65, {0, 64, 65}, 1, 65, {0, 0, 65}, 65},
        TFillCase{"PcmWholeFrames", 2, {101, 101}, 4, 64, {100, 100}, 200},
        TFillCase{"PcmSpansBuffers", 4, {10, 10, 10}, 1, 24, {8, 8, 8}, 24}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(CaptureQueue, BytesLandInOrderAcrossBuffers) {
    TBuffer A(6), B(6);
    TCaptureQueue Queue(2);
    std::vector<win::WAVEHDR*> Done;
    Queue.Add(&A.Header, Done);
    Queue.Add(&B.Header, Done);
    const std::uint8_t Bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(Queue.Append(Bytes, sizeof Bytes, Done), 10u);
    EXPECT_EQ(std::string(A.Data.data(), 6), std::string("\1\2\3\4\5\6"));
    EXPECT_EQ(std::string(B.Data.data(), 4), std::string("\7\10\11\12"));
    EXPECT_EQ(Done, std::vector<win::WAVEHDR*>{&A.Header});
}

TEST(CaptureQueue, FlushReturnsEveryBufferWithWhatItHolds) {
    TBuffer A(225), B(225);
    TCaptureQueue Queue(65);
    std::vector<win::WAVEHDR*> Done;
    Queue.Add(&A.Header, Done);
    Queue.Add(&B.Header, Done);
    const std::vector<std::uint8_t> Block(65, 1);
    Queue.Append(Block.data(), Block.size(), Done);
    Queue.Append(Block.data(), 30, Done); // no whole block: nothing of it kept
    Queue.Flush(Done);
    ASSERT_EQ(Done, (std::vector<win::WAVEHDR*>{&A.Header, &B.Header}));
    EXPECT_EQ(A.Header.dwBytesRecorded, 65u);
    EXPECT_EQ(B.Header.dwBytesRecorded, 0u);
    EXPECT_TRUE(Queue.Empty());
}
