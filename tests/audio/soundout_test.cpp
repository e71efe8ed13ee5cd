// TACMOut against the simulated wave-out device: the hold-back, the calls it makes, the blocks it
// reports played, and how it fails.
#include "audio/soundout.h"
#include "tests/audio/WaveFixture.h"

#include <memory>
#include <stdexcept>

namespace {

const std::string OpenVoice = "waveOutOpen(0, tag 49, 0x10004)";

class PlaybackTest : public WaveTest {
protected:
    // Plays a block of Size bytes, each the byte Size, so that sizes name the blocks in the log.
    static void PlayBlock(TACMOut& Out, std::int32_t Size) {
        std::vector<char> Bytes(static_cast<std::size_t>(Size), static_cast<char>(Size));
        Out.Play(Bytes.data(), Size);
    }

    // Prepare and write of the blocks sized First..Last, in that order.
    static Calls Writes(int First, int Last) {
        Calls Out;
        for (int Size = First; Size <= Last; ++Size) {
            Out.push_back("waveOutPrepareHeader(" + std::to_string(Size) + ")");
            Out.push_back("waveOutWrite(" + std::to_string(Size) + ")");
        }
        return Out;
    }

    static Calls Join(Calls A, const Calls& B) {
        A.insert(A.end(), B.begin(), B.end());
        return A;
    }
};

TEST_F(PlaybackTest, HoldsBackNumBuffersBlocksThenWritesThemInOrder) {
    for (int N : {4, 0, 1, 7}) {
        SCOPED_TRACE("NumBuffers " + std::to_string(N));
        sim::ResetWave();
        Take();
        TACMOut Out(nullptr);
        EXPECT_EQ(Out.NumBuffers(), 4);
        Out.SetNumBuffers(static_cast<std::uint8_t>(N));
        Out.Open(VoiceFormat());
        EXPECT_TRUE(Out.Active());

        // Holding: blocks 1..N are only queued.
        for (int Size = 1; Size <= N; ++Size)
            PlayBlock(Out, Size);
        EXPECT_EQ(Take(), Calls{OpenVoice});
        // Releasing: block N+1 writes all of them first.
        PlayBlock(Out, N + 1);
        EXPECT_EQ(Take(), Writes(1, N + 1));
        // Streaming: every later block at once, also after the device ran dry.
        PlayBlock(Out, N + 2);
        EXPECT_EQ(Take(), Writes(N + 2, N + 2));
        while (sim::FinishPlayback())
            test::ProcessPostedMessages();
        Take();
        PlayBlock(Out, N + 3);
        EXPECT_EQ(Take(), Writes(N + 3, N + 3));

        std::vector<std::vector<std::uint8_t>> Expected;
        for (int Size = 1; Size <= N + 3; ++Size)
            Expected.emplace_back(static_cast<std::size_t>(Size), static_cast<std::uint8_t>(Size));
        EXPECT_EQ(sim::WrittenData(), Expected);
    }
}

TEST_F(PlaybackTest, EmptyNegativeAndClosedBlocksAreNoBlocks) {
    TACMOut Out(nullptr);
    PlayBlock(Out, 5); // closed
    EXPECT_TRUE(Take().empty());

    Out.SetNumBuffers(2);
    Out.Open(VoiceFormat());
    Take();
    char Byte = 'x';
    Out.Play(&Byte, 0);
    Out.Play(&Byte, -1); // a failed receive
    Out.Play(nullptr, 0);
    PlayBlock(Out, 1);
    PlayBlock(Out, 2);
    EXPECT_TRUE(Take().empty());
    PlayBlock(Out, 3);
    EXPECT_EQ(Take(), Writes(1, 3)) << "only real blocks count toward the hold-back";
}

TEST_F(PlaybackTest, BlockCopiesAreTheComponentsNotTheCallers) {
    TACMOut Out(nullptr);
    Out.SetNumBuffers(1);
    Out.Open(VoiceFormat());
    std::string Block = "first";
    Out.Play(Block.data(), 5);
    Block = "other";
    Out.Play(Block.data(), 5);
    const auto Written = sim::WrittenBlocks();
    ASSERT_EQ(Written.size(), 2u);
    EXPECT_EQ(std::string(Written[0]->lpData, 5), "first");
    EXPECT_NE(Written[1]->lpData, Block.data());
    EXPECT_EQ(Written[0]->dwLoops, 1u);
    EXPECT_EQ(Written[0]->dwUser, 0u);
    EXPECT_EQ(Written[0]->dwBytesRecorded, 0u);
}

TEST_F(PlaybackTest, CloseDropsTheHeldBlocksAndTheNextOpenHoldsBackAgain) {
    TACMOut Out(nullptr);
    Out.Open(VoiceFormat());
    PlayBlock(Out, 1);
    PlayBlock(Out, 2);
    Out.Close();
    Out.Close();
    EXPECT_EQ(Take(), (Calls{OpenVoice, "waveOutReset()", "waveOutClose()"}));
    EXPECT_FALSE(Out.Active());
    EXPECT_FALSE(sim::WaveOutIsOpen());

    Out.Open(VoiceFormat());
    for (int Size = 3; Size <= 6; ++Size)
        PlayBlock(Out, Size);
    EXPECT_EQ(Take(), Calls{OpenVoice});
    PlayBlock(Out, 7);
    EXPECT_EQ(Take(), Writes(3, 7));
}

TEST_F(PlaybackTest, OpenWhileOpenChangesNothingNumBuffersWaitsForTheNextOpen) {
    TACMOut Out(nullptr);
    Out.SetNumBuffers(2);
    Out.Open(VoiceFormat());
    PlayBlock(Out, 1);
    Out.Open(PcmFormat(1, 8000, 16));
    Out.SetNumBuffers(1);
    EXPECT_EQ(Out.NumBuffers(), 1);
    PlayBlock(Out, 2);
    EXPECT_EQ(Take(), Calls{OpenVoice}) << "the hold-back was not reloaded";
    PlayBlock(Out, 3);
    EXPECT_EQ(Take(), Writes(1, 3));
    EXPECT_EQ(sim::LastWaveOutOpen()->Format[0], 49);

    Out.Close();
    Out.Open(VoiceFormat());
    Take();
    PlayBlock(Out, 4);
    EXPECT_TRUE(Take().empty());
    PlayBlock(Out, 5);
    EXPECT_EQ(Take(), Writes(4, 5));
}

TEST_F(PlaybackTest, PcmOpensTheWaveMapperOtherFormatsDeviceZeroMapped) {
    const std::pair<win::WORD, const char*> Cases[] = {
        {win::WAVE_FORMAT_PCM, "waveOutOpen(WAVE_MAPPER, tag 1, 0x10000)"},
        {win::WAVE_FORMAT_GSM610, "waveOutOpen(0, tag 49, 0x10004)"},
        {2, "waveOutOpen(0, tag 2, 0x10004)"},
    };
    for (const auto& [Tag, Expected] : Cases) {
        Take();
        TACMOut Out(nullptr);
        TWaveFormatBlock Format = VoiceFormat();
        Format.Header.wFormatTag = Tag;
        Out.Open(Format);
        EXPECT_EQ(Take(), Calls{Expected});
        const auto Opened = sim::LastWaveOutOpen();
        EXPECT_EQ(Opened->Instance, 0u);
        EXPECT_EQ(win::IsWindow(Opened->Callback), win::TRUE);
    }
}

TEST_F(PlaybackTest, PlayedBlockIsReportedStillPreparedThenFreed) {
    TACMOut Out(nullptr);
    Out.SetNumBuffers(0);
    std::vector<std::string> Played;
    Out.OnBufferPlayed = [&](win::TObject* Sender, win::PWaveHdr Header) {
        EXPECT_EQ(Sender, &Out);
        EXPECT_NE(Header->dwFlags & win::WHDR_PREPARED, 0u);
        Played.emplace_back(Header->lpData, Header->dwBufferLength);
    };
    Out.Open(VoiceFormat());
    Out.Play("hello", 5);
    Out.Play("world!", 6);
    Take();
    win::WAVEHDR* First = sim::WrittenBlocks().front();
    EXPECT_TRUE(sim::FinishPlayback());
    test::ProcessPostedMessages();
    EXPECT_EQ(Played, (std::vector<std::string>{"hello"}));
    EXPECT_EQ(Take(), Calls{"waveOutUnprepareHeader(5)"});
    // Freed: a repeated notification for it finds a block the component no longer holds.
    win::PostMessage(sim::LastWaveOutOpen()->Callback, win::MM_WOM_DONE, 0,
                     reinterpret_cast<win::LPARAM>(First));
    test::ProcessPostedMessages();
    EXPECT_EQ(Played.size(), 1u);
    EXPECT_TRUE(Take().empty());

    Out.OnBufferPlayed = nullptr;
    EXPECT_TRUE(sim::FinishPlayback());
    test::ProcessPostedMessages();
    EXPECT_EQ(Take(), Calls{"waveOutUnprepareHeader(6)"});
    EXPECT_EQ(Played.size(), 1u);
}

// Every failed call closes the device, frees every block and raises EACMOut named after the call.
TEST_F(PlaybackTest, FailedCallsCloseTheDeviceAndRaiseNamedErrors) {
    const Calls Closing{"waveOutReset()", "waveOutClose()"};
    enum class During { Open, Play, Played };
    struct Case {
        const char* Call;
        int Occurrence; // which call of that name fails
        win::MMRESULT Code;
        During When;
        const char* Message;
        Calls Made; // from Open, or from the block's return
    };
    const Case Cases[] = {
        {"waveOutOpen",
         1,
         win::WAVERR_BADFORMAT,
         During::Open,
         "WaveOutOpen Unsupported audio format.",
         {OpenVoice}},
        {"waveOutPrepareHeader", 2, win::MMSYSERR_BADDEVICEID, During::Play,
         "WaveOut-PrepareHeader The specified resource does not exist.",
         Join(Join({OpenVoice}, Writes(1, 1)), Join({"waveOutPrepareHeader(2)"}, Closing))},
        {"waveOutWrite", 3, win::WAVERR_STILLPLAYING, During::Play,
         "WaveOut-Write raised an unknown error (code #33)",
         Join(Join({OpenVoice}, Writes(1, 3)), Closing)},
        {"waveOutUnprepareHeader", 1, win::WAVERR_UNPREPARED, During::Played,
         "WaveOut-UnprepareHeader raised an unknown error (code #34)",
         Join({"waveOutUnprepareHeader(1)"}, Closing)},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Message);
        sim::ResetWave();
        sim::Log().Clear();
        LoopErrors.clear();
        for (int I = 1; I < C.Occurrence; ++I)
            sim::Log().Script(C.Call, 0);
        sim::Log().Script(C.Call, C.Code);

        TACMOut Out(nullptr);
        Out.SetNumBuffers(2);
        int Reported = 0;
        Out.OnBufferPlayed = [&](win::TObject*, win::PWaveHdr) { ++Reported; };
        if (C.When == During::Open) {
            EXPECT_EQ(RaisedBy<EACMOut>([&] { Out.Open(VoiceFormat()); }), C.Message);
        } else if (C.When == During::Play) {
            Out.Open(VoiceFormat());
            PlayBlock(Out, 1);
            PlayBlock(Out, 2);
            EXPECT_EQ(RaisedBy<EACMOut>([&] { PlayBlock(Out, 3); }), C.Message);
        } else {
            Out.Open(VoiceFormat());
            for (int Size = 1; Size <= 4; ++Size)
                PlayBlock(Out, Size);
            Take();
            sim::FinishPlayback();
            test::ProcessPostedMessages();
            EXPECT_EQ(LoopErrors, (std::vector<std::string>{C.Message}));
        }
        EXPECT_EQ(Take(), C.Made);
        EXPECT_FALSE(Out.Active());
        EXPECT_FALSE(sim::WaveOutIsOpen());

        // Closed for good: the reset's blocks are not reported, Play and Close do nothing, and
        // the device is free for the next Open.
        test::ProcessPostedMessages();
        EXPECT_EQ(Reported, C.When == During::Played ? 1 : 0);
        PlayBlock(Out, 9);
        Out.Close();
        EXPECT_TRUE(Take().empty());
        Out.Open(VoiceFormat());
        EXPECT_TRUE(Out.Active());
    }
}

