// TACMIn against the simulated wave-in device: the calls it makes, the buffers it hands on and
// gives back, and how it fails.
#include "audio/soundin.h"
#include "tests/audio/WaveFixture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// Drives a TACMIn through opening, filling, giving back and closing capture buffers, and compares
// the exact wave calls it makes. A typical test configures the component, opens it, drops the
// opening calls with Take, fills a buffer in the simulated device and then pumps the posted
// messages, since the handler runs only from the message loop. The call log is shared state that
// Take empties, so an expectation covers just what happened since the previous Take. Failures
// surface in two ways: Open raises to its caller, while errors during a buffer's return end up in
// LoopErrors.
struct Filled {
    win::TObject* Sender;
    // Copied during the handler call, so checks made after the loop has run do not read through
    // the handler's pointer.
    std::vector<char> Bytes;
    bool DataWasNull;
    std::int32_t Size;
};

class CaptureTest : public WaveTest {
protected:
    // The component as the main window configures it, recording every OnBufferFull.
    void Configure(TACMIn& In, std::uint32_t BufferSize = 225, TACMBufferCount NumBuffers = 4) {
        // Both properties must be set before Open, because the component ignores changes to them
        // while it is open.
        In.SetBufferSize(BufferSize);
        In.SetNumBuffers(NumBuffers);
        // The handler holds the fixture's address, which works because the tests keep their
        // components as locals that die before the fixture does.
        In.OnBufferFull = [this](win::TObject* Sender, void* Data, std::int32_t Size) {
            const char* Bytes = static_cast<const char*>(Data);
            Seen.push_back({Sender,
                            Size > 0 ? std::vector<char>(Bytes, Bytes + Size) : std::vector<char>{},
                            Data == nullptr, Size});
        };
    }

    // The calls of a successful Open with VoiceFormat, whose tag is 49; other formats give a
    // different first line. There are 2 + 2 * NumBuffers of them, so 4 buffers make 10 calls.
    static Calls OpenCalls(std::uint32_t BufferSize, int NumBuffers) {
        Calls Expected{"waveInOpen(0, tag 49, 0x10004)"};
        const std::string Size = "(" + std::to_string(BufferSize) + ")";
        // Each buffer is prepared and queued before the next one is prepared. The failure cases
        // rely on this order: a failing second add comes after prepare, add, prepare.
        for (int I = 0; I < NumBuffers; ++I) {
            Expected.push_back("waveInPrepareHeader" + Size);
            Expected.push_back("waveInAddBuffer" + Size);
        }
        Expected.push_back("waveInStart()");
        return Expected;
    }

    // The calls for one buffer going back after its notification: the header is unprepared, then
    // prepared anew and queued.
    static Calls GiveBackCalls(std::uint32_t BufferSize) {
        const std::string Size = "(" + std::to_string(BufferSize) + ")";
        return {"waveInUnprepareHeader" + Size, "waveInPrepareHeader" + Size,
                "waveInAddBuffer" + Size};
    }

    // Grows in order of delivery and is not reset between the cases of a loop, so such loops clear
    // it themselves.
    std::vector<Filled> Seen;
};

