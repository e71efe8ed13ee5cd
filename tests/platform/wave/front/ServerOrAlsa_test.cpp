// A machine without a sound server: the program's choice falls to ALSA's default device, which
// here is ALSA's file plugin (what is played goes to a file, what is captured comes from one).
#include "audio/WaveFormatBlock.h"
#include "platform/messages/messages.h"
#include "platform/wave/front/GsmCodec.h"
#include "platform/wave/front/WaveBackend.h"
#include "platform/wave/mmsystem.h"
#include "tests/platform/wave/Signals.h"
#include "tests/support/EventLoop.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Sets up a machine where no sound server can be reached and ALSA's default device is a pair of
// raw files, then checks which backend is chosen and what passes through it. The suite writes the
// input file and the configuration and sets the environment before any device is opened. The test
// codes the voice itself, plays the first blocks and looks for their samples in the output file,
// then captures and compares the result with its own coding.
constexpr win::UINT HdrSize = sizeof(win::WAVEHDR);
constexpr win::DWORD Mapped = win::CALLBACK_WINDOW | win::WAVE_MAPPED;

class NoSoundServer : public ::testing::Test {
protected:
    // Before the first open: alsa-lib reads its configuration once.
    static void SetUpTestSuite() {
        // The process id keeps runs that overlap from sharing files.
        Dir = std::filesystem::temp_directory_path() /
              ("gomonets-noserver-" + std::to_string(getpid()));
        std::filesystem::create_directories(Dir);
        // What the microphone hears: a voice, then silence, since the plugin repeats its last
        // buffer once the file ends.
        Voice = test::VoiceLike(320 * 30);
        std::vector<std::int16_t> In = Voice;
        // Adds 32000 zero samples, 4 s at 8000 Hz, behind the 1.2 s of voice.
        In.resize(In.size() + 8000 * 4, 0);
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before ALSA can open it.
        std::ofstream(Dir / "in.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(In.data()),
                   static_cast<std::streamsize>(In.size() * 2));
        // The exclamation mark replaces an existing default instead of merging with it. The null
        // slave means that no sound card is needed.
        std::ofstream(Dir / "asound.conf")
            << "pcm.!default { type file slave.pcm { type null } file \""
            << (Dir / "out.raw").string() << "\" infile \"" << (Dir / "in.raw").string()
            << "\" format \"raw\" }\n";
        setenv("ALSA_CONFIG_PATH", (Dir / "asound.conf").c_str(), 1);
        // Names a socket that does not exist in the directory, so a server running on the machine
        // is not used by mistake.
        setenv("PULSE_SERVER", ("unix:" + (Dir / "nowhere").string()).c_str(), 1);
        unsetenv("DISPLAY");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(Dir); }

    static std::filesystem::path Dir;
    static std::vector<std::int16_t> Voice;
};

std::filesystem::path NoSoundServer::Dir;
std::vector<std::int16_t> NoSoundServer::Voice;

// Done is declared before Window, so the list exists before the handler can be called, and the
// window is released before the list goes. The handler does not look at the message number:
// whatever reaches the window counts as a finished buffer.
struct TNotes {
    std::vector<win::WAVEHDR*> Done;
    win::HWND Window = win::AllocateHWnd(
        [this](win::TMessage& M) { Done.push_back(reinterpret_cast<win::WAVEHDR*>(M.LParam)); });
    ~TNotes() { win::DeallocateHWnd(Window); }
    win::DWORD_PTR Callback() const { return reinterpret_cast<win::DWORD_PTR>(Window); }
};

TEST_F(NoSoundServer, ChoosesAlsaAndPlaysAndCapturesThroughIt) {
    EXPECT_EQ(wave::ChosenWaveBackend().Name, std::string("ALSA"));
    const TWaveFormatBlock Format = VoiceFormat();
    wave::TGsmCodec Encoder, Decoder;
    std::vector<std::uint8_t> Blocks(30 * 65);
    std::vector<std::int16_t> Decoded(Voice.size());
    for (std::size_t B = 0; B < 30; ++B) {
        Encoder.Encode(Voice.data() + B * 320, Blocks.data() + B * 65);
        Decoder.Decode(Blocks.data() + B * 65, Decoded.data() + B * 320);
    }

    // Three datagrams played: their decoded samples reach the file as they are.
    TNotes Notes;
    win::HWAVEOUT Out = nullptr;
    ASSERT_EQ(win::waveOutOpen(&Out, 0, &Format.Header, Notes.Callback(), 0, Mapped), 0u);
    std::vector<win::WAVEHDR> Played(3);
    for (std::size_t D = 0; D < 3; ++D) {
        Played[D].lpData = reinterpret_cast<char*>(Blocks.data() + D * 195);
        Played[D].dwBufferLength = 195;
        ASSERT_EQ(win::waveOutPrepareHeader(Out, &Played[D], HdrSize), 0u);
        ASSERT_EQ(win::waveOutWrite(Out, &Played[D], HdrSize), 0u);
    }
    ASSERT_TRUE(test::RunUntil([&] { return Notes.Done.size() == 3; }, 5000ms));
    EXPECT_EQ(win::waveOutClose(Out), 0u);
    std::ifstream File(Dir / "out.raw", std::ios::binary);
    const std::vector<char> Bytes((std::istreambuf_iterator<char>(File)), {});
    std::vector<std::int16_t> Heard(Bytes.size() / 2);
    std::memcpy(Heard.data(), Bytes.data(), Heard.size() * 2);
    // Each datagram whole, in the order written. The null device takes samples as fast as they
    // come, so the engine plays silence between two writes that a busy machine keeps apart.
    auto From = Heard.begin();
    for (std::size_t D = 0; D < 3; ++D) {
        const auto Datagram = Decoded.begin() + static_cast<long>(D * 960);
        From = std::search(From, Heard.end(), Datagram, Datagram + 960);
        ASSERT_NE(From, Heard.end()) << "datagram " << D << "; " << Heard.size() << " samples";
        From += 960;
    }

    // Captured from the file: the same blocks as the voice's own coding, three a buffer.
    Notes.Done.clear();
    win::HWAVEIN In = nullptr;
    ASSERT_EQ(win::waveInOpen(&In, 0, &Format.Header, Notes.Callback(), 0, Mapped), 0u);
    std::vector<std::vector<char>> Data(4, std::vector<char>(225));
    std::vector<win::WAVEHDR> Captured(4);
    for (std::size_t K = 0; K < 4; ++K) {
        Captured[K].lpData = Data[K].data();
        Captured[K].dwBufferLength = 225;
        ASSERT_EQ(win::waveInPrepareHeader(In, &Captured[K], HdrSize), 0u);
        ASSERT_EQ(win::waveInAddBuffer(In, &Captured[K], HdrSize), 0u);
    }
    ASSERT_EQ(win::waveInStart(In), 0u);
    ASSERT_TRUE(test::RunUntil([&] { return Notes.Done.size() == 4; }, 5000ms));
    EXPECT_EQ(win::waveInReset(In), 0u);
    EXPECT_EQ(win::waveInClose(In), 0u);
    for (std::size_t K = 0; K < 4; ++K) {
        ASSERT_EQ(Notes.Done[K], &Captured[K]);
        ASSERT_EQ(Captured[K].dwBytesRecorded, 195u);
        EXPECT_EQ(std::memcmp(Data[K].data(), Blocks.data() + K * 195, 195), 0) << "buffer " << K;
    }
}

} // namespace
