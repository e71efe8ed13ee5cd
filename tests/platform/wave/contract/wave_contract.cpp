// The contract of the wave services, as Windows keeps it: what an open refuses, the life of a
// header, and buffers coming back in order with their notifications.
#include "audio/WaveFormatBlock.h"
#include "platform/messages/messages.h"
#include "platform/wave/StreamName.h"
#include "platform/wave/mmsystem.h"
#include "tests/platform/contract/Contract.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace win;
using namespace std::chrono_literals;

// Drives the wave calls through a window that stands in for the program's own. The fixture's
// handler turns each buffer message into a note, and the tests open a device, prepare and queue
// headers, wait for the notes and then compare their order, handle and flags with what was queued.
// A table of bad opens runs against playback and capture alike. Messages arrive only while the
// contract's wait functions run, so flags can be read straight after a call but notes only after a
// wait. A header has to be prepared before it is queued, and given back before its device is
// closed.
constexpr UINT HdrSize = sizeof(WAVEHDR);
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
// The window flag says that the callback argument is a window handle; the mapped flag lets a
// numbered device take a format that needs the mapper's codec.
constexpr DWORD Mapped = CALLBACK_WINDOW | WAVE_MAPPED;
// One GSM block holds 320 samples, 40 ms at 8000 Hz, so a buffer of three is 195 bytes and 120 ms.
constexpr DWORD BlockBytes = 65;
constexpr DWORD BufferBytes = 3 * BlockBytes; // one capture buffer of the program

// The header is kept as an address, so that a test can tell by identity which buffer came back.
struct TNote {
    UINT Msg;
    WPARAM Handle;
    WAVEHDR* Header;
};

// The header points into the object's own data and a device keeps the header's address while it is
// queued. An object must therefore stay where it is, and alive, until its buffer is returned; a
// copy would still point to the data of the first.
struct TBuffer {
    std::vector<char> Data;
    WAVEHDR Header{};
    explicit TBuffer(DWORD Length) : Data(Length) {
        Header.lpData = Data.data();
        Header.dwBufferLength = Length;
    }
};

class WaveContract : public ::testing::Test {
protected:
    void SetUp() override {
        // Only buffers are counted: Windows also tells the window of each open and close.
        Window = AllocateHWnd([this](TMessage& M) {
            // These messages carry the device handle in WParam and the address of the header in
            // LParam.
            if (M.Msg == MM_WOM_DONE || M.Msg == MM_WIM_DATA)
                Notes.push_back({M.Msg, M.WParam, reinterpret_cast<WAVEHDR*>(M.LParam)});
        });
    }
    // The handler holds the fixture's address, so the window has to go before the fixture does.
    void TearDown() override { DeallocateHWnd(Window); }

    DWORD_PTR Callback() const { return reinterpret_cast<DWORD_PTR>(Window); }
    // True once at least Count notes are there, so surplus notes do not fail it. Tests assert the
    // result before they index Notes, which would otherwise be read past its end.
    bool WaitForNotes(std::size_t Count) {
        return contract::RunUntil([&] { return Notes.size() >= Count; });
    }
    // Each buffer is allocated by itself, so its header keeps its address when the vector grows or
    // is moved.
    static std::vector<std::unique_ptr<TBuffer>> Buffers(int Count, DWORD Length) {
        std::vector<std::unique_ptr<TBuffer>> Out;
        for (int I = 0; I < Count; ++I)
            Out.push_back(std::make_unique<TBuffer>(Length));
        return Out;
    }

    HWND Window = nullptr;
    std::vector<TNote> Notes;
    const TWaveFormatBlock Voice = VoiceFormat();
};

// One open that must fail, with the code it must fail with. With GoodWindow false the callback is
// a number that names no window.
struct TOpenCase {
    const char* Name;
    UINT Device;
    DWORD Flags;
    bool GoodWindow;
    TWaveFormatBlock Format;
    MMRESULT Result;
};

// Only the tag differs from the voice format, so a refusal can come from nothing else.
TWaveFormatBlock UnknownTag() {
    TWaveFormatBlock F = VoiceFormat();
    F.Header.wFormatTag = 0x7777;
    return F;
}

class WaveOpenRefuses : public WaveContract, public ::testing::WithParamInterface<TOpenCase> {};