TEST_F(CaptureTest, OpenQueuesTheBuffersAndStartsCloseGivesTheDeviceBack) {
    TACMIn In(nullptr);
    EXPECT_EQ(In.BufferSize(), 8192u);
    EXPECT_EQ(In.NumBuffers(), 4);
    EXPECT_FALSE(In.Active());
    EXPECT_FALSE(In.OnBufferFull);
    EXPECT_TRUE(Take().empty()) << "construction touches no device";

    Configure(In);
    // Kept in a variable so that the bytes the device received can be compared with it below.
    TWaveFormatBlock Format = VoiceFormat();
    In.Open(Format);
    EXPECT_TRUE(In.Active());
    EXPECT_EQ(Take(), OpenCalls(225, 4));
    EXPECT_EQ(sim::QueuedCaptureBuffers().size(), 4u);

    const auto Opened = sim::LastWaveInOpen();
    ASSERT_TRUE(Opened);
    EXPECT_EQ(Opened->Instance, 0u);
    // The callback must be a live window, because the device reports filled buffers by messages to
    // it.
    EXPECT_EQ(win::IsWindow(Opened->Callback), win::TRUE);
    // Compared as raw bytes: 18 of the header and 2 extra ones make the 20.
    const auto* Bytes = reinterpret_cast<const std::uint8_t*>(&Format);
    EXPECT_EQ(Opened->Format, std::vector<std::uint8_t>(Bytes, Bytes + 20))
        << "the device gets the whole header and its two extra bytes";

    In.Close();
    EXPECT_FALSE(In.Active());
    // The reset must come first: it hands back the queued buffers, and waveInClose fails while the
    // device still holds some.
    EXPECT_EQ(Take(), (Calls{"waveInReset()", "waveInClose()"}));
    EXPECT_FALSE(sim::WaveInIsOpen());
    // The reset's notifications arrive for buffers that Close has freed.
    test::ProcessPostedMessages();
    In.Close();
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(Seen.empty());
}

TEST_F(CaptureTest, FilledBufferGoesToTheHandlerAndBackToTheDeviceCleared) {
    TACMIn In(nullptr);
    Configure(In);
    In.Open(VoiceFormat());
    Take();
    // Remembered before the fill, to prove later that this very header is queued again.
    win::WAVEHDR* Header = sim::QueuedCaptureBuffers().front();

    // Fewer bytes than the buffer's 225, so that the reported size must come from the device's
    // count and not from the buffer's length.
    std::vector<char> Recorded(195);
    // The values run from 1 to 195 and none is zero, so the check for a cleared buffer at the end
    // cannot pass on leftover data.
    for (std::size_t I = 0; I < Recorded.size(); ++I)
        Recorded[I] = static_cast<char>(I + 1);
    ASSERT_TRUE(sim::FillCaptureBuffer(Recorded.data(), 195));
    EXPECT_TRUE(Seen.empty()) << "only the message loop delivers the buffer";
    test::ProcessPostedMessages();

    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].Sender, &In);
    EXPECT_EQ(Seen[0].Size, 195);
    EXPECT_EQ(Seen[0].Bytes, Recorded);
    EXPECT_EQ(Take(), GiveBackCalls(225));

    const auto Queued = sim::QueuedCaptureBuffers();
    ASSERT_EQ(Queued.size(), 4u);
    // The front of the queue is filled next, so a returned buffer belongs at the back, behind the
    // three that were waiting.
    EXPECT_EQ(Queued.back(), Header) << "the same buffer circulates";
    // The length stays at the full 225 although only 195 bytes were recorded, so the next
    // recording has the whole buffer again.
    EXPECT_EQ(Header->dwBufferLength, 225u);
    EXPECT_EQ(Header->dwBytesRecorded, 0u);
    EXPECT_EQ(Header->dwUser, 0u);
    EXPECT_EQ(Header->dwLoops, 0u);
    // An exact comparison, so it also proves that WHDR_DONE is gone.
    EXPECT_EQ(Header->dwFlags, win::WHDR_PREPARED | win::WHDR_INQUEUE);
    EXPECT_TRUE(std::all_of(Header->lpData, Header->lpData + 225, [](char C) { return C == 0; }));
}

