#include "platform/wave/front/CaptureQueue.h"

#include <algorithm>
#include <cstring>

namespace wave {

void TCaptureQueue::Add(win::WAVEHDR* Header, std::vector<win::WAVEHDR*>& Done) {
    Header->dwBytesRecorded = 0;
    FQueued.push_back(Header);
    RetireFull(Done);
}

std::size_t TCaptureQueue::Append(const std::uint8_t* Data, std::size_t Bytes,
                                  std::vector<win::WAVEHDR*>& Done) {
    std::size_t Stored = 0;
    Bytes -= Bytes % FUnit;
    while (Stored < Bytes && !FQueued.empty()) {
        win::WAVEHDR* H = FQueued.front();
        const std::size_t Room = H->dwBufferLength - H->dwBytesRecorded;
        const std::size_t Take = std::min(Room - Room % FUnit, Bytes - Stored);
        std::memcpy(H->lpData + H->dwBytesRecorded, Data + Stored, Take);
        H->dwBytesRecorded += static_cast<win::DWORD>(Take);
        Stored += Take;
        RetireFull(Done);
    }
    return Stored;
}

void TCaptureQueue::Flush(std::vector<win::WAVEHDR*>& Done) {
    Done.insert(Done.end(), FQueued.begin(), FQueued.end());
    FQueued.clear();
}

void TCaptureQueue::RetireFull(std::vector<win::WAVEHDR*>& Done) {
    while (!FQueued.empty() && Full(FQueued.front())) {
        Done.push_back(FQueued.front());
        FQueued.pop_front();
    }
}

} // namespace wave
