// The GSM codec in the block layout of format tag 49: round trip, and the layout as other programs
// read it.
#include "platform/wave/front/GsmCodec.h"
#include "tests/platform/wave/Signals.h"
#include "tests/support/Correlation.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

using wave::TGsmCodec;

namespace {

std::vector<std::uint8_t> EncodeAll(const std::vector<std::int16_t>& Pcm) {
    TGsmCodec Codec;
    std::vector<std::uint8_t> Blocks(Pcm.size() / TGsmCodec::BlockSamples * TGsmCodec::BlockBytes);
    for (std::size_t B = 0; B * TGsmCodec::BlockBytes < Blocks.size(); ++B)
        Codec.Encode(Pcm.data() + B * TGsmCodec::BlockSamples,
                     Blocks.data() + B * TGsmCodec::BlockBytes);
    return Blocks;
}

std::vector<std::int16_t> DecodeAll(const std::vector<std::uint8_t>& Blocks) {
    TGsmCodec Codec;
    std::vector<std::int16_t> Pcm(Blocks.size() / TGsmCodec::BlockBytes * TGsmCodec::BlockSamples);
    for (std::size_t B = 0; B * TGsmCodec::BlockSamples < Pcm.size(); ++B)
        Codec.Decode(Blocks.data() + B * TGsmCodec::BlockBytes,
                     Pcm.data() + B * TGsmCodec::BlockSamples);
    return Pcm;
}

template <class T> void Put(std::ofstream& Out, T Value) {
    Out.write(reinterpret_cast<const char*>(&Value), sizeof Value);
}

// A WAV file of format tag 49, as Windows' sound recorder writes one.
void WriteGsmWav(const std::string& Path, const std::vector<std::uint8_t>& Blocks) {
    std::ofstream Out(Path, std::ios::binary);
    const auto Data = static_cast<std::uint32_t>(Blocks.size());
    Out.write("RIFF", 4);
    Put<std::uint32_t>(Out, 4 + 8 + 20 + 8 + 4 + 8 + Data);
    Out.write("WAVEfmt ", 8);
    Put<std::uint32_t>(Out, 20);
    for (std::uint16_t V : {std::uint16_t{49}, std::uint16_t{1}})
        Put(Out, V);
    Put<std::uint32_t>(Out, 8000);
    Put<std::uint32_t>(Out, 1625);
    for (std::uint16_t V :
         {std::uint16_t{65}, std::uint16_t{0}, std::uint16_t{2}, std::uint16_t{320}})
        Put(Out, V);
    Out.write("fact", 4);
    Put<std::uint32_t>(Out, 4);
    Put<std::uint32_t>(Out, Data / 65 * 320);
    Out.write("data", 4);
    Put<std::uint32_t>(Out, Data);
    Out.write(reinterpret_cast<const char*>(Blocks.data()), Data);
}

std::vector<char> ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

class GsmFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v sox >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "sox is not installed";
        char Template[] = "/tmp/gomonets-gsm-XXXXXX";
        ASSERT_NE(mkdtemp(Template), nullptr);
        Dir = Template;
    }
    void TearDown() override {
        if (!Dir.empty())
            std::filesystem::remove_all(Dir);
    }
    bool Sox(const std::string& Args) {
        return std::system(("sox " + Args + " >/dev/null 2>&1").c_str()) == 0;
    }
    std::string Dir;
};

} // namespace

TEST(GsmCodec, VoiceSurvivesTheRoundTrip) {
    const auto Voice = test::VoiceLike(16000);
    const auto Blocks = EncodeAll(Voice);
    ASSERT_EQ(Blocks.size(), 50u * 65u);
    const auto Decoded = DecodeAll(Blocks);
    ASSERT_EQ(Decoded.size(), Voice.size());
    const auto M = test::Correlate(Decoded, Voice, -20, 20);
    EXPECT_GT(M.Value, 0.85);
    EXPECT_LE(std::abs(M.Lag), 2);
}

TEST(GsmCodec, AnyBytesDecode) {
    std::mt19937 Random(7);
    std::vector<std::uint8_t> Blocks(200 * 65);
    for (auto& B : Blocks)
        B = static_cast<std::uint8_t>(Random());
    EXPECT_EQ(DecodeAll(Blocks).size(), 200u * 320u);
}

// Blocks that the codec makes decode in sox exactly as in the codec itself,
// and the blocks of a WAV file that sox makes decode here exactly as in sox:
// the frames sit at the offsets every other reader of tag 49 expects.
TEST_F(GsmFiles, BlocksAreThoseOfWavFilesOfTag49) {
    const auto Voice = test::VoiceLike(8000);
    const auto Blocks = EncodeAll(Voice);
    WriteGsmWav(Dir + "/ours.wav", Blocks);
    ASSERT_TRUE(Sox("'" + Dir + "/ours.wav' -t raw -e signed -b 16 '" + Dir + "/ours.raw'"));
    const auto SoxDecoded = ReadFile(Dir + "/ours.raw");
    const auto Decoded = DecodeAll(Blocks);
    ASSERT_EQ(SoxDecoded.size(), Decoded.size() * 2);
    EXPECT_EQ(std::memcmp(SoxDecoded.data(), Decoded.data(), SoxDecoded.size()), 0);

    {
        std::ofstream Raw(Dir + "/in.raw", std::ios::binary);
        Raw.write(reinterpret_cast<const char*>(Voice.data()),
                  static_cast<std::streamsize>(Voice.size() * 2));
    }
    ASSERT_TRUE(Sox("-t raw -r 8000 -c 1 -e signed -b 16 '" + Dir +
                    "/in.raw' -t wav -e gsm-full-rate '" + Dir + "/sox.wav'"));
    ASSERT_TRUE(Sox("'" + Dir + "/sox.wav' -t raw -e signed -b 16 '" + Dir + "/sox.raw'"));
    const auto File = ReadFile(Dir + "/sox.wav");
    const std::string Text(File.begin(), File.end());
    const auto DataAt = Text.find("data");
    ASSERT_NE(DataAt, std::string::npos);
    std::uint32_t DataBytes = 0;
    std::memcpy(&DataBytes, File.data() + DataAt + 4, 4);
    DataBytes -= DataBytes % 65; // a pad byte that evens the chunk
    const std::vector<std::uint8_t> SoxBlocks(File.begin() + static_cast<long>(DataAt) + 8,
                                              File.begin() +
                                                  static_cast<long>(DataAt + 8 + DataBytes));
    const auto OursFromSox = DecodeAll(SoxBlocks);
    const auto SoxFromSox = ReadFile(Dir + "/sox.raw");
    ASSERT_EQ(SoxFromSox.size(), OursFromSox.size() * 2);
    EXPECT_EQ(std::memcmp(SoxFromSox.data(), OursFromSox.data(), SoxFromSox.size()), 0);
}