TEST_F(CaptureTest, HandlerGetsAPrivateCopyOfWhatTheDeviceCounted) {
    struct Case {
        const char* Name;
        win::DWORD Recorded;
        std::int32_t Size;
    };
    // The size handed on is the device's count limited to the buffer's length: 65 stays 65, while
    // 100000 becomes 225. A count of 0 still reaches the handler, with a null pointer.
    const Case Cases[] = {
        {"empty buffer", 0, 0},
        {"one block", 65, 65},
        {"full buffer", 225, 225},
        {"count past the buffer", 100000, 225},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Seen.clear();
        TACMIn In(nullptr);
        Configure(In);
        // Replaces the recording handler from Configure, because the pointer itself must be
        // examined while the call runs.
        In.OnBufferFull = [&](win::TObject*, void* Data, std::int32_t Size) {
            Seen.push_back({&In, {}, Data == nullptr, Size});
            // The copy is the handler's to read, and is not the device's buffer.
            for (const win::WAVEHDR* H : sim::QueuedCaptureBuffers())
                EXPECT_NE(Data, H->lpData);
            // With size 0 the pointer is null and the index would be -1. For 65 bytes the last one
            // is at index 64.
            if (Size > 0) {
                EXPECT_EQ(static_cast<char*>(Data)[Size - 1], 'x');
            }
        };
        In.Open(VoiceFormat());
        Take();
        std::vector<char> Bytes(225, 'x');
        ASSERT_TRUE(sim::FillCaptureBuffer(Bytes.data(), C.Recorded));
        test::ProcessPostedMessages();
        ASSERT_EQ(Seen.size(), 1u);
        EXPECT_EQ(Seen[0].Size, C.Size);
        EXPECT_EQ(Seen[0].DataWasNull, C.Size == 0);
        // An empty buffer goes back like a full one; otherwise the device would lose it.
        EXPECT_EQ(Take(), GiveBackCalls(225));
    }
}

TEST_F(CaptureTest, WithoutAHandlerTheBufferGoesStraightBack) {
    TACMIn In(nullptr);
    In.SetBufferSize(225);
    In.Open(VoiceFormat());
    Take();
    // Ten rounds with the default 4 buffers: from the fifth on, a fill can succeed only because
    // earlier buffers came back.
    for (int I = 0; I < 10; ++I) {
        ASSERT_TRUE(sim::FillCaptureBuffer("abc", 3));
        test::ProcessPostedMessages();
    }
    Calls Expected;
    for (int I = 0; I < 10; ++I)
        for (const std::string& Call : GiveBackCalls(225))
            Expected.push_back(Call);
    EXPECT_EQ(Take(), Expected);
    EXPECT_EQ(sim::QueuedCaptureBuffers().size(), 4u);
}

TEST_F(CaptureTest, PropertiesAreFixedWhileOpen) {
    TACMIn In(nullptr);
    In.SetBufferSize(225);
    In.SetNumBuffers(2);
    In.Open(VoiceFormat());
    EXPECT_EQ(Take(), OpenCalls(225, 2));

    In.SetBufferSize(100);
    In.SetNumBuffers(3);
    EXPECT_EQ(In.BufferSize(), 225u);
    EXPECT_EQ(In.NumBuffers(), 2);
    In.Open(PcmFormat(1, 8000, 16)); // open already: no new format, no second device
    EXPECT_TRUE(Take().empty());
    // The first byte is the low byte of the format tag. It is still 49, where the PCM format would
    // have left 1.
    EXPECT_EQ(sim::LastWaveInOpen()->Format[0], 49);

    In.Close();
    In.SetBufferSize(100);
    In.SetNumBuffers(3);
    // Outside the buffer count's range 2..64: kept as it was.
    const TACMBufferCount BadCounts[] = {0, 1, 65, 255};
    // The values lie at both ends just outside the range and beyond it; the 3 set above must
    // survive all four.
    for (TACMBufferCount Bad : BadCounts)
        In.SetNumBuffers(Bad);
    EXPECT_EQ(In.NumBuffers(), 3);
    Take();
    In.Open(VoiceFormat());
    EXPECT_EQ(Take(), OpenCalls(100, 3));
}

