// The simulated wave devices that the component tests stand on: they refuse misuse as Windows
// does, and give buffers back with their notifications.
#include "platform/wave/StreamName.h"
#include "tests/audio/WaveFixture.h"

#include <functional>

namespace {

using namespace win;

// Each test gets a window whose handler stores every message with the header it carries. Posted
// notifications reach Notified only when a test runs ProcessPostedMessages, so a test can look at
// the state before and after delivery.
class SimWaveTest : public WaveTest {
protected:
    void SetUp() override {
        WaveTest::SetUp();
        Window = AllocateHWnd([this](TMessage& M) {
            Notified.emplace_back(M.Msg, reinterpret_cast<WAVEHDR*>(M.LParam));
        });
    }
    // The window goes first, because its handler captures this fixture and writes to Notified.
    void TearDown() override {
        DeallocateHWnd(Window);
        WaveTest::TearDown();
    }

    HWND Window = nullptr;
    // Headers are kept as pointers and compared by address, so a match means the very same header
    // came back, not one with equal contents.
    std::vector<std::pair<UINT, WAVEHDR*>> Notified;
};

// One block is left playing and one capture buffer queued, then a table of calls runs against
// them. Each call must return its code and log one line, and the state at the end must be that of
// the start.
TEST_F(SimWaveTest, RefusesMisuseWithWindowsCodesAndNoEffect) {
    const TWaveFormatBlock Format = VoiceFormat();
    const auto Callback = reinterpret_cast<DWORD_PTR>(Window);
    HWAVEOUT Out = nullptr;
    HWAVEIN In = nullptr;
    ASSERT_EQ(waveOutOpen(&Out, 0, &Format.Header, Callback, 0, CALLBACK_WINDOW | WAVE_MAPPED), 0u);
    ASSERT_EQ(waveInOpen(&In, 0, &Format.Header, Callback, 0, CALLBACK_WINDOW | WAVE_MAPPED), 0u);
    char Data[4] = {1, 2, 3, 4};
    // Fresh stays unprepared throughout, with dwFlags 0. Queued and Capture are copied from it
    // before their own prepare calls, so they too start with no flags set.
    WAVEHDR Fresh{Data, 4, 0, 0, 0, 1, nullptr, 0};
    WAVEHDR Queued = Fresh;
    ASSERT_EQ(waveOutPrepareHeader(Out, &Queued, sizeof(WAVEHDR)), 0u);
    ASSERT_EQ(waveOutWrite(Out, &Queued, sizeof(WAVEHDR)), 0u);
    WAVEHDR Capture = Fresh;
    ASSERT_EQ(waveInPrepareHeader(In, &Capture, sizeof(WAVEHDR)), 0u);
    ASSERT_EQ(waveInAddBuffer(In, &Capture, sizeof(WAVEHDR)), 0u);
    // A handle value that no open call returned. It is only passed as a handle, never dereferenced
    // here.
    const auto Stale = reinterpret_cast<HWAVEOUT>(reinterpret_cast<std::uintptr_t>(Out) + 100);
    // Drops the lines logged by the set-up, so that the first case finds only its own.
    Take();

    struct Case {
        std::function<MMRESULT()> Call;
        MMRESULT Result;
        const char* Logged;
    };
    // The cases share the open devices, so an earlier one must not disturb a later one: the
    // refused second waveInOpen is given &In, which the closing calls still need. The stale write
    // also passes an unprepared header, yet expects the bad handle code, so the handle is checked
    // first. In the logged text 4 is the buffer length, tag 49 is the GSM format tag, and 0x10000
    // is CALLBACK_WINDOW.
    const Case Cases[] = {
        {[&] { return waveOutWrite(Out, &Fresh, sizeof(WAVEHDR)); }, WAVERR_UNPREPARED,
         "waveOutWrite(4)"},
        {[&] { return waveOutWrite(Out, &Queued, sizeof(WAVEHDR)); }, WAVERR_STILLPLAYING,
         "waveOutWrite(4)"},
        {[&] { return waveOutUnprepareHeader(Out, &Queued, sizeof(WAVEHDR)); }, WAVERR_STILLPLAYING,
         "waveOutUnprepareHeader(4)"},
        {[&] { return waveInUnprepareHeader(In, &Capture, sizeof(WAVEHDR)); }, WAVERR_STILLPLAYING,
         "waveInUnprepareHeader(4)"},
        {[&] { return waveOutClose(Out); }, WAVERR_STILLPLAYING, "waveOutClose()"},
        {[&] { return waveInClose(In); }, WAVERR_STILLPLAYING, "waveInClose()"},
        {[&] { return waveOutWrite(Stale, &Fresh, sizeof(WAVEHDR)); }, MMSYSERR_INVALHANDLE,
         "waveOutWrite(bad handle, 4)"},
        {[&] { return waveOutReset(Stale); }, MMSYSERR_INVALHANDLE, "waveOutReset(bad handle)"},
        {[&] { return waveOutPrepareHeader(Out, &Fresh, 12); }, MMSYSERR_INVALPARAM,
         "waveOutPrepareHeader(4, cbwh 12)"},
        {[&] { return waveInAddBuffer(In, nullptr, sizeof(WAVEHDR)); }, MMSYSERR_INVALPARAM,
         "waveInAddBuffer(null)"},
        {[&] { return waveInOpen(&In, 0, &Format.Header, Callback, 0, CALLBACK_WINDOW); },
         MMSYSERR_ALLOCATED, "waveInOpen(0, tag 49, 0x10000)"},
        {[&] {
             // A handle of its own keeps Out from being overwritten whatever the call does.
             HWAVEOUT Other = nullptr;
             return waveOutOpen(&Other, 3, &Format.Header, Callback, 0, CALLBACK_WINDOW);
         },
         MMSYSERR_BADDEVICEID, "waveOutOpen(3, tag 49, 0x10000)"},
        {[&] {
             HWAVEOUT Other = nullptr;
             return waveOutOpen(&Other, WAVE_MAPPER, &Format.Header, Callback, 0, 0x30000);
         },
         MMSYSERR_INVALFLAG, "waveOutOpen(WAVE_MAPPER, tag 49, 0x30000)"},
        {[&] {
             // 0x42 is no window, and the open is refused for it at once rather than when a
             // notification is due. The log line does not show the callback value.
             HWAVEOUT Other = nullptr;
             return waveOutOpen(&Other, 0, &Format.Header, 0x42, 0, CALLBACK_WINDOW);
         },
         MMSYSERR_INVALPARAM, "waveOutOpen(0, tag 49, 0x10000)"},
        {[&] {
             // Preparing Fresh would otherwise be valid; the scripted result makes it fail, and
             // the flags check after the loop shows that a scripted failure leaves the header
             // unprepared.
             sim::Log().Script("waveOutPrepareHeader", WAVERR_SYNC);
             return waveOutPrepareHeader(Out, &Fresh, sizeof(WAVEHDR));
         },
         WAVERR_SYNC, "waveOutPrepareHeader(4)"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Logged);
        EXPECT_EQ(C.Call(), C.Result);
        EXPECT_EQ(Take(), Calls{C.Logged});
    }
    // None of them changed anything.
    EXPECT_EQ(Fresh.dwFlags, 0u);
    EXPECT_EQ(sim::WrittenBlocks(), std::vector<WAVEHDR*>{&Queued});
    EXPECT_EQ(sim::QueuedCaptureBuffers(), std::vector<WAVEHDR*>{&Capture});
    EXPECT_TRUE(sim::WaveOutIsOpen());
    // The refused second open passed CALLBACK_WINDOW alone, so WAVE_MAPPED still being here shows
    // that it was not recorded as the last open.
    EXPECT_EQ(sim::LastWaveInOpen()->Flags, CALLBACK_WINDOW | WAVE_MAPPED);

    // Both resets must come before the closes, which are refused with WAVERR_STILLPLAYING while a
    // buffer is queued.
    EXPECT_EQ(waveOutReset(Out), 0u);
    EXPECT_EQ(waveInReset(In), 0u);
    EXPECT_EQ(waveOutClose(Out), 0u);
    EXPECT_EQ(waveInClose(In), 0u);
    // Delivers what the resets posted while the window and the headers on this stack still exist.
    test::ProcessPostedMessages();
}

// Of three queued buffers one comes back by being filled and two by the reset; all must end done
// and be notified in queue order.
TEST_F(SimWaveTest, CompletedAndResetBuffersComeBackDoneWithTheirNotifications) {
    const TWaveFormatBlock Format = VoiceFormat();
    const auto Callback = reinterpret_cast<DWORD_PTR>(Window);
    HWAVEIN In = nullptr;
    ASSERT_EQ(waveInOpen(&In, 0, &Format.Header, Callback, 0, CALLBACK_WINDOW | WAVE_MAPPED), 0u);
    char Data[3][4] = {};
    WAVEHDR Headers[3] = {};
    for (int I = 0; I < 3; ++I) {
        Headers[I] = WAVEHDR{Data[I], 4, 0, 0, 0, 0, nullptr, 0};
        ASSERT_EQ(waveInPrepareHeader(In, &Headers[I], sizeof(WAVEHDR)), 0u);
        ASSERT_EQ(waveInAddBuffer(In, &Headers[I], sizeof(WAVEHDR)), 0u);
    }
    EXPECT_FALSE(sim::FillCaptureBuffer("abcd", 4)) << "nothing is recorded before waveInStart";
    ASSERT_EQ(waveInStart(In), 0u);
    // A faulty count past the buffer is passed on, but only the buffer is written.
    EXPECT_TRUE(sim::FillCaptureBuffer("abcdefgh", 8));
    EXPECT_EQ(std::string(Data[0], 4), "abcd");
    // The count is 8 though the buffer holds 4, so code reading a capture buffer cannot take
    // dwBytesRecorded as its bound.
    EXPECT_EQ(Headers[0].dwBytesRecorded, 8u);
    EXPECT_EQ(Headers[0].dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_TRUE(Notified.empty()) << "notifications are posted, not sent";

    EXPECT_EQ(waveInReset(In), 0u);
    EXPECT_EQ(waveInClose(In), 0u);
    EXPECT_FALSE(sim::FillCaptureBuffer("x", 1));
    test::ProcessPostedMessages();
    // The filled buffer comes first, then the two that the reset gave back. All three arrive after
    // waveInClose, since closing does not drop messages already posted.
    const std::vector<std::pair<UINT, WAVEHDR*>> Expected{
        {MM_WIM_DATA, &Headers[0]}, {MM_WIM_DATA, &Headers[1]}, {MM_WIM_DATA, &Headers[2]}};
    EXPECT_EQ(Notified, Expected);
    for (const WAVEHDR& H : Headers)
        EXPECT_EQ(H.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    // The fill calls leave no line here: only the wave functions are logged. 0x10004 is
    // CALLBACK_WINDOW (0x10000) with WAVE_MAPPED (4).
    EXPECT_EQ(Take(), (Calls{"waveInOpen(0, tag 49, 0x10004)", "waveInPrepareHeader(4)",
                             "waveInAddBuffer(4)", "waveInPrepareHeader(4)", "waveInAddBuffer(4)",
                             "waveInPrepareHeader(4)", "waveInAddBuffer(4)", "waveInStart()",
                             "waveInReset()", "waveInClose()"}));
}

TEST_F(SimWaveTest, SeveralWaveOutHandlesAreOpenAtOnceEachWithItsOwnBlocks) {
    const TWaveFormatBlock Format = VoiceFormat();
    // The added 1000 tells this window's messages from those of the fixture's window, as both
    // handlers write to the same list.
    HWND Second = AllocateHWnd([this](TMessage& M) {
        Notified.emplace_back(M.Msg + 1000, reinterpret_cast<WAVEHDR*>(M.LParam));
    });
    HWAVEOUT A = nullptr, B = nullptr;
    ASSERT_EQ(waveOutOpen(&A, 0, &Format.Header, reinterpret_cast<DWORD_PTR>(Window), 0,
                          CALLBACK_WINDOW | WAVE_MAPPED),
              0u);
    ASSERT_EQ(waveOutOpen(&B, 0, &Format.Header, reinterpret_cast<DWORD_PTR>(Second), 0,
                          CALLBACK_WINDOW | WAVE_MAPPED),
              0u);
    EXPECT_NE(A, B);
    // Handles are numbered from 1 in order of opening; the sim functions below take these numbers.
    EXPECT_EQ(sim::OpenWaveOuts(), (std::vector<int>{1, 2}));
    char Data[3][2] = {{'a', 'a'}, {'b', 'b'}, {'a', 'A'}};
    WAVEHDR Headers[3] = {};
    // The blocks alternate between handles, so the order of all writes differs from the order
    // within one handle.
    const HWAVEOUT To[3] = {A, B, A};
    for (int I = 0; I < 3; ++I) {
        Headers[I] = WAVEHDR{Data[I], 2, 0, 0, 0, 1, nullptr, 0};
        ASSERT_EQ(waveOutPrepareHeader(To[I], &Headers[I], sizeof(WAVEHDR)), 0u);
        ASSERT_EQ(waveOutWrite(To[I], &Headers[I], sizeof(WAVEHDR)), 0u);
    }
    using Blocks = std::vector<std::vector<std::uint8_t>>;
    EXPECT_EQ(sim::WrittenData(1), (Blocks{{'a', 'a'}, {'a', 'A'}}));
    EXPECT_EQ(sim::WrittenData(2), (Blocks{{'b', 'b'}}));
    EXPECT_EQ(sim::WrittenData().size(), 3u) << "every handle's blocks, in order of writing";
    EXPECT_EQ(sim::WrittenBlocks(), (std::vector<WAVEHDR*>{&Headers[0], &Headers[1], &Headers[2]}));

    // The oldest block of all, then the oldest of one handle, each to its own window.
    EXPECT_TRUE(sim::FinishPlayback());
    // With Headers[0] finished, the oldest block left is B's Headers[1]; asking for handle 1 must
    // pass over it and finish Headers[2].
    EXPECT_TRUE(sim::FinishPlayback(1));
    EXPECT_FALSE(sim::FinishPlayback(3)) << "no such handle";
    test::ProcessPostedMessages();
    EXPECT_EQ(Notified, (std::vector<std::pair<UINT, WAVEHDR*>>{{MM_WOM_DONE, &Headers[0]},
                                                                {MM_WOM_DONE, &Headers[2]}}));
    EXPECT_EQ(sim::WrittenBlocks(2), std::vector<WAVEHDR*>{&Headers[1]});

    // Closing one leaves the other open; with one left, the log no longer names handles.
    EXPECT_EQ(waveOutReset(B), 0u);
    EXPECT_EQ(waveOutClose(B), 0u);
    EXPECT_EQ(sim::OpenWaveOuts(), std::vector<int>{1});
    EXPECT_EQ(waveOutUnprepareHeader(A, &Headers[0], sizeof(WAVEHDR)), 0u);
    // A closed handle's value is refused like one never opened, even though Headers[1] is still
    // prepared.
    EXPECT_EQ(waveOutWrite(B, &Headers[1], sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
    // No reset is needed here, because both of A's blocks have finished.
    EXPECT_EQ(waveOutClose(A), 0u);
    EXPECT_FALSE(sim::WaveOutIsOpen());
    test::ProcessPostedMessages();
    // B's reset posted this before the close, and it still reaches B's own window afterwards.
    EXPECT_EQ(Notified.back(), (std::pair<UINT, WAVEHDR*>{MM_WOM_DONE + 1000, &Headers[1]}));
    // Opens carry no handle number. The close of B is still logged as h2, since both handles were
    // open when it was called; the unprepare after it has none.
    EXPECT_EQ(Take(), (Calls{"waveOutOpen(0, tag 49, 0x10004)", "waveOutOpen(0, tag 49, 0x10004)",
                             "waveOutPrepareHeader(h1, 2)", "waveOutWrite(h1, 2)",
                             "waveOutPrepareHeader(h2, 2)", "waveOutWrite(h2, 2)",
                             "waveOutPrepareHeader(h1, 2)", "waveOutWrite(h1, 2)",
                             "waveOutReset(h2)", "waveOutClose(h2)", "waveOutUnprepareHeader(2)",
                             "waveOutWrite(bad handle, 2)", "waveOutClose()"}));
    // The fixture frees only its own window, and this handler captures the fixture too.
    DeallocateHWnd(Second);
}

// A handle's name is kept by its number past its close, for a test to ask after, and is no call of
// the log; a stale handle or a null name changes nothing.
TEST_F(SimWaveTest, StreamNamesAreKeptByHandleNumberOutsideTheLog) {
    const TWaveFormatBlock Format = VoiceFormat();
    HWAVEOUT A = nullptr, B = nullptr;
    ASSERT_EQ(waveOutOpen(&A, 0, &Format.Header, 0, 0, WAVE_MAPPED), 0u);
    ASSERT_EQ(waveOutOpen(&B, 0, &Format.Header, 0, 0, WAVE_MAPPED), 0u);
    Take();
    wave::SetStreamName(A, "Гомонец — 10.0.0.7");
    wave::SetStreamName(B, "first");
    wave::SetStreamName(B, "second");
    wave::SetStreamName(B, nullptr);
    wave::SetStreamName(reinterpret_cast<HWAVEOUT>(std::uintptr_t{0x5010}), "stale");
    EXPECT_EQ(waveOutClose(A), 0u);
    EXPECT_EQ(sim::StreamName(1), "Гомонец — 10.0.0.7");
    EXPECT_EQ(sim::StreamName(2), "second");
    EXPECT_EQ(sim::StreamName(3), "");
    EXPECT_EQ(Take(), Calls{"waveOutClose(h1)"});
    EXPECT_EQ(waveOutClose(B), 0u);
    sim::ResetWave();
    EXPECT_EQ(sim::StreamName(2), "");
}

} // namespace
