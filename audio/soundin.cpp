/*
 * Records by sending a fixed set of buffers round and round through the wave-in device. Open
 * queues them and starts the device, which posts MM_WIM_DATA to a window of the component's own
 * for each one filled; BufferDone then hands a copy of the bytes to OnBufferFull and queues the
 * same buffer again. The thread that owns the window must therefore pump messages, or recording
 * stops once the buffers are full. FHeaders owns the headers and their data, and a failed wave
 * call closes the component before EACMIn is thrown.
 */
#include "audio/soundin.h"

#include "audio/WaveComponent.h"

#include <algorithm>
#include <cstring>
#include <limits>

using win::MMRESULT;
using win::WAVEHDR;

TACMIn::TACMIn(win::TComponent* AOwner) : win::TComponent(AOwner) {
    FActive = false;
    FBufferSize = 8192;
    FWaveIn = nullptr;
    FWindow = win::AllocateHWnd([this](win::TMessage& Message) { WndProc(Message); });
    FNumBuffers = 4;
}

TACMIn::~TACMIn() {
    MarkDestroying();
    if (FActive)
        Close();
    FHeaders.clear();
    win::DeallocateHWnd(FWindow);
}

// Fixed while open, because BufferDone clears and requeues FBufferSize bytes of buffers that were
// allocated at the size Open found; a larger value would write past their end.
void TACMIn::SetBufferSize(std::uint32_t Value) {
    if (!FActive)
        FBufferSize = Value;
}

// A value out of range is dropped, not clamped: 1 or 65 leaves the earlier count in place.
void TACMIn::SetNumBuffers(TACMBufferCount Value) {
    if (!FActive && Value >= 2 && Value <= 64)
        FNumBuffers = Value;
}

void TACMIn::Open(TWaveFormatBlock Format) {
    if (FActive)
        return;
    FWaveIn = nullptr;
    FFormat = Format;
    const TWaveTarget Target = WaveTarget(FFormat);
    MMRESULT R = win::waveInOpen(&FWaveIn, Target.DeviceID, &FFormat.Header,
                                 reinterpret_cast<win::DWORD_PTR>(FWindow), 0, Target.Flags);
    if (R != win::MMSYSERR_NOERROR) {
        FWaveIn = nullptr;
        // FActive is still false, so the Close inside RaiseWaveError returns at once and just the
        // exception is left.
        RaiseWaveError("WaveIn-Open", R);
    }
    // The device is ours from here on, so a failure while queueing or starting must give it back
    // with every buffer made so far: counting as open lets RaiseWaveError's Close do that.
    FActive = true;
    // A new flag for each open period: if a handler closes and reopens the component, the copy in
    // BufferDone still reads false, where FActive would read true again.
    FPeriod = std::make_shared<bool>(true);
    try {
        for (int I = 0; I < FNumBuffers; ++I)
            QueueNewBuffer();
        R = win::waveInStart(FWaveIn);
        if (R != win::MMSYSERR_NOERROR)
            RaiseWaveError("WaveIn-Start", R);
    } catch (...) {
        Close(); // out of memory; after RaiseWaveError the component is closed already
        throw;
    }
}

void TACMIn::Close() {
    if (!FActive)
        return;
    FActive = false;
    *FPeriod = false;
    FPeriod.reset();
    // Reset returns every queued buffer; their notifications find the component closed.
    win::waveInReset(FWaveIn);
    // waveInClose refuses a device that still has buffers queued, so it must follow the reset.
    win::waveInClose(FWaveIn);
    FWaveIn = nullptr;
    while (!FHeaders.empty())
        FreeHeader(FHeaders, FHeaders.back());
}

void TACMIn::WndProc(win::TMessage& Message) {
    if (Message.Msg == win::MM_WIM_DATA)
        BufferDone(reinterpret_cast<WAVEHDR*>(Message.LParam));
    else
        Message.Result = win::DefWindowProc(FWindow, Message.Msg, Message.WParam, Message.LParam);
}