TEST_F(PlaybackTest, HandlerThatRaisesKeepsItsBlockUntilClose) {
    TACMOut Out(nullptr);
    Out.SetNumBuffers(0);
    Out.OnBufferPlayed = [](win::TObject*, win::PWaveHdr) {
        throw std::runtime_error("handler failed");
    };
    Out.Open(VoiceFormat());
    PlayBlock(Out, 1);
    Take();
    sim::FinishPlayback();
    test::ProcessPostedMessages();
    EXPECT_EQ(LoopErrors, (std::vector<std::string>{"handler failed"}));
    EXPECT_TRUE(Take().empty()) << "the block is neither unprepared nor freed";
    EXPECT_TRUE(Out.Active());
    PlayBlock(Out, 2);
    EXPECT_EQ(Take(), Writes(2, 2));
    // Close frees the kept block (the leak checker sees to it).
    Out.Close();
}

TEST_F(PlaybackTest, LeftoverAndForeignNotificationsChangeNothing) {
    TACMOut Out(nullptr);
    Out.SetNumBuffers(0);
    int Reported = 0;
    Out.OnBufferPlayed = [&](win::TObject*, win::PWaveHdr) { ++Reported; };
    Out.Open(VoiceFormat());
    PlayBlock(Out, 1);
    PlayBlock(Out, 2);
    Take();
    const win::HWND Window = sim::LastWaveOutOpen()->Callback;

    // A block the device still plays (a leftover notification of an earlier period can carry
    // its address), a header that is not the component's, and the capture's message.
    win::WAVEHDR Foreign{};
    Foreign.dwFlags = win::WHDR_DONE | win::WHDR_PREPARED;
    const auto Written = sim::WrittenBlocks();
    win::PostMessage(Window, win::MM_WOM_DONE, 0, reinterpret_cast<win::LPARAM>(Written[1]));
    win::PostMessage(Window, win::MM_WOM_DONE, 0, reinterpret_cast<win::LPARAM>(&Foreign));
    sim::FinishPlayback();
    win::SendMessage(Window, win::MM_WIM_DATA, 0, reinterpret_cast<win::LPARAM>(Written[0]));
    test::ProcessPostedMessages();
    EXPECT_EQ(Reported, 1);
    EXPECT_EQ(Take(), Calls{"waveOutUnprepareHeader(1)"});

    // After Close: played blocks whose notifications are still queued are not reported.
    PlayBlock(Out, 3);
    sim::FinishPlayback();
    Out.Close();
    test::ProcessPostedMessages();
    EXPECT_EQ(Reported, 1);
    EXPECT_EQ(Take(), Join(Writes(3, 3), {"waveOutReset()", "waveOutClose()"}));
}