TEST_P(WaveOpenRefuses, BothDirections) {
    CONTRACT_CASE();
    const auto& C = GetParam();
    // Not null, so the open cannot take it for a missing callback.
    const DWORD_PTR Cb = C.GoodWindow ? Callback() : DWORD_PTR{0xDEAD0};
    HWAVEOUT Out = nullptr;
    HWAVEIN In = nullptr;
    EXPECT_EQ(waveOutOpen(&Out, C.Device, &C.Format.Header, Cb, 0, C.Flags), C.Result);
    // A refused open must leave the caller's handle variable as it was, here null.
    EXPECT_EQ(Out, nullptr);
    EXPECT_EQ(waveInOpen(&In, C.Device, &C.Format.Header, Cb, 0, C.Flags), C.Result);
    EXPECT_EQ(In, nullptr);
}

// Each row spoils one thing in an open that would otherwise succeed, so the code points to one
// cause. The row names become part of the case names that the tables of known deviations list, so
// a renamed row has to be renamed there too. SecondDevice expects a system with a single device,
// number 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, WaveOpenRefuses,
    ::testing::Values(
        TOpenCase{"SecondDevice", 1, Mapped, true, VoiceFormat(), MMSYSERR_BADDEVICEID},
        TOpenCase{"UnknownFlag", 0, Mapped | 0x100, true, VoiceFormat(), MMSYSERR_INVALFLAG},
        TOpenCase{"FunctionCallback", 0, CALLBACK_FUNCTION | WAVE_MAPPED, true, VoiceFormat(),
                  MMSYSERR_INVALFLAG},
        TOpenCase{"NoSuchWindow", 0, Mapped, false, VoiceFormat(), MMSYSERR_INVALPARAM},
        // A device takes PCM; GSM needs the mapper's codec.
        TOpenCase{"GsmWithoutMapper", 0, CALLBACK_WINDOW, true, VoiceFormat(), WAVERR_BADFORMAT},
        TOpenCase{"UnknownFormatTag", WAVE_MAPPER, CALLBACK_WINDOW, true, UnknownTag(),
                  WAVERR_BADFORMAT}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(WaveContract, OpenRefusesNullPointers) {
    CONTRACT_CASE();
    HWAVEOUT Out = nullptr;
    HWAVEIN In = nullptr;
    // One argument is null in each call and the rest are good, so the code can only be about the
    // missing pointer.
    EXPECT_EQ(waveOutOpen(nullptr, 0, &Voice.Header, Callback(), 0, Mapped), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutOpen(&Out, 0, nullptr, Callback(), 0, Mapped), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInOpen(nullptr, 0, &Voice.Header, Callback(), 0, Mapped), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInOpen(&In, 0, nullptr, Callback(), 0, Mapped), MMSYSERR_INVALPARAM);
}

TEST_F(WaveContract, UnknownHandlesAreRefused) {
    CONTRACT_CASE();
    // An arbitrary number that no open has returned in this test.
    const auto Out = reinterpret_cast<HWAVEOUT>(std::uintptr_t{0x5010});
    const auto In = reinterpret_cast<HWAVEIN>(std::uintptr_t{0x5010});
    // The header is left unprepared on purpose: write and add must look at the handle first, or
    // they would answer WAVERR_UNPREPARED.
    TBuffer B(BufferBytes);
    EXPECT_EQ(waveOutPrepareHeader(Out, &B.Header, HdrSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutWrite(Out, &B.Header, HdrSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(Out), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(nullptr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInPrepareHeader(In, &B.Header, HdrSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInAddBuffer(In, &B.Header, HdrSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInStart(In), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInReset(In), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(nullptr), MMSYSERR_INVALHANDLE);
}

// Prepared, queued, done, unprepared: what each step refuses while a block is still playing.
TEST_F(WaveContract, HeaderLifeOfAPlaybackBlock) {
    CONTRACT_CASE();
    HWAVEOUT Out = nullptr;
    ASSERT_EQ(waveOutOpen(&Out, WAVE_MAPPER, &Voice.Header, Callback(), 0, Mapped),
              MMSYSERR_NOERROR);
    // 800 ms: still queued when the calls below are made.
    TBuffer Long(20 * BlockBytes);
    TBuffer NoData(BufferBytes);
    // The length stays at 195 bytes, so only the missing data pointer is at fault.
    NoData.Header.lpData = nullptr;

    EXPECT_EQ(waveOutPrepareHeader(Out, nullptr, HdrSize), MMSYSERR_INVALPARAM);
    // One byte short of the structure is refused, while the larger size further down is accepted:
    // the size is a minimum, not an exact match.
    EXPECT_EQ(waveOutPrepareHeader(Out, &Long.Header, HdrSize - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutPrepareHeader(Out, &NoData.Header, HdrSize), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutWrite(Out, &Long.Header, HdrSize), WAVERR_UNPREPARED);
    // A caller's header may be a larger structure than this one.
    ASSERT_EQ(waveOutPrepareHeader(Out, &Long.Header, HdrSize + 8), MMSYSERR_NOERROR);
    EXPECT_NE(Long.Header.dwFlags & WHDR_PREPARED, 0u);

    ASSERT_EQ(waveOutWrite(Out, &Long.Header, HdrSize), MMSYSERR_NOERROR);
    EXPECT_NE(Long.Header.dwFlags & WHDR_INQUEUE, 0u);
    EXPECT_EQ(Long.Header.dwFlags & WHDR_DONE, 0u);
    EXPECT_EQ(waveOutWrite(Out, &Long.Header, HdrSize), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(Out, &Long.Header, HdrSize), WAVERR_STILLPLAYING);
    // The refused close must leave the handle usable, because the reset below still needs it.
    EXPECT_EQ(waveOutClose(Out), WAVERR_STILLPLAYING);

    // Reset gives the block back at once, done, with its notification.
    ASSERT_EQ(waveOutReset(Out), MMSYSERR_NOERROR);
    // The flags are read before any message is handled: the reset itself has to set them, not the
    // later notification.
    EXPECT_NE(Long.Header.dwFlags & WHDR_DONE, 0u);
    EXPECT_EQ(Long.Header.dwFlags & WHDR_INQUEUE, 0u);
    // The notification is a posted message, so it is seen only when the loop runs.
    ASSERT_TRUE(WaitForNotes(1));
    EXPECT_EQ(Notes[0].Msg, MM_WOM_DONE);
    EXPECT_EQ(Notes[0].Handle, reinterpret_cast<WPARAM>(Out));
    EXPECT_EQ(Notes[0].Header, &Long.Header);

    EXPECT_EQ(waveOutUnprepareHeader(Out, &Long.Header, HdrSize), MMSYSERR_NOERROR);
    EXPECT_EQ(Long.Header.dwFlags & WHDR_PREPARED, 0u);
    EXPECT_EQ(waveOutClose(Out), MMSYSERR_NOERROR);
    // The header is unprepared by now as well, so this also asks that the closed handle is noticed
    // before the header's state.
    EXPECT_EQ(waveOutWrite(Out, &Long.Header, HdrSize), MMSYSERR_INVALHANDLE);
}

// As the playback component opens them: GSM through device 0 mapped, PCM through the mapper.
TEST_F(WaveContract, PlaybackReturnsBlocksInOrder) {
    CONTRACT_CASE();
    // Both rows last equally long: 8000 samples a second for 0.12 s at 2 bytes each make 1920
    // bytes, against three GSM blocks of 40 ms.
    const struct {
        const char* Name;
        UINT Device;
        DWORD Flags;
        TWaveFormatBlock Format;
        DWORD Length; // 120 ms
    } Targets[] = {{"GSM", 0, Mapped, VoiceFormat(), BufferBytes},
                   {"PCM", WAVE_MAPPER, CALLBACK_WINDOW, PcmFormat(1, 8000, 16), 1920}};
    for (const auto& T : Targets) {
        SCOPED_TRACE(T.Name);
        // Both targets share the fixture's window; notes left from the first would shift the
        // indexes of the second.
        Notes.clear();
        HWAVEOUT Out = nullptr;
        ASSERT_EQ(waveOutOpen(&Out, T.Device, &T.Format.Header, Callback(), 0, T.Flags),
                  MMSYSERR_NOERROR);
        // Five blocks of 120 ms are queued without waiting, 600 ms of sound, so that most of them
        // wait behind another.
        auto Blocks = Buffers(5, T.Length);
        for (auto& B : Blocks) {
            ASSERT_EQ(waveOutPrepareHeader(Out, &B->Header, HdrSize), MMSYSERR_NOERROR);
            ASSERT_EQ(waveOutWrite(Out, &B->Header, HdrSize), MMSYSERR_NOERROR);
        }
        ASSERT_TRUE(WaitForNotes(Blocks.size()));
        for (std::size_t I = 0; I < Blocks.size(); ++I) {
            EXPECT_EQ(Notes[I].Msg, MM_WOM_DONE);
            EXPECT_EQ(Notes[I].Handle, reinterpret_cast<WPARAM>(Out));
            EXPECT_EQ(Notes[I].Header, &Blocks[I]->Header) << "block " << I;
            // Masking both flags and comparing with one checks two things at once: done is set and
            // in-queue is clear.
            EXPECT_EQ(Blocks[I]->Header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
            EXPECT_EQ(waveOutUnprepareHeader(Out, &Blocks[I]->Header, HdrSize), MMSYSERR_NOERROR);
        }
        EXPECT_EQ(waveOutClose(Out), MMSYSERR_NOERROR);
    }
}

// Every sender of a call has a playback handle of its own, all open at once.
TEST_F(WaveContract, PlaybackHandlesOpenTogether) {
    CONTRACT_CASE();
    HWAVEOUT A = nullptr, B = nullptr;
    ASSERT_EQ(waveOutOpen(&A, WAVE_MAPPER, &Voice.Header, Callback(), 0, Mapped), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutOpen(&B, WAVE_MAPPER, &Voice.Header, Callback(), 0, Mapped), MMSYSERR_NOERROR);
    EXPECT_NE(A, B);
    TBuffer ForA(BufferBytes), ForB(BufferBytes);
    ASSERT_EQ(waveOutPrepareHeader(A, &ForA.Header, HdrSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutPrepareHeader(B, &ForB.Header, HdrSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(A, &ForA.Header, HdrSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(B, &ForB.Header, HdrSize), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitForNotes(2));
    // Nothing fixes which of the two devices finishes first, so the header decides which handle a
    // note must carry.
    for (const TNote& N : Notes)
        EXPECT_EQ(N.Handle, reinterpret_cast<WPARAM>(N.Header == &ForA.Header ? A : B));
    // The headers are still prepared here. A close asks only that no block is queued.
    EXPECT_EQ(waveOutClose(A), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(B), MMSYSERR_NOERROR);
}

// A name is no wave-out call: naming an open handle (before and while it plays), an unknown one,
// or with no name changes nothing of what the handle does.
TEST_F(WaveContract, StreamNamesChangeNothingElse) {
    CONTRACT_CASE();
    HWAVEOUT Out = nullptr;
    ASSERT_EQ(waveOutOpen(&Out, WAVE_MAPPER, &Voice.Header, Callback(), 0, Mapped),
              MMSYSERR_NOERROR);
    wave::SetStreamName(Out, "Гомонец — 10.0.0.7");
    wave::SetStreamName(Out, nullptr);
    wave::SetStreamName(reinterpret_cast<HWAVEOUT>(std::uintptr_t{0x5010}), "stale");
    wave::SetStreamName(nullptr, "none");
    auto Blocks = Buffers(2, BufferBytes);
    for (auto& B : Blocks) {
        ASSERT_EQ(waveOutPrepareHeader(Out, &B->Header, HdrSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(Out, &B->Header, HdrSize), MMSYSERR_NOERROR);
        wave::SetStreamName(Out, std::string(300, 'x').c_str());
    }
    ASSERT_TRUE(WaitForNotes(2));
    EXPECT_EQ(Notes[0].Header, &Blocks[0]->Header);
    EXPECT_EQ(Notes[1].Header, &Blocks[1]->Header);
    EXPECT_EQ(waveOutClose(Out), MMSYSERR_NOERROR);
}

// CALLBACK_NULL: no notification, the caller looks at WHDR_DONE.
TEST_F(WaveContract, OpenWithoutCallback) {
    CONTRACT_CASE();
    HWAVEOUT Out = nullptr;
    ASSERT_EQ(waveOutOpen(&Out, WAVE_MAPPER, &Voice.Header, 0, 0, CALLBACK_NULL | WAVE_MAPPED),
              MMSYSERR_NOERROR);
    TBuffer Block(BufferBytes);
    ASSERT_EQ(waveOutPrepareHeader(Out, &Block.Header, HdrSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(Out, &Block.Header, HdrSize), MMSYSERR_NOERROR);
    // With no message to wait for, the flag in the header is the only sign that the block is
    // finished.
    EXPECT_TRUE(contract::RunUntil([&] { return (Block.Header.dwFlags & WHDR_DONE) != 0; }));
    EXPECT_EQ(waveOutUnprepareHeader(Out, &Block.Header, HdrSize), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(Out), MMSYSERR_NOERROR);

    HWAVEIN In = nullptr;
    ASSERT_EQ(waveInOpen(&In, WAVE_MAPPER, &Voice.Header, 0, 0, CALLBACK_NULL | WAVE_MAPPED),
              MMSYSERR_NOERROR);
    TBuffer Capture(BufferBytes);
    ASSERT_EQ(waveInPrepareHeader(In, &Capture.Header, HdrSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(In, &Capture.Header, HdrSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(In), MMSYSERR_NOERROR);
    EXPECT_TRUE(contract::RunUntil([&] { return (Capture.Header.dwFlags & WHDR_DONE) != 0; }));
    // Capture is still running although its only buffer is done; the reset stops it before the
    // header is unprepared and the device closed.
    EXPECT_EQ(waveInReset(In), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInUnprepareHeader(In, &Capture.Header, HdrSize), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(In), MMSYSERR_NOERROR);
    // Covers both halves: neither the playback nor the capture open was given the window.
    EXPECT_TRUE(Notes.empty());
}

TEST_F(WaveContract, CaptureFillsBuffersInOrder) {
    CONTRACT_CASE();
    HWAVEIN In = nullptr;
    ASSERT_EQ(waveInOpen(&In, WAVE_MAPPER, &Voice.Header, Callback(), 0, Mapped), MMSYSERR_NOERROR);
    auto Captures = Buffers(3, BufferBytes);
    for (auto& B : Captures) {
        ASSERT_EQ(waveInPrepareHeader(In, &B->Header, HdrSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(In, &B->Header, HdrSize), MMSYSERR_NOERROR);
        // Capture uses the same code as playback for a header that is already queued, although
        // nothing is being played.
        EXPECT_EQ(waveInAddBuffer(In, &B->Header, HdrSize), WAVERR_STILLPLAYING);
    }
    // Nothing is recorded before the start.
    contract::RunFor(200ms);
    // The wait of 200 ms is longer than the 120 ms a buffer holds, so a device that recorded too
    // early would have returned one by now.
    EXPECT_TRUE(Notes.empty());
    ASSERT_EQ(waveInStart(In), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitForNotes(Captures.size()));
    for (std::size_t I = 0; I < Captures.size(); ++I) {
        EXPECT_EQ(Notes[I].Msg, MM_WIM_DATA);
        EXPECT_EQ(Notes[I].Handle, reinterpret_cast<WPARAM>(In));
        EXPECT_EQ(Notes[I].Header, &Captures[I]->Header) << "buffer " << I;
        // The buffer's length is a whole number of blocks, 3 times 65, so it has to come back
        // completely full.
        EXPECT_EQ(Captures[I]->Header.dwBytesRecorded, BufferBytes);
        EXPECT_EQ(Captures[I]->Header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    }
    EXPECT_EQ(waveInReset(In), MMSYSERR_NOERROR);
    for (auto& B : Captures)
        EXPECT_EQ(waveInUnprepareHeader(In, &B->Header, HdrSize), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(In), MMSYSERR_NOERROR);
}

TEST_F(WaveContract, CaptureResetReturnsQueuedBuffers) {
    // The device is never started, so the reset is the only thing that can give the buffers back.
    CONTRACT_CASE();
    HWAVEIN In = nullptr;
    ASSERT_EQ(waveInOpen(&In, WAVE_MAPPER, &Voice.Header, Callback(), 0, Mapped), MMSYSERR_NOERROR);
    auto Captures = Buffers(2, BufferBytes);
    for (auto& B : Captures) {
        ASSERT_EQ(waveInPrepareHeader(In, &B->Header, HdrSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(In, &B->Header, HdrSize), MMSYSERR_NOERROR);
    }
    // Queued buffers are held even before the start: neither the header nor the device can be
    // released until the reset.
    EXPECT_EQ(waveInUnprepareHeader(In, &Captures[0]->Header, HdrSize), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInClose(In), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveInReset(In), MMSYSERR_NOERROR);
    // As with playback, the flags must be right when the reset returns, before the notes are
    // fetched.
    for (auto& B : Captures)
        EXPECT_EQ(B->Header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    ASSERT_TRUE(WaitForNotes(Captures.size()));
    // The reset returns the buffers in the order in which they were added.
    EXPECT_EQ(Notes[0].Header, &Captures[0]->Header);
    EXPECT_EQ(Notes[1].Header, &Captures[1]->Header);
    EXPECT_EQ(waveInClose(In), MMSYSERR_NOERROR);
}

// The capture device is shared, as Windows' audio engine shares it between its clients.
TEST_F(WaveContract, CaptureOpensTwice) {
    CONTRACT_CASE();
    HWAVEIN A = nullptr, B = nullptr;
    ASSERT_EQ(waveInOpen(&A, WAVE_MAPPER, &Voice.Header, Callback(), 0, Mapped), MMSYSERR_NOERROR);
    // Not an ASSERT, so that the first handle is still closed when the second open is refused.
    EXPECT_EQ(waveInOpen(&B, WAVE_MAPPER, &Voice.Header, Callback(), 0, Mapped), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(A), MMSYSERR_NOERROR);
    // B stays null after a refused open, and closing it would add a second failure to the first.
    if (B != nullptr) {
        EXPECT_EQ(waveInClose(B), MMSYSERR_NOERROR);
    }
}

} // namespace
