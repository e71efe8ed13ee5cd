#include "audio/soundout.h"

#include "audio/WaveComponent.h"
#include "platform/wave/StreamName.h"

#include <algorithm>
#include <cstring>
#include <utility>

using win::MMRESULT;
using win::WAVEHDR;

TACMOut::TACMOut(win::TComponent* AOwner) : win::TComponent(AOwner) {
    FActive = false;
    FWindow = win::AllocateHWnd([this](win::TMessage& Message) { WndProc(Message); });
    FWaveOut = nullptr;
    FNumBuffers = voice::HoldBackBlocks;
}

TACMOut::~TACMOut() {
    MarkDestroying();
    if (FActive)
        Close();
    FHeaders.clear();
    win::DeallocateHWnd(FWindow);
    FPending.clear();
}

void TACMOut::Open(TWaveFormatBlock Format) {
    if (FActive)
        return;
    FWaveOut = nullptr;
    FHoldBack = FNumBuffers;
    // Room for the whole hold-back now, so that Play cannot run out of it halfway through a block.
    FPending.reserve(FHoldBack);
    FFormat = Format;
    FUnplayed = 0;
    const std::uint64_t BoundBytes =
        std::uint64_t{FFormat.Header.nAvgBytesPerSec} * voice::UnplayedBound.count() / 1000;
    FBound = Blocks(static_cast<win::DWORD>(std::min<std::uint64_t>(BoundBytes, 0xFFFFFFFFu)));
    const TWaveTarget Target = WaveTarget(FFormat);
    MMRESULT R = win::waveOutOpen(&FWaveOut, Target.DeviceID, &FFormat.Header,
                                  reinterpret_cast<win::DWORD_PTR>(FWindow), 0, Target.Flags);
    if (R != win::MMSYSERR_NOERROR) {
        FWaveOut = nullptr;
        RaiseWaveError("WaveOutOpen", R);
    }
    FPeriod = std::make_shared<bool>(true);
    FActive = true;
    if (!FStreamName.empty())
        wave::SetStreamName(FWaveOut, FStreamName.c_str());
}

void TACMOut::SetStreamName(std::string Value) {
    FStreamName = std::move(Value);
    if (FActive)
        wave::SetStreamName(FWaveOut, FStreamName.c_str());
}

void TACMOut::Close() {
    if (!FActive)
        return;
    FActive = false;
    *FPeriod = false;
    FPeriod.reset();
    // Reset returns every written block; their notifications find the component closed.
    win::waveOutReset(FWaveOut);
    // waveOutClose fails while blocks are still queued, so the reset has to come first.
    win::waveOutClose(FWaveOut);
    FPending.clear();
    FUnwritten.clear();
    FUnplayed = 0;
    FWaveOut = nullptr;
    while (!FHeaders.empty())
        FreeHeader(FHeaders, FHeaders.back());
}

void TACMOut::Play(const void* Data, std::int32_t Size) {
    // A failed receive gives -1: no block, like an empty one.
    if (Size <= 0)
        return;
    if (!FActive)
        return;
    const auto Length = static_cast<win::DWORD>(Size);
    // The device reads the data after Play has returned, so it needs a copy that lives until
    // BufferDone.
    auto Block = std::make_unique_for_overwrite<char[]>(Length);
    std::memcpy(Block.get(), Data, Length);
    WAVEHDR* Header = NewHeader();
    Header->lpData = Block.release();
    Header->dwBufferLength = Length;
    Header->dwBytesRecorded = 0;
    Header->dwUser = 0;
    Header->dwFlags = 0;
    Header->dwLoops = 1;

    // With a hold-back of 4, blocks one to four stop here and the fifth sends all five on, oldest
    // first.
    if (FHoldBack > 0) {
        FPending.push_back(Header);
        --FHoldBack;
        return;
    }
    // Written from a list of our own: a failed write closes the component, which empties FPending.
    std::vector<WAVEHDR*> Pending;
    Pending.swap(FPending);
    // If a Deliver throws, Close has freed the blocks still in this list; the exception leaves the
    // loop before another is touched.
    for (WAVEHDR* Held : Pending)
        Deliver(Held);
    Deliver(Header);
}