TEST_F(PlaybackTest, HandlerMayPlayCloseReopenOrDestroyTheComponent) {
    enum class Action { Play, Close, Reopen, Destroy };
    const Calls Closing{"waveOutReset()", "waveOutClose()"};
    const std::pair<Action, Calls> Cases[] = {
        {Action::Play, Join(Join(Writes(7, 7), {"waveOutUnprepareHeader(1)"}),
                            Join(Writes(7, 7), {"waveOutUnprepareHeader(2)"}))},
        {Action::Close, Closing},
        {Action::Reopen, Join(Closing, {OpenVoice})},
        {Action::Destroy, Closing},
    };
    for (const auto& [What, Expected] : Cases) {
        sim::ResetWave();
        Take();
        auto Out = std::make_unique<TACMOut>(nullptr);
        Out->SetNumBuffers(0);
        Out->OnBufferPlayed = [&, What = What](win::TObject*, win::PWaveHdr) {
            switch (What) {
            case Action::Play:
                PlayBlock(*Out, 7);
                break;
            case Action::Destroy:
                Out.reset();
                break;
            case Action::Reopen:
                Out->Close();
                Out->Open(VoiceFormat());
                break;
            case Action::Close:
                Out->Close();
                break;
            }
        };
        Out->Open(VoiceFormat());
        PlayBlock(*Out, 1);
        PlayBlock(*Out, 2);
        Take();
        sim::FinishPlayback();
        sim::FinishPlayback();
        test::ProcessPostedMessages();
        // The block that Close freed is not unprepared, and the second notification finds the
        // component closed or gone.
        EXPECT_EQ(Take(), Expected);
        EXPECT_EQ(Out != nullptr && Out->Active(), What == Action::Play || What == Action::Reopen);
    }
}

