// The wave services as a table of functions, one table per implementation, so that a program can
// carry several and pick one when it runs; the win::wave* calls go to ChosenWaveBackend().
#pragma once

#include "platform/wave/mmsystem.h"

namespace wave {

struct TWaveBackend {
    const char* Name;
    win::MMRESULT (*InOpen)(win::HWAVEIN*, win::UINT, const win::WAVEFORMATEX*, win::DWORD_PTR,
                            win::DWORD_PTR, win::DWORD);
    win::MMRESULT (*InPrepareHeader)(win::HWAVEIN, win::WAVEHDR*, win::UINT);
    win::MMRESULT (*InUnprepareHeader)(win::HWAVEIN, win::WAVEHDR*, win::UINT);
    win::MMRESULT (*InAddBuffer)(win::HWAVEIN, win::WAVEHDR*, win::UINT);
    win::MMRESULT (*InStart)(win::HWAVEIN);
    win::MMRESULT (*InReset)(win::HWAVEIN);
    win::MMRESULT (*InClose)(win::HWAVEIN);
    win::MMRESULT (*OutOpen)(win::HWAVEOUT*, win::UINT, const win::WAVEFORMATEX*, win::DWORD_PTR,
                             win::DWORD_PTR, win::DWORD);
    win::MMRESULT (*OutPrepareHeader)(win::HWAVEOUT, win::WAVEHDR*, win::UINT);
    win::MMRESULT (*OutUnprepareHeader)(win::HWAVEOUT, win::WAVEHDR*, win::UINT);
    win::MMRESULT (*OutWrite)(win::HWAVEOUT, win::WAVEHDR*, win::UINT);
    win::MMRESULT (*OutReset)(win::HWAVEOUT);
    win::MMRESULT (*OutClose)(win::HWAVEOUT);
    // What the desktop calls the handle's sound (wave::SetStreamName); Utf8Name is not null.
    void (*OutSetStreamName)(win::HWAVEOUT, const char* Utf8Name);
};

// ALSA's default device, with a thread per device (platform/wave/linux).
const TWaveBackend& AlsaBackend();
// A sound server's own streams on the main thread's loop (platform/wave/pulse).
const TWaveBackend& PulseBackend();

// The implementation that this program uses; each bundle links one definition.
const TWaveBackend& ChosenWaveBackend();

} // namespace wave