TEST_F(CaptureTest, PcmOpensTheWaveMapperOtherFormatsDeviceZeroMapped) {
    // Tag 2 is there to show that the choice is between PCM and everything else, not between PCM
    // and GSM.
    const std::pair<win::WORD, const char*> Cases[] = {
        {win::WAVE_FORMAT_PCM, "waveInOpen(WAVE_MAPPER, tag 1, 0x10000)"},
        {win::WAVE_FORMAT_GSM610, "waveInOpen(0, tag 49, 0x10004)"},
        {2, "waveInOpen(0, tag 2, 0x10004)"},
    };
    for (const auto& [Tag, Expected] : Cases) {
        // Drops the reset and close logged when the previous round's component was destroyed;
        // otherwise front() would return one of those.
        Take();
        TACMIn In(nullptr);
        In.SetNumBuffers(2);
        TWaveFormatBlock Format = VoiceFormat();
        Format.Header.wFormatTag = Tag;
        In.Open(Format);
        EXPECT_EQ(Take().front(), Expected);
    }
}

// Every failed call closes the device, frees the buffers and raises EACMIn named after the call.
TEST_F(CaptureTest, FailedCallsCloseTheDeviceAndRaiseNamedErrors) {
    const std::string Open = "waveInOpen(0, tag 49, 0x10004)";
    // The 65 in these texts is the buffer size passed to Configure below; the two must change
    // together.
    const std::string Prepare = "waveInPrepareHeader(65)", Add = "waveInAddBuffer(65)";
    const std::string Unprepare = "waveInUnprepareHeader(65)";
    const std::string Reset = "waveInReset()", Close = "waveInClose()";
    struct Case {
        const char* Call;
        int Occurrence; // which call of that name fails, counted from Open
        win::MMRESULT Code;
        // False when Open itself fails, true when Open succeeds and the failure comes while a
        // filled buffer is being given back.
        bool InBufferDone;
        const char* Message;
        Calls Made; // from Open, or from the buffer's return
    };
    // With 2 buffers, Open uses up occurrences 1 and 2 of prepare and add, so occurrence 3 falls
    // in the buffer's return. Open never unprepares, so there occurrence 1 is already the return.
    // A failed waveInOpen is followed by no reset or close, as there is no device to close.
    const Case Cases[] = {
        {"waveInOpen",
         1,
         win::WAVERR_BADFORMAT,
         false,
         "WaveIn-Open Unsupported audio format.",
         {Open}},
        {"waveInPrepareHeader",
         1,
         win::MMSYSERR_NOMEM,
         false,
         "WaveIn-PrepareHeader The system is unable to allocate resources.",
         {Open, Prepare, Reset, Close}},
        {"waveInAddBuffer",
         2,
         win::MMSYSERR_INVALPARAM,
         false,
         "WaveIn-AddBuffer At least one parameter is invalid.",
         {Open, Prepare, Add, Prepare, Add, Reset, Close}},
        {"waveInStart",
         1,
         win::MMSYSERR_ERROR,
         false,
         "WaveIn-Start raised an unknown error (code #1)",
         {Open, Prepare, Add, Prepare, Add, "waveInStart()", Reset, Close}},
        {"waveInUnprepareHeader",
         1,
         win::MMSYSERR_INVALHANDLE,
         true,
         "WaveIn-UnprepareHeader The specified handle is invalid.",
         {Unprepare, Reset, Close}},
        {"waveInPrepareHeader",
         3,
         win::ACMERR_UNPREPARED,
         true,
         "WaveIn-PrepareHeader Cannot perform this action on a header that has not been prepared.",
         {Unprepare, Prepare, Reset, Close}},
        {"waveInAddBuffer",
         3,
         win::MMSYSERR_ALLOCATED,
         true,
         "WaveInAddBuffer The specified resource is already in use.",
         {Unprepare, Prepare, Add, Reset, Close}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Message);
        sim::ResetWave();
        sim::Log().Clear();
        LoopErrors.clear();
        Seen.clear();
        // Results are scripted in call order, so the calls before the failing one need a success
        // of their own. Occurrence 3 queues 0, 0 and then the code.
        for (int I = 1; I < C.Occurrence; ++I)
            sim::Log().Script(C.Call, 0);
        sim::Log().Script(C.Call, C.Code);

        TACMIn In(nullptr);
        Configure(In, 65, 2);
        if (!C.InBufferDone) {
            // Here the exception reaches the caller of Open directly.
            EXPECT_EQ(RaisedBy<EACMIn>([&] { In.Open(VoiceFormat()); }), C.Message);
        } else {
            In.Open(VoiceFormat());
            Take();
            ASSERT_TRUE(sim::FillCaptureBuffer("abc", 3));
            test::ProcessPostedMessages();
            // Here the error arises while a message is handled, so it reaches the loop's exception
            // handler and not the test's own call.
            EXPECT_EQ(LoopErrors, (std::vector<std::string>{C.Message}));
        }
        EXPECT_EQ(Take(), C.Made);
        EXPECT_FALSE(In.Active());
        EXPECT_FALSE(sim::WaveInIsOpen());
        EXPECT_TRUE(sim::QueuedCaptureBuffers().empty());

        // Closed for good: the reset's buffers find nobody, Close does nothing, and the device
        // is free for the next Open.
        test::ProcessPostedMessages();
        In.Close();
        EXPECT_TRUE(Take().empty());
        // The handler runs before the buffer is given back, so it has seen the buffer even though
        // the return failed.
        EXPECT_EQ(Seen.size(), C.InBufferDone ? 1u : 0u);
        // The scripted failure is used up by now, so the same component opens normally.
        In.Open(VoiceFormat());
        EXPECT_TRUE(In.Active());
    }
}

