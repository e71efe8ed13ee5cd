// The life of a WAVEHDR at a handle: prepared, queued, done; each under the handle's lock.
#pragma once

#include "platform/messages/messages.h"
#include "platform/wave/mmsystem.h"

#include <mutex>
#include <vector>

namespace wave {

inline win::MMRESULT CheckHeader(const win::WAVEHDR* Header, win::UINT Size) {
    if (Header == nullptr || Size < sizeof(win::WAVEHDR))
        return win::MMSYSERR_INVALPARAM;
    if (Header->lpData == nullptr && Header->dwBufferLength > 0)
        return win::MMSYSERR_INVALPARAM;
    return win::MMSYSERR_NOERROR;
}

inline win::MMRESULT PrepareHeader(win::WAVEHDR* Header, win::UINT Size) {
    if (auto R = CheckHeader(Header, Size); R != win::MMSYSERR_NOERROR)
        return R;
    Header->dwFlags |= win::WHDR_PREPARED;
    return win::MMSYSERR_NOERROR;
}

inline win::MMRESULT UnprepareHeader(win::WAVEHDR* Header, win::UINT Size) {
    if (Header == nullptr || Size < sizeof(win::WAVEHDR))
        return win::MMSYSERR_INVALPARAM;
    if ((Header->dwFlags & win::WHDR_INQUEUE) != 0)
        return win::WAVERR_STILLPLAYING;
    Header->dwFlags &= ~win::WHDR_PREPARED;
    return win::MMSYSERR_NOERROR;
}

// Checks a header about to be queued and marks it queued.
inline win::MMRESULT EnqueueHeader(win::WAVEHDR* Header, win::UINT Size) {
    if (auto R = CheckHeader(Header, Size); R != win::MMSYSERR_NOERROR)
        return R;
    if ((Header->dwFlags & win::WHDR_PREPARED) == 0)
        return win::WAVERR_UNPREPARED;
    if ((Header->dwFlags & win::WHDR_INQUEUE) != 0)
        return win::WAVERR_STILLPLAYING;
    Header->dwFlags = (Header->dwFlags & ~win::WHDR_DONE) | win::WHDR_INQUEUE;
    return win::MMSYSERR_NOERROR;
}

inline void MarkDone(win::WAVEHDR* Header) {
    Header->dwFlags = (Header->dwFlags & ~win::WHDR_INQUEUE) | win::WHDR_DONE;
}

// Captured buffers back to their owner: each marked done, then MM_WIM_DATA to the handle's
// window (none with CALLBACK_NULL), in the order they were filled.
inline void ReturnCaptured(win::HWND Window, win::HWAVEIN Handle,
                           const std::vector<win::WAVEHDR*>& Headers) {
    for (win::WAVEHDR* H : Headers) {
        MarkDone(H);
        if (Window != nullptr)
            win::PostMessage(Window, win::MM_WIM_DATA, reinterpret_cast<win::WPARAM>(Handle),
                             reinterpret_cast<win::LPARAM>(H));
    }
}

// What a handle of either direction does to its headers: their flags change under FLock alone,
// which the handle never holds while it calls its backend.
class TLockedHeaders {
public:
    win::MMRESULT Prepare(win::WAVEHDR* Header, win::UINT Size) {
        std::lock_guard Guard(FLock);
        return PrepareHeader(Header, Size);
    }
    win::MMRESULT Unprepare(win::WAVEHDR* Header, win::UINT Size) {
        std::lock_guard Guard(FLock);
        return UnprepareHeader(Header, Size);
    }

protected:
    ~TLockedHeaders() = default;
    std::mutex FLock;
};

} // namespace wave
