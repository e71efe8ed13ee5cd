// What the capture and playback components share: where a format opens, their buffers, their
// errors.
#pragma once

#include "audio/WaveError.h"
#include "audio/WaveFormatBlock.h"
#include "platform/wave/mmsystem.h"

#include <algorithm>
#include <vector>

struct TWaveTarget {
    win::UINT DeviceID;
    win::DWORD Flags;
};

// PCM goes to the wave mapper, which finds a device for it; any other format goes to device 0
// through the mapper, which codes it.
inline TWaveTarget WaveTarget(const TWaveFormatBlock& Format) {
    if (Format.Header.wFormatTag == win::WAVE_FORMAT_PCM)
        return {win::WAVE_MAPPER, win::CALLBACK_WINDOW};
    return {0, win::CALLBACK_WINDOW | win::WAVE_MAPPED};
}

// A notification left over from an earlier open period can carry the address of a buffer made
// since, which the device still has: only a held buffer that is done is the component's to handle.
inline bool HeldAndDone(const std::vector<win::WAVEHDR*>& Held, const win::WAVEHDR* Header) {
    return std::find(Held.begin(), Held.end(), Header) != Held.end() &&
           (Header->dwFlags & win::WHDR_DONE) != 0;
}

// Frees Header and its data if it is one of Held.
inline void FreeHeader(std::vector<win::WAVEHDR*>& Held, win::WAVEHDR* Header) {
    auto It = std::find(Held.begin(), Held.end(), Header);
    if (It == Held.end())
        return;
    delete[] Header->lpData;
    delete Header;
    Held.erase(It);
}

// Closes Component, giving back the device and every buffer, and throws E for the failed call.
template <typename E, typename C>
[[noreturn]] void CloseAndRaise(C& Component, const char* Name, win::MMRESULT Code) {
    try {
        Component.Close();
    } catch (...) {
        // The device's own failure is the one to report.
    }
    throw E(WaveErrorMessage(Name, Code));
}