TEST_F(CaptureTest, HandlerThatRaisesCostsThatOneBuffer) {
    TACMIn In(nullptr);
    Configure(In);
    // Hides the type Calls within this test, which is why the list of errors below is spelled out
    // as a vector.
    int Calls = 0;
    In.OnBufferFull = [&](win::TObject*, void*, std::int32_t) {
        if (++Calls == 1)
            throw std::runtime_error("handler failed");
    };
    In.Open(VoiceFormat());
    Take();
    sim::FillCaptureBuffer("a", 1);
    test::ProcessPostedMessages();
    EXPECT_EQ(LoopErrors, (std::vector<std::string>{"handler failed"}));
    // The exception leaves the component's message handling before the three give-back calls are
    // made.
    EXPECT_TRUE(Take().empty()) << "the buffer is not given back";
    // One of the 4 buffers is out of circulation, and recording goes on with the other 3.
    EXPECT_EQ(sim::QueuedCaptureBuffers().size(), 3u);
    EXPECT_TRUE(In.Active());

    sim::FillCaptureBuffer("b", 1);
    test::ProcessPostedMessages();
    EXPECT_EQ(Calls, 2);
    EXPECT_EQ(Take(), GiveBackCalls(225));
    // The kept buffer is freed by Close (the leak checker sees to it).
    In.Close();
}

