/*
 * Records in a compressed format by opening the device for PCM and coding each filled buffer
 * through an ACM stream. Prepare pairs a caller's header with a PCM buffer, and Add gives that
 * buffer to the device. The device reports to a window of the object's own, from which DeviceDone
 * and Complete code the data into the caller's buffer and notify the caller. FBuffers owns the
 * pairs while FQueue only points at them, so a pair must leave the queue before it is freed. Close
 * therefore wants an empty queue, which Reset provides.
 */
#include "platform/wave/win32/AcmCapture.h"

// In this order, each needing the ones before.
#include <windows.h>

#include <mmsystem.h>

#include <mmreg.h>

#include <msacm.h>
#undef PostMessage
#undef DefWindowProc

#include <algorithm>
#include <vector>

namespace win {

// One caller's header: the device's PCM header beside it and the ACM header that codes one into
// the other.
struct TAcmCapture::TBuffer {
    // Owned by the caller, who must keep it and its data in place until it is unprepared.
    WAVEHDR* Caller = nullptr;
    ::WAVEHDR Device{};
    // Both system headers point into this storage, so it must not be resized while they are
    // prepared.
    std::vector<char> Pcm;
    ::ACMSTREAMHEADER Coding{};
    ::DWORD PreparedLength = 0; // of the caller's buffer, which unpreparing must name again
    // True from a successful Add until Complete, matching membership of FQueue.
    bool Queued = false;
};

namespace {

::HWAVEIN Dev(void* Device) {
    return static_cast<::HWAVEIN>(Device);
}

::HACMSTREAM Stream(void* S) {
    return static_cast<::HACMSTREAM>(S);
}

} // namespace

MMRESULT TAcmCapture::Open(TAcmCapture** Capture, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                           DWORD_PTR dwCallback, DWORD fdwOpen) {
    if (Capture == nullptr || pwfx == nullptr)
        return MMSYSERR_INVALPARAM;
    const DWORD Kind = fdwOpen & CALLBACK_TYPEMASK;
    if (Kind != CALLBACK_WINDOW && Kind != CALLBACK_NULL)
        return MMSYSERR_INVALFLAG;
    if (Kind == CALLBACK_WINDOW && !IsWindow(reinterpret_cast<HWND>(dwCallback)))
        return MMSYSERR_INVALPARAM;
    const auto* Coded = reinterpret_cast<const ::WAVEFORMATEX*>(pwfx);
    ::WAVEFORMATEX Pcm{};
    // Only the tag is filled in; the ACM suggests the rate, channels and sample size that suit the
    // coded format.
    Pcm.wFormatTag = WAVE_FORMAT_PCM;
    if (::acmFormatSuggest(nullptr, const_cast<::WAVEFORMATEX*>(Coded), &Pcm, sizeof(Pcm),
                           ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR)
        return WAVERR_BADFORMAT;
    std::unique_ptr<TAcmCapture> C(new TAcmCapture);
    ::HACMSTREAM S = nullptr;
    // The PCM format is the source and the caller's format the destination.
    if (::acmStreamOpen(&S, nullptr, &Pcm, const_cast<::WAVEFORMATEX*>(Coded), nullptr, 0, 0, 0) !=
        MMSYSERR_NOERROR)
        return WAVERR_BADFORMAT;
    C->FStream = S;
    C->FBlockAlign = Coded->nBlockAlign;
    ::DWORD PcmBlock = 0;
    // Asks how much PCM makes one coded block. For GSM 6.10, a 65-byte block holds 320 samples,
    // which is 640 bytes of 16-bit mono PCM. A zero on either side would leave no usable ratio for
    // Prepare.
    if (Coded->nBlockAlign == 0 ||
        ::acmStreamSize(S, Coded->nBlockAlign, &PcmBlock, ACM_STREAMSIZEF_DESTINATION) !=
            MMSYSERR_NOERROR ||
        PcmBlock == 0)
        return WAVERR_BADFORMAT;
    C->FPcmBlock = PcmBlock;
    C->FCallback = Kind == CALLBACK_WINDOW ? reinterpret_cast<HWND>(dwCallback) : nullptr;
    // The window's handler needs a plain pointer that stays good after C gives up ownership.
    TAcmCapture* Self = C.get();
    C->FWindow = AllocateHWnd([Self](TMessage& Message) {
        if (Message.Msg == MM_WIM_DATA)
            Self->DeviceDone(reinterpret_cast<void*>(Message.LParam));
    });
    if (C->FWindow == nullptr)
        return MMSYSERR_NOMEM;
    ::HWAVEIN Device = nullptr;
    // The device always reports to the inner window, even for a CALLBACK_NULL caller, because the
    // coding is done when its message arrives.
    const MMRESULT R =
        ::waveInOpen(&Device, uDeviceID, &Pcm, reinterpret_cast<DWORD_PTR>(C->FWindow), 0,
                     (fdwOpen & ~CALLBACK_TYPEMASK) | CALLBACK_WINDOW);
    // Returning here destroys C, which closes the stream and the window; FDevice is still null, so
    // no device is closed.
    if (R != MMSYSERR_NOERROR)
        return R;
    C->FDevice = Device;
    *Capture = C.release();
    Self->Notify(MM_WIM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

// Headers are unprepared while the device and stream they belong to are still open. It also cleans
// up after an Open that failed halfway, hence the null checks.
TAcmCapture::~TAcmCapture() {
    for (auto& [Caller, Buffer] : FBuffers)
        FreeBuffer(*Buffer);
    if (FDevice != nullptr)
        ::waveInClose(Dev(FDevice));
    if (FStream != nullptr)
        ::acmStreamClose(Stream(FStream), 0);
    DeallocateHWnd(FWindow);
}

MMRESULT TAcmCapture::Prepare(WAVEHDR* Header) {
    if (Header == nullptr || Header->lpData == nullptr)
        return MMSYSERR_INVALPARAM;
    // A second prepare keeps the first pairing and reports success.
    if (FBuffers.contains(Header))
        return MMSYSERR_NOERROR;
    auto B = std::make_unique<TBuffer>();
    B->Caller = Header;
    // As much PCM as fills the caller's buffer with whole blocks.
    const DWORD Blocks = FBlockAlign > 0 ? Header->dwBufferLength / FBlockAlign : 0;
    // A buffer shorter than one coded block could never receive anything.
    if (Blocks == 0)
        return MMSYSERR_INVALPARAM;
    // With 65-byte blocks of 640 PCM bytes, a 1000-byte caller's buffer takes 15 blocks, so 9600
    // bytes of PCM are recorded for it.
    B->Pcm.assign(static_cast<std::size_t>(Blocks) * FPcmBlock, 0);
    B->Device.lpData = B->Pcm.data();
    B->Device.dwBufferLength = static_cast<::DWORD>(B->Pcm.size());
    MMRESULT R = ::waveInPrepareHeader(Dev(FDevice), &B->Device, sizeof(::WAVEHDR));
    if (R != MMSYSERR_NOERROR)
        return R;
    B->Coding.cbStruct = sizeof(::ACMSTREAMHEADER);
    B->Coding.pbSrc = reinterpret_cast<::LPBYTE>(B->Pcm.data());
    B->Coding.cbSrcLength = static_cast<::DWORD>(B->Pcm.size());
    B->Coding.pbDst = reinterpret_cast<::LPBYTE>(Header->lpData);
    B->Coding.cbDstLength = Header->dwBufferLength;
    B->PreparedLength = Header->dwBufferLength;
    R = ::acmStreamPrepareHeader(Stream(FStream), &B->Coding, 0);
    // The device header was already prepared, so that step is undone before its memory goes away.
    if (R != MMSYSERR_NOERROR) {
        ::waveInUnprepareHeader(Dev(FDevice), &B->Device, sizeof(::WAVEHDR));
        return R;
    }
    Header->dwFlags = (Header->dwFlags | WHDR_PREPARED) & ~(WHDR_DONE | WHDR_INQUEUE);
    FBuffers.emplace(Header, std::move(B));
    return MMSYSERR_NOERROR;
}

void TAcmCapture::FreeBuffer(TBuffer& Buffer) {
    // The ACM wants the lengths given at preparation. Complete may have shortened the source
    // length, and the caller may have changed dwBufferLength since.
    Buffer.Coding.cbSrcLength = static_cast<::DWORD>(Buffer.Pcm.size());
    Buffer.Coding.cbDstLength = Buffer.PreparedLength;
    ::acmStreamUnprepareHeader(Stream(FStream), &Buffer.Coding, 0);
    ::waveInUnprepareHeader(Dev(FDevice), &Buffer.Device, sizeof(::WAVEHDR));
}

MMRESULT TAcmCapture::Unprepare(WAVEHDR* Header) {
    auto It = FBuffers.find(Header);
    if (It == FBuffers.end())
        return MMSYSERR_NOERROR;
    if (It->second->Queued)
        return WAVERR_STILLPLAYING;
    FreeBuffer(*It->second);
    FBuffers.erase(It);
    Header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT TAcmCapture::Add(WAVEHDR* Header) {
    auto It = FBuffers.find(Header);
    if (It == FBuffers.end())
        return WAVERR_UNPREPARED;
    TBuffer& B = *It->second;
    if (B.Queued)
        return WAVERR_STILLPLAYING;
    B.Device.dwBytesRecorded = 0;
    // The device is asked first, so a refusal leaves the caller's flags and the queue untouched.
    const MMRESULT R = ::waveInAddBuffer(Dev(FDevice), &B.Device, sizeof(::WAVEHDR));
    if (R != MMSYSERR_NOERROR)
        return R;
    B.Queued = true;
    FQueue.push_back(&B);
    Header->dwBytesRecorded = 0;
    Header->dwFlags = (Header->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT TAcmCapture::Start() {
    return ::waveInStart(Dev(FDevice));
}

void TAcmCapture::Complete(TBuffer& B) {
    B.Queued = false;
    // Both callers take B from FQueue, so the search finds it.
    FQueue.erase(std::find(FQueue.begin(), FQueue.end(), &B));
    DWORD Coded = 0;
    // A buffer without recorded data, or whose conversion fails, is still returned, with zero
    // bytes.
    if ((B.Device.dwFlags & WHDR_DONE) != 0 && B.Device.dwBytesRecorded > 0) {
        B.Coding.cbSrcLength =
            std::min(B.Device.dwBytesRecorded, static_cast<::DWORD>(B.Pcm.size()));
        // Only whole blocks are coded: 1000 PCM bytes at 640 to a block give one block, and the
        // other 360 are not coded.
        if (::acmStreamConvert(Stream(FStream), &B.Coding, ACM_STREAMCONVERTF_BLOCKALIGN) ==
            MMSYSERR_NOERROR)
            Coded = B.Coding.cbDstLengthUsed;
    }
    B.Caller->dwBytesRecorded = Coded;
    B.Caller->dwFlags = (B.Caller->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
    Notify(MM_WIM_DATA, reinterpret_cast<LPARAM>(B.Caller));
}

// As winmm notifies a callback window: posted, WParam the handle.
void TAcmCapture::Notify(UINT Msg, LPARAM LParam) {
    if (FCallback != nullptr)
        PostMessage(FCallback, Msg, reinterpret_cast<WPARAM>(Handle()), LParam);
}

void TAcmCapture::DeviceDone(void* DeviceHeader) {
    // Only a header still queued here: one that Reset has already returned may be gone.
    auto It = std::find_if(FQueue.begin(), FQueue.end(),
                           [DeviceHeader](TBuffer* B) { return &B->Device == DeviceHeader; });
    if (It != FQueue.end())
        Complete(**It);
}

MMRESULT TAcmCapture::Reset() {
    const MMRESULT R = ::waveInReset(Dev(FDevice));
    // Complete removes the front entry each time, which ends the loop. The device's own messages
    // for these buffers may arrive later, and DeviceDone then finds no match.
    while (!FQueue.empty())
        Complete(*FQueue.front());
    return R;
}

MMRESULT TAcmCapture::Close() {
    if (!FQueue.empty())
        return WAVERR_STILLPLAYING;
    for (auto& [Caller, Buffer] : FBuffers) {
        FreeBuffer(*Buffer);
        Caller->dwFlags &= ~WHDR_PREPARED;
    }
    FBuffers.clear();
    const MMRESULT R = ::waveInClose(Dev(FDevice));
    if (R != MMSYSERR_NOERROR)
        return R;
    // Keeps the destructor from closing the device a second time.
    FDevice = nullptr;
    // Must come before the delete, since it reads FCallback and the object's handle.
    Notify(MM_WIM_CLOSE, 0);
    delete this;
    return MMSYSERR_NOERROR;
}

} // namespace win
