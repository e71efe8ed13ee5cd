// A wave-in device in a compressed format: the device records PCM, and the audio compression
// manager codes each filled buffer into the caller's, whole blocks only, as the wave mapper does.
// Wine 8.0's mapper opens GSM 6.10 capture and starts it but never returns a buffer, so the
// program does this conversion itself; on Windows it is the same conversion the mapper makes.
#pragma once

#include "platform/wave/mmsystem.h"

#include <deque>
#include <map>
#include <memory>

namespace win {

class TAcmCapture {
public:
    // Opens uDeviceID with fdwOpen (CALLBACK_WINDOW or CALLBACK_NULL) for the PCM from which the
    // ACM codes *pwfx. The buffers come back to the callback window as MM_WIM_DATA, WParam the
    // handle.
    static MMRESULT Open(TAcmCapture** Capture, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                         DWORD_PTR dwCallback, DWORD fdwOpen);
    TAcmCapture(const TAcmCapture&) = delete;
    TAcmCapture& operator=(const TAcmCapture&) = delete;

    ~TAcmCapture();

    HWAVEIN Handle() { return reinterpret_cast<HWAVEIN>(this); }

    MMRESULT Prepare(WAVEHDR* Header);
    MMRESULT Unprepare(WAVEHDR* Header);
    MMRESULT Add(WAVEHDR* Header);
    MMRESULT Start();
    // Returns every queued buffer done, with what was coded of it so far.
    MMRESULT Reset();
    // Deletes the object when it succeeds.
    MMRESULT Close();

private:
    struct TBuffer;
    TAcmCapture() = default;
    void DeviceDone(void* DeviceHeader);
    void Complete(TBuffer& Buffer);
    void Notify(UINT Msg, LPARAM LParam);
    void FreeBuffer(TBuffer& Buffer);

    void* FDevice = nullptr; // the PCM wave-in handle
    void* FStream = nullptr; // the ACM stream
    HWND FWindow = nullptr;  // gets the device's notifications
    HWND FCallback = nullptr;
    DWORD FPcmBlock = 0; // PCM bytes for one compressed block
    WORD FBlockAlign = 0;
    std::map<WAVEHDR*, std::unique_ptr<TBuffer>> FBuffers; // by the caller's header
    std::deque<TBuffer*> FQueue;                           // in the order added
};

} // namespace win