TEST_F(CaptureTest, NotificationsThatAreNotForABufferItHandsOnChangeNothing) {
    TACMIn In(nullptr);
    Configure(In);
    In.Open(VoiceFormat());
    Take();
    const win::HWND Window = sim::LastWaveInOpen()->Callback;

    // A buffer the device still has (a leftover notification of an earlier period can carry
    // its address), a header that is not the component's, and the playback's message for a
    // buffer that is done.
    const auto Queued = sim::QueuedCaptureBuffers();
    // Made to look like a finished recording, done and with 10 bytes, so that it is its unknown
    // address and not its flags that gets it ignored.
    win::WAVEHDR Foreign{};
    Foreign.dwFlags = win::WHDR_DONE | win::WHDR_PREPARED;
    Foreign.dwBytesRecorded = 10;
    // This buffer belongs to the component but is not done, so handing it on would take it from a
    // device that is still to fill it.
    win::PostMessage(Window, win::MM_WIM_DATA, 0, reinterpret_cast<win::LPARAM>(Queued[1]));
    win::PostMessage(Window, win::MM_WIM_DATA, 0, reinterpret_cast<win::LPARAM>(&Foreign));
    sim::FillCaptureBuffer("a", 1);
    // SendMessage delivers at once, ahead of the posted messages. The buffer is done and the
    // component's own, so only the message number tells that it must be left alone.
    EXPECT_EQ(
        win::SendMessage(Window, win::MM_WOM_DONE, 0, reinterpret_cast<win::LPARAM>(Queued[0])), 0);
    EXPECT_TRUE(Seen.empty());
    test::ProcessPostedMessages();
    // Three capture messages were posted and just the one from the fill counts.
    EXPECT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Take(), GiveBackCalls(225));

    // After Close: filled buffers whose notifications are still queued are not handed on.
    sim::FillCaptureBuffer("b", 1);
    sim::FillCaptureBuffer("c", 1);
    In.Close();
    test::ProcessPostedMessages();
    EXPECT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Take(), (Calls{"waveInReset()", "waveInClose()"}));
}

TEST_F(CaptureTest, HandlerMayCloseReopenOrDestroyTheComponent) {
    enum class Action { Close, Reopen, Destroy };
    const std::pair<Action, Calls> Cases[] = {
        {Action::Close, {"waveInReset()", "waveInClose()"}},
        {Action::Reopen,
         [] {
             // Closing and opening again from the handler makes 2 + 10 = 12 calls, with no
             // give-back calls for the old buffer in between or after.
             Calls C{"waveInReset()", "waveInClose()"};
             for (const std::string& Call : OpenCalls(225, 4))
                 C.push_back(Call);
             return C;
         }()},
        {Action::Destroy, {"waveInReset()", "waveInClose()"}},
    };
    for (const auto& [What, Expected] : Cases) {
        sim::ResetWave();
        Take();
        // Held by pointer so that the handler can destroy the component in the middle of its own
        // notification.
        auto In = std::make_unique<TACMIn>(nullptr);
        Configure(*In);
        // The copy What = What is needed because a lambda cannot capture a structured binding
        // before C++20.
        In->OnBufferFull = [&, What = What](win::TObject*, void*, std::int32_t) {
            if (What == Action::Destroy) {
                In.reset();
                // Leaves at once, since the component is gone and the calls below would go through
                // a null pointer.
                return;
            }
            In->Close();
            if (What == Action::Reopen)
                In->Open(VoiceFormat());
        };
        In->Open(VoiceFormat());
        Take();
        sim::FillCaptureBuffer("a", 1);
        // Its notification is still waiting when the first handler closes the component, so it
        // arrives for a buffer of the earlier period.
        sim::FillCaptureBuffer("b", 1);
        test::ProcessPostedMessages();
        // Nothing after the handler's own calls: the freed buffer is left alone, and the
        // second notification finds the component closed or gone.
        EXPECT_EQ(Take(), Expected);
        // The null test comes first because In is empty after Destroy.
        EXPECT_EQ(In != nullptr && In->Active(), What == Action::Reopen);
    }
}

TEST_F(CaptureTest, DestroyingAnOpenComponentClosesItWithoutCallingTheHandler) {
    auto In = std::make_unique<TACMIn>(nullptr);
    Configure(*In);
    In->Open(VoiceFormat());
    Take();
    // The message loop is not run here, so the notification is still queued when the component is
    // destroyed.
    sim::FillCaptureBuffer("a", 1);
    In.reset();
    EXPECT_EQ(Take(), (Calls{"waveInReset()", "waveInClose()"}));
    test::ProcessPostedMessages();
    EXPECT_TRUE(Seen.empty());
    EXPECT_FALSE(sim::WaveInIsOpen());
}

} // namespace