// Counts whole blocks only: at an alignment of 65, 130 bytes are 2 and 100 bytes are 1. Deliver
// and BufferDone both count with it, so what is added for a header is also what is taken off.
std::size_t TACMOut::Blocks(win::DWORD Length) const {
    const win::WORD Align = FFormat.Header.nBlockAlign;
    return Align == 0 ? 0 : Length / Align;
}

void TACMOut::Deliver(WAVEHDR* Header) {
    const std::size_t N = Blocks(Header->dwBufferLength);
    // With a bound of 25 and 22 blocks unplayed, a datagram of 3 is written (25), but with 23 it
    // is returned (26). An empty queue takes a datagram of any length, so one longer than the
    // bound can still be played.
    if (FBound == 0 || FUnplayed == 0 || FUnplayed + N <= FBound) {
        WriteHeader(Header);
        FUnplayed += N;
        return;
    }
    // Back at once, unplayed: prepared and done, its notification posted like a device's.
    MMRESULT R = win::waveOutPrepareHeader(FWaveOut, Header, sizeof(WAVEHDR));
    if (R != win::MMSYSERR_NOERROR)
        RaiseWaveError("WaveOut-PrepareHeader", R);
    // Without this flag HeldAndDone would turn the header away and it would stay in FHeaders until
    // Close.
    Header->dwFlags |= win::WHDR_DONE;
    FUnwritten.push_back(Header);
    // Posted rather than called, so that OnBufferPlayed does not run in the middle of Play's loop.
    win::PostMessage(FWindow, win::MM_WOM_DONE, reinterpret_cast<win::WPARAM>(FWaveOut),
                     reinterpret_cast<win::LPARAM>(Header));
}

void TACMOut::WndProc(win::TMessage& Message) {
    if (Message.Msg == win::MM_WOM_DONE)
        BufferDone(reinterpret_cast<WAVEHDR*>(Message.LParam));
    else
        Message.Result = win::DefWindowProc(FWindow, Message.Msg, Message.WParam, Message.LParam);
}

void TACMOut::BufferDone(WAVEHDR* Header) {
    // Close has already freed the blocks, so the address in a late notification is not even looked
    // at.
    if (!FActive)
        return;
    if (!HeldAndDone(FHeaders, Header))
        return;
    // A block that Deliver returned was never added to FUnplayed, so it is only struck off the
    // list; taking it off the count would let too much be queued later.
    if (auto It = std::find(FUnwritten.begin(), FUnwritten.end(), Header); It != FUnwritten.end())
        FUnwritten.erase(It);
    else
        FUnplayed -= std::min(FUnplayed, Blocks(Header->dwBufferLength));

    if (OnBufferPlayed) {
        // Copies, so that a handler that closes or destroys the component leaves both alive.
        const TBufferPlayedEvent Handler = OnBufferPlayed;
        const std::shared_ptr<bool> Period = FPeriod;
        Handler(this, Header);
        if (!*Period)
            return; // the handler's Close has freed Header
    }
    // The header must be unprepared while its memory still exists, so freeing it comes last.
    MMRESULT R = win::waveOutUnprepareHeader(FWaveOut, Header, sizeof(WAVEHDR));
    if (R != win::MMSYSERR_NOERROR)
        RaiseWaveError("WaveOut-UnprepareHeader", R);
    FreeHeader(FHeaders, Header);
}

void TACMOut::RaiseWaveError(const char* Name, MMRESULT Code) {
    CloseAndRaise<EACMOut>(*this, Name, Code);
}

// The header is in FHeaders before Play gives it data; its lpData is null until then, which Close
// can delete without harm.
WAVEHDR* TACMOut::NewHeader() {
    auto Header = std::make_unique<WAVEHDR>();
    FHeaders.push_back(Header.get());
    return Header.release();
}

// A throw from here means that the header is already freed and FUnplayed is 0, so Deliver adds to
// the count only after a normal return.
void TACMOut::WriteHeader(WAVEHDR* Header) {
    MMRESULT R = win::waveOutPrepareHeader(FWaveOut, Header, sizeof(WAVEHDR));
    if (R != win::MMSYSERR_NOERROR)
        RaiseWaveError("WaveOut-PrepareHeader", R);
    R = win::waveOutWrite(FWaveOut, Header, sizeof(WAVEHDR));
    if (R != win::MMSYSERR_NOERROR)
        RaiseWaveError("WaveOut-Write", R);
}
