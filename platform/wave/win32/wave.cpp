// The wave services are winmm's own, with the layer's records in the system's layout. Capture in
// a compressed format goes through TAcmCapture, whose objects are the handles it gives out.
#include "platform/wave/mmsystem.h"
#include "platform/wave/win32/AcmCapture.h"

#include <windows.h>

#include <mmsystem.h>

#include <cstddef>
#include <mutex>
#include <set>

namespace win {
namespace {

// The casts below hand these records to winmm without copying, so size and field positions must
// agree; a mismatch stops the build here.
static_assert(sizeof(WAVEHDR) == sizeof(::WAVEHDR));
static_assert(offsetof(WAVEHDR, dwUser) == offsetof(::WAVEHDR, dwUser));
static_assert(offsetof(WAVEHDR, dwFlags) == offsetof(::WAVEHDR, dwFlags));
static_assert(offsetof(WAVEHDR, lpNext) == offsetof(::WAVEHDR, lpNext));
static_assert(offsetof(WAVEHDR, reserved) == offsetof(::WAVEHDR, reserved));
static_assert(sizeof(WAVEFORMATEX) == sizeof(::WAVEFORMATEX));
static_assert(offsetof(WAVEFORMATEX, cbSize) == offsetof(::WAVEFORMATEX, cbSize));

// Guards the set alone. It is not held during calls into a TAcmCapture.
std::mutex CapturesLock;
// The open compressed captures. Membership is what tells a handle made here from one of winmm's.
std::set<TAcmCapture*> Captures;

// Compares the handle as an address without following it, so a winmm handle or a null can be
// passed in; either gives null, and the caller then goes to winmm.
TAcmCapture* Capture(HWAVEIN hwi) {
    std::lock_guard Guard(CapturesLock);
    auto It = Captures.find(reinterpret_cast<TAcmCapture*>(hwi));
    return It == Captures.end() ? nullptr : *It;
}

::HWAVEIN In(HWAVEIN hwi) {
    return reinterpret_cast<::HWAVEIN>(hwi);
}

::HWAVEOUT Out(HWAVEOUT hwo) {
    return reinterpret_cast<::HWAVEOUT>(hwo);
}

::WAVEHDR* Sys(WAVEHDR* pwh) {
    return reinterpret_cast<::WAVEHDR*>(pwh);
}

const ::WAVEFORMATEX* Sys(const WAVEFORMATEX* pwfx) {
    return reinterpret_cast<const ::WAVEFORMATEX*>(pwfx);
}

} // namespace

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen) {
    // Compressed capture takes the ACM route. PCM goes to winmm, and so do calls with a null
    // pointer, which leaves their error code to the system.
    if (phwi != nullptr && pwfx != nullptr && pwfx->wFormatTag != WAVE_FORMAT_PCM) {
        TAcmCapture* C = nullptr;
        const MMRESULT R = TAcmCapture::Open(&C, uDeviceID, pwfx, dwCallback, fdwOpen);
        if (R == MMSYSERR_NOERROR) {
            std::lock_guard Guard(CapturesLock);
            // Registered before the handle is given out, so the caller's first call with it
            // already finds the capture.
            Captures.insert(C);
            *phwi = C->Handle();
        }
        // A failure is final: winmm is not tried with the compressed format, and *phwi is left
        // alone.
        return R;
    }
    return ::waveInOpen(reinterpret_cast<::HWAVEIN*>(phwi), uDeviceID, Sys(pwfx), dwCallback,
                        dwInstance, fdwOpen);
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    // The same pattern runs through the wave-in calls: a registered capture handles the call
    // itself, any other handle goes on to winmm. For captures the structure size must match
    // exactly.
    if (TAcmCapture* C = Capture(hwi))
        return cbwh == sizeof(WAVEHDR) ? C->Prepare(pwh) : MMSYSERR_INVALPARAM;
    return ::waveInPrepareHeader(In(hwi), Sys(pwh), cbwh);
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    if (TAcmCapture* C = Capture(hwi))
        return cbwh == sizeof(WAVEHDR) ? C->Unprepare(pwh) : MMSYSERR_INVALPARAM;
    return ::waveInUnprepareHeader(In(hwi), Sys(pwh), cbwh);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    if (TAcmCapture* C = Capture(hwi))
        return cbwh == sizeof(WAVEHDR) ? C->Add(pwh) : MMSYSERR_INVALPARAM;
    return ::waveInAddBuffer(In(hwi), Sys(pwh), cbwh);
}

MMRESULT waveInStart(HWAVEIN hwi) {
    if (TAcmCapture* C = Capture(hwi))
        return C->Start();
    return ::waveInStart(In(hwi));
}

MMRESULT waveInReset(HWAVEIN hwi) {
    if (TAcmCapture* C = Capture(hwi))
        return C->Reset();
    return ::waveInReset(In(hwi));
}

MMRESULT waveInClose(HWAVEIN hwi) {
    if (TAcmCapture* C = Capture(hwi)) {
        // On success this deletes the object, so C must not be followed afterwards.
        const MMRESULT R = C->Close();
        // A close that is refused, for instance because buffers are still queued, leaves the
        // handle registered and usable for a reset and another try.
        if (R == MMSYSERR_NOERROR) {
            std::lock_guard Guard(CapturesLock);
            Captures.erase(C);
        }
        return R;
    }
    return ::waveInClose(In(hwi));
}

// Playback goes to winmm whatever the format, so wave-out handles are the system's own and need no
// lookup.
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen) {
    return ::waveOutOpen(reinterpret_cast<::HWAVEOUT*>(phwo), uDeviceID, Sys(pwfx), dwCallback,
                         dwInstance, fdwOpen);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return ::waveOutPrepareHeader(Out(hwo), Sys(pwh), cbwh);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return ::waveOutUnprepareHeader(Out(hwo), Sys(pwh), cbwh);
}

// The header is passed in place, so winmm sets its flags directly in the caller's record.
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return ::waveOutWrite(Out(hwo), Sys(pwh), cbwh);
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
    return ::waveOutReset(Out(hwo));
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
    return ::waveOutClose(Out(hwo));
}

} // namespace win