TEST_F(PlaybackTest, DestroyingAnOpenComponentClosesItWithoutCallingTheHandler) {
    auto Out = std::make_unique<TACMOut>(nullptr);
    int Reported = 0;
    Out->OnBufferPlayed = [&](win::TObject*, win::PWaveHdr) { ++Reported; };
    Out->SetNumBuffers(0);
    Out->Open(VoiceFormat());
    PlayBlock(*Out, 1);
    PlayBlock(*Out, 2);
    sim::FinishPlayback(); // block 1 played, its notification still queued
    Take();
    Out.reset();
    EXPECT_EQ(Take(), (Calls{"waveOutReset()", "waveOutClose()"}));
    test::ProcessPostedMessages();
    EXPECT_EQ(Reported, 0);
    EXPECT_FALSE(sim::WaveOutIsOpen());
}

} // namespace

namespace {

// voice::UnplayedBound, 1 s, per component: with GSM 25 blocks of 65 bytes may be written and not
// yet played. The 600 ms that the hold-back releases fit; a block past the bound comes back at
// once, unplayed and reported like a played one; once blocks have played there is room again; a
// lone block longer than the bound plays.
TEST_F(PlaybackTest, UnplayedAudioIsBoundedAtOneSecond) {
    TACMOut Out(nullptr);
    std::vector<std::size_t> Reported;
    Out.OnBufferPlayed = [&](win::TObject*, win::PWaveHdr Header) {
        EXPECT_NE(Header->dwFlags & win::WHDR_PREPARED, 0u);
        Reported.push_back(Header->dwBufferLength);
    };
    Out.Open(VoiceFormat());
    const std::int32_t Datagram = 195; // 120 ms
    for (int I = 0; I < 5; ++I)
        PlayBlock(Out, Datagram);
    EXPECT_EQ(sim::WrittenBlocks().size(), 5u) << "the hold-back's release fits";
    for (int I = 0; I < 3; ++I)
        PlayBlock(Out, Datagram);
    EXPECT_EQ(sim::WrittenBlocks().size(), 8u); // 24 blocks, 960 ms
    Take();

    PlayBlock(Out, Datagram); // would make 27 blocks
    EXPECT_EQ(Take(), Calls{"waveOutPrepareHeader(195)"}) << "not written";
    PlayBlock(Out, 65); // 25 blocks: fits
    EXPECT_EQ(sim::WrittenBlocks().size(), 9u);
    test::ProcessPostedMessages();
    EXPECT_EQ(Reported, std::vector<std::size_t>{195});
    const Calls Expected{"waveOutPrepareHeader(65)", "waveOutWrite(65)",
                         "waveOutUnprepareHeader(195)"};
    EXPECT_EQ(Take(), Expected);

    // One played datagram makes room for one more.
    ASSERT_TRUE(sim::FinishPlayback());
    test::ProcessPostedMessages();
    PlayBlock(Out, Datagram);
    EXPECT_EQ(sim::WrittenBlocks().size(), 9u);
    PlayBlock(Out, Datagram);
    EXPECT_EQ(sim::WrittenBlocks().size(), 9u) << "full again";

    while (sim::FinishPlayback())
        test::ProcessPostedMessages();
    test::ProcessPostedMessages();
    Take();
    PlayBlock(Out, 65 * 40); // 1.6 s at once, on an empty queue
    EXPECT_EQ(Take(), Writes(65 * 40, 65 * 40));
    Out.Close();
}

// Each component keeps its own bound: a full one does not hold back another sender.
TEST_F(PlaybackTest, TheBoundIsEachComponentsOwn) {
    TACMOut A(nullptr), B(nullptr);
    A.SetNumBuffers(0);
    B.SetNumBuffers(0);
    A.Open(VoiceFormat());
    B.Open(VoiceFormat());
    for (int I = 0; I < 10; ++I)
        PlayBlock(A, 195);
    PlayBlock(B, 195);
    EXPECT_EQ(sim::WrittenBlocks(1).size(), 8u);
    EXPECT_EQ(sim::WrittenBlocks(2).size(), 1u);
    A.Close();
    B.Close();
}

} // namespace
