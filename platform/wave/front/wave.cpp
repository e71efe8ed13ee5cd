// The wave services as the program calls them, handed to the implementation it uses.
#include "platform/wave/WaveBackend.h"

namespace win {

// Forwards each wave call through the function table that ChosenWaveBackend() returns, passing
// arguments and result on unchanged and keeping no state here. A handle must go back to the table
// that opened it, which holds because ServerOrAlsa.cpp chooses once, in a function-local static.
MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen) {
    return wave::ChosenWaveBackend().InOpen(phwi, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen);
}
// No copy of the header is made here: the backend gets the caller's own pointer.
MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return wave::ChosenWaveBackend().InPrepareHeader(hwi, pwh, cbwh);
}
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return wave::ChosenWaveBackend().InUnprepareHeader(hwi, pwh, cbwh);
}
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return wave::ChosenWaveBackend().InAddBuffer(hwi, pwh, cbwh);
}
MMRESULT waveInStart(HWAVEIN hwi) {
    return wave::ChosenWaveBackend().InStart(hwi);
}
MMRESULT waveInReset(HWAVEIN hwi) {
    return wave::ChosenWaveBackend().InReset(hwi);
}
MMRESULT waveInClose(HWAVEIN hwi) {
    return wave::ChosenWaveBackend().InClose(hwi);
}

// If this is the program's first wave call, the choice is made inside it, including the probe for
// a sound server unless GOMONETS_SOUND is alsa.
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen) {
    return wave::ChosenWaveBackend().OutOpen(phwo, uDeviceID, pwfx, dwCallback, dwInstance,
                                             fdwOpen);
}
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return wave::ChosenWaveBackend().OutPrepareHeader(hwo, pwh, cbwh);
}
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return wave::ChosenWaveBackend().OutUnprepareHeader(hwo, pwh, cbwh);
}
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return wave::ChosenWaveBackend().OutWrite(hwo, pwh, cbwh);
}
MMRESULT waveOutReset(HWAVEOUT hwo) {
    return wave::ChosenWaveBackend().OutReset(hwo);
}
// Closing does not undo the choice: a later open uses the same table, even if a sound server has
// started or stopped since.
MMRESULT waveOutClose(HWAVEOUT hwo) {
    return wave::ChosenWaveBackend().OutClose(hwo);
}

} // namespace win
