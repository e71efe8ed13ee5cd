// TCaptureQueue: the buffers queued at a capture handle, each filled with whole blocks only.
#pragma once

#include "platform/wave/mmsystem.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace wave {

// A buffer is done as soon as the next whole unit (a 65-byte GSM block, or
// one PCM sample frame) would not fit: its dwBytesRecorded then holds whole
// units only, so every buffer decodes on its own wherever it is sent.
// Not thread-safe; it only sets dwBytesRecorded, never the flags.
class TCaptureQueue {
public:
    explicit TCaptureQueue(std::size_t Unit) : FUnit(Unit) {}

    // A buffer too small for one unit is done, empty, once it is at the front.
    void Add(win::WAVEHDR* Header, std::vector<win::WAVEHDR*>& Done);
    // Stores whole units of Data in the oldest buffers, in order; what finds no
    // buffer is dropped. Answers the bytes stored.
    std::size_t Append(const std::uint8_t* Data, std::size_t Bytes,
                       std::vector<win::WAVEHDR*>& Done);
    // Every queued buffer, in order, with what it holds so far.
    void Flush(std::vector<win::WAVEHDR*>& Done);

    bool Empty() const { return FQueued.empty(); }
    // Whole units still to come before the oldest buffer is done; 0 with none queued.
    std::size_t UnitsToGo() const {
        if (FQueued.empty())
            return 0;
        const win::WAVEHDR* Front = FQueued.front();
        return (Front->dwBufferLength - Front->dwBytesRecorded) / FUnit;
    }
    std::size_t Unit() const { return FUnit; }

private:
    bool Full(const win::WAVEHDR* Header) const {
        return Header->dwBufferLength - Header->dwBytesRecorded < FUnit;
    }
    void RetireFull(std::vector<win::WAVEHDR*>& Done);

    std::size_t FUnit;
    std::deque<win::WAVEHDR*> FQueued;
};

} // namespace wave
