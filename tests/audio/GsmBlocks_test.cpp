// The test block writer: what it writes reads back, and its tags touch nothing that is judged.
#include "tests/support/GsmBlocks.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using voice::GsmBlockSubFrames;

std::array<std::uint8_t, GsmBlockSubFrames> AmplitudesOf(const std::string& Block) {
    return voice::BlockAmplitudes(reinterpret_cast<const std::uint8_t*>(Block.data()));
}

TEST(GsmBlocks, AmplitudesReadBackInTimeOrderWhateverTheTags) {
    const std::array<std::uint8_t, GsmBlockSubFrames> Given{0, 63, 1, 62, 31, 32, 17, 48};
    for (int Tag : {0x00, 0x5A, 0xA5, 0xFF}) {
        const auto T = static_cast<std::uint8_t>(Tag);
        const std::string Block = test::GsmBlock(Given, T, static_cast<std::uint8_t>(~T));
        ASSERT_EQ(Block.size(), voice::GsmBlockBytes);
        EXPECT_EQ(AmplitudesOf(Block), Given) << "tag " << Tag;
        EXPECT_EQ(test::GsmSenderTag(Block), T);
        EXPECT_EQ(test::GsmNumberTag(Block), static_cast<std::uint8_t>(~T));
        // Only pulses differ from the untagged block.
        voice::TGsmBlock Fields =
            voice::ReadGsmBlock(reinterpret_cast<const std::uint8_t*>(Block.data()));
        voice::TGsmBlock Plain = voice::ReadGsmBlock(
            reinterpret_cast<const std::uint8_t*>(test::GsmBlock(Given).data()));
        Fields[0].SubFrames[0].Pulses = Plain[0].SubFrames[0].Pulses;
        EXPECT_EQ(voice::PackGsmBlock(Fields), voice::PackGsmBlock(Plain)) << "tag " << Tag;
    }
}

TEST(GsmBlocks, WrittenLagsAreTheEncodersAndDatagramsRepeatTheBlock) {
    const std::string Datagram = test::GsmDatagram(20, 3, 7, 9);
    ASSERT_EQ(Datagram.size(), 3 * voice::GsmBlockBytes);
    for (std::size_t B = 0; B < 3; ++B) {
        const std::string Block = Datagram.substr(B * voice::GsmBlockBytes, voice::GsmBlockBytes);
        EXPECT_EQ(Block, test::GsmBlock(20, 7, 9));
        for (const voice::TGsmFrame& Frame :
             voice::ReadGsmBlock(reinterpret_cast<const std::uint8_t*>(Block.data())))
            for (const voice::TGsmSubFrame& Sub : Frame.SubFrames) {
                EXPECT_GE(Sub.Lag, voice::GsmLeastLag);
                EXPECT_LE(Sub.Lag, voice::GsmMostLag);
            }
    }
}

TEST(GsmBlockParameters, AnyBytesReadAndPackBackUnchanged) {
    std::mt19937 Random(3);
    for (int Round = 0; Round < 50; ++Round) {
        voice::TGsmBlockBytes Bytes;
        for (std::uint8_t& Byte : Bytes)
            Byte = static_cast<std::uint8_t>(Random());
        const voice::TGsmBlock Fields = voice::ReadGsmBlock(Bytes.data());
        EXPECT_EQ(voice::PackGsmBlock(Fields), Bytes);
        const auto Amplitudes = voice::BlockAmplitudes(Bytes.data());
        for (std::size_t I = 0; I < GsmBlockSubFrames; ++I)
            EXPECT_EQ(Amplitudes[I], Fields[I / 4].SubFrames[I % 4].Amplitude);
    }
}

} // namespace