void TACMIn::BufferDone(WAVEHDR* Header) {
    // FreeHeader only compares the address with those in FHeaders, so a late notification for a
    // buffer that Close has freed is ignored without reading it.
    if (!FActive) {
        if (!Destroying())
            FreeHeader(FHeaders, Header);
        return;
    }
    if (!HeldAndDone(FHeaders, Header))
        return;

    // The device's count is believed only as far as the buffer goes.
    const win::DWORD Recorded =
        std::min<win::DWORD>({Header->dwBytesRecorded, FBufferSize,
                              static_cast<win::DWORD>(std::numeric_limits<std::int32_t>::max())});
    if (OnBufferFull) {
        // Copies, so that a handler that closes or destroys the component leaves both alive.
        const TBufferFullEvent Handler = OnBufferFull;
        const std::shared_ptr<bool> Period = FPeriod;
        std::unique_ptr<char[]> Block;
        if (Recorded > 0) {
            Block = std::make_unique_for_overwrite<char[]>(Recorded);
            std::memcpy(Block.get(), Header->lpData, Recorded);
        }
        Handler(this, Block.get(), static_cast<std::int32_t>(Recorded));
        // Reads the local copy, since after a handler has destroyed the component no member may be
        // touched.
        if (!*Period)
            return; // the handler's Close has freed Header
    }

    MMRESULT R = win::waveInUnprepareHeader(FWaveIn, Header, sizeof(WAVEHDR));
    if (R != win::MMSYSERR_NOERROR)
        RaiseWaveError("WaveIn-UnprepareHeader", R);
    // Zeroing dwFlags below also clears WHDR_DONE, so HeldAndDone rejects a stray notification
    // until the device has filled the buffer again.
    Header->dwBufferLength = FBufferSize;
    Header->dwBytesRecorded = 0;
    Header->dwUser = 0;
    Header->dwFlags = 0;
    Header->dwLoops = 0;
    std::memset(Header->lpData, 0, FBufferSize);
    R = win::waveInPrepareHeader(FWaveIn, Header, sizeof(WAVEHDR));
    if (R != win::MMSYSERR_NOERROR)
        RaiseWaveError("WaveIn-PrepareHeader", R);
    R = win::waveInAddBuffer(FWaveIn, Header, sizeof(WAVEHDR));
    if (R != win::MMSYSERR_NOERROR)
        RaiseWaveError("WaveInAddBuffer", R);
}

// By the time the exception leaves here, Close has freed the headers and dropped FWaveIn, so a
// caller that catches it must not use either.
void TACMIn::RaiseWaveError(const char* Name, MMRESULT Code) {
    CloseAndRaise<EACMIn>(*this, Name, Code);
}

// FHeaders gets the header while the unique_ptr still owns it, so a throwing push_back leaks
// nothing; from then on Close frees header and data.
WAVEHDR* TACMIn::QueueNewBuffer() {
    auto Data = std::make_unique_for_overwrite<char[]>(FBufferSize);
    auto Header = std::make_unique<WAVEHDR>();
    FHeaders.push_back(Header.get());
    WAVEHDR* H = Header.release();
    H->lpData = Data.release();
    H->dwBufferLength = FBufferSize;
    H->dwBytesRecorded = 0;
    H->dwFlags = 0;
    H->dwLoops = 0;
    MMRESULT R = win::waveInPrepareHeader(FWaveIn, H, sizeof(WAVEHDR));
    if (R != win::MMSYSERR_NOERROR)
        RaiseWaveError("WaveIn-PrepareHeader", R);
    R = win::waveInAddBuffer(FWaveIn, H, sizeof(WAVEHDR));
    if (R != win::MMSYSERR_NOERROR)
        RaiseWaveError("WaveIn-AddBuffer", R);
    return H;
}
