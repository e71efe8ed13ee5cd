// The wave services as the program calls them: handles that are numbers, every argument and
// header checked here once, and the stream behind each handle from the backend the program uses.
#include "platform/wave/StreamName.h"
#include "platform/wave/front/CaptureHandle.h"
#include "platform/wave/front/PlaybackHandle.h"
#include "platform/wave/front/WaveBackend.h"
#include "platform/wave/front/WaveHandles.h"
#include "platform/wave/mmsystem.h"

namespace {

using wave::TCaptureHandle;
using wave::THandles;
using wave::TPlaybackHandle;

THandles<TPlaybackHandle>& WaveOuts() {
    static THandles<TPlaybackHandle> H;
    return H;
}

THandles<TCaptureHandle>& WaveIns() {
    static THandles<TCaptureHandle> H;
    return H;
}

// A call on an open handle: MMSYSERR_INVALHANDLE for any other.
template <class T, class F>
win::MMRESULT OnHandle(THandles<T>& Handles, const void* Handle, F&& Body) {
    return wave::Guarded([&]() -> win::MMRESULT {
        auto Item = Handles.Find(Handle);
        return Item == nullptr ? win::MMSYSERR_INVALHANDLE : Body(*Item);
    });
}

} // namespace

namespace win {

MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR, DWORD fdwOpen) {
    return wave::OpenHandle(
        WaveOuts(), phwo, uDeviceID, pwfx, dwCallback, fdwOpen,
        [](const wave::TStreamFormat& Format, HWND Window, HWAVEOUT Handle, MMRESULT& Result) {
            return TPlaybackHandle::Open(wave::ChosenWaveBackend(), Format, Window, Handle, Result);
        });
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return OnHandle(WaveOuts(), hwo, [&](TPlaybackHandle& Out) { return Out.Prepare(pwh, cbwh); });
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return OnHandle(WaveOuts(), hwo,
                    [&](TPlaybackHandle& Out) { return Out.Unprepare(pwh, cbwh); });
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return OnHandle(WaveOuts(), hwo, [&](TPlaybackHandle& Out) { return Out.Write(pwh, cbwh); });
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
    return OnHandle(WaveOuts(), hwo, [](TPlaybackHandle& Out) {
        Out.Reset();
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
    return OnHandle(WaveOuts(), hwo, [hwo](TPlaybackHandle& Out) {
        if (Out.HasOutstanding())
            return WAVERR_STILLPLAYING;
        WaveOuts().Remove(hwo);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR, DWORD fdwOpen) {
    return wave::OpenHandle(
        WaveIns(), phwi, uDeviceID, pwfx, dwCallback, fdwOpen,
        [](const wave::TStreamFormat& Format, HWND Window, HWAVEIN Handle, MMRESULT& Result) {
            return TCaptureHandle::Open(wave::ChosenWaveBackend(), Format, Window, Handle, Result);
        });
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return OnHandle(WaveIns(), hwi, [&](TCaptureHandle& In) { return In.Prepare(pwh, cbwh); });
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return OnHandle(WaveIns(), hwi, [&](TCaptureHandle& In) { return In.Unprepare(pwh, cbwh); });
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return OnHandle(WaveIns(), hwi, [&](TCaptureHandle& In) { return In.AddBuffer(pwh, cbwh); });
}

MMRESULT waveInStart(HWAVEIN hwi) {
    return OnHandle(WaveIns(), hwi, [](TCaptureHandle& In) { return In.Start(); });
}

MMRESULT waveInReset(HWAVEIN hwi) {
    return OnHandle(WaveIns(), hwi, [](TCaptureHandle& In) {
        In.Reset();
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveInClose(HWAVEIN hwi) {
    return OnHandle(WaveIns(), hwi, [hwi](TCaptureHandle& In) {
        if (In.HasQueued())
            return WAVERR_STILLPLAYING;
        WaveIns().Remove(hwi);
        return MMSYSERR_NOERROR;
    });
}

} // namespace win

namespace wave {

void SetStreamName(win::HWAVEOUT Handle, const char* Utf8Name) {
    if (Utf8Name == nullptr)
        return;
    OnHandle(WaveOuts(), Handle, [Utf8Name](TPlaybackHandle& Out) {
        Out.SetName(Utf8Name);
        return win::MMSYSERR_NOERROR;
    });
}

} // namespace wave
