#include "platform/wave/front/CaptureHandle.h"

#include <algorithm>
#include <cstring>

namespace wave {

std::shared_ptr<TCaptureHandle> TCaptureHandle::Open(const TWaveBackend& Backend,
                                                     const TStreamFormat& Format, win::HWND Window,
                                                     win::HWAVEIN Handle, win::MMRESULT& Result) {
    std::shared_ptr<TCaptureHandle> In(new TCaptureHandle(Format, Window, Handle));
    if (Format.Gsm && !In->FCodec.Valid()) {
        Result = win::MMSYSERR_NOMEM;
        return nullptr;
    }
    In->FStream = Backend.OpenCapture(Format, *In, Result);
    if (In->FStream == nullptr)
        return nullptr;
    return In;
}

win::MMRESULT TCaptureHandle::AddBuffer(win::WAVEHDR* Header, win::UINT Size) {
    std::lock_guard Guard(FLock);
    if (FFailed)
        return win::MMSYSERR_NODRIVER;
    if (auto R = EnqueueHeader(Header, Size))
        return R;
    std::vector<win::WAVEHDR*> Finished;
    FQueue.Add(Header, Finished);
    ReturnCaptured(FWindow, FHandle, Finished);
    return win::MMSYSERR_NOERROR;
}

win::MMRESULT TCaptureHandle::Start() {
    {
        std::lock_guard Guard(FLock);
        if (FFailed)
            return win::MMSYSERR_NODRIVER;
    }
    // The stream is called without FLock: it hands on what it records under locks of its own.
    return FStream->Start();
}

void TCaptureHandle::Reset() {
    // Stopped first, so that nothing recorded before the reset reaches a buffer added after it.
    FStream->Reset();
    std::lock_guard Guard(FLock);
    FlushQueue();
}

bool TCaptureHandle::HasQueued() {
    std::lock_guard Guard(FLock);
    return !FQueue.Empty();
}

std::size_t TCaptureHandle::Captured(const void* Data, std::size_t Frames) {
    std::lock_guard Guard(FLock);
    std::vector<win::WAVEHDR*> Finished;
    if (!FFormat.Gsm) {
        FQueue.Append(static_cast<const std::uint8_t*>(Data),
                      Frames * FFormat.Channels * FFormat.BitsPerSample / 8u, Finished);
    } else {
        const std::size_t Old = FSamples.size();
        FSamples.resize(Old + Frames);
        std::memcpy(FSamples.data() + Old, Data, Frames * 2);
        std::uint8_t Block[TGsmCodec::BlockBytes];
        std::size_t At = 0;
        for (; FSamples.size() - At >= TGsmCodec::BlockSamples; At += TGsmCodec::BlockSamples) {
            FCodec.Encode(FSamples.data() + At, Block);
            FQueue.Append(Block, sizeof Block, Finished);
        }
        FSamples.erase(FSamples.begin(), FSamples.begin() + static_cast<std::ptrdiff_t>(At));
    }
    ReturnCaptured(FWindow, FHandle, Finished);
    return Finished.size();
}

void TCaptureHandle::Lost() {
    std::lock_guard Guard(FLock);
    FSamples.clear();
}

std::size_t TCaptureHandle::FramesToGo() {
    std::lock_guard Guard(FLock);
    const std::size_t Units = FQueue.UnitsToGo();
    if (!FFormat.Gsm)
        return Units;
    const std::size_t Frames = Units * TGsmCodec::BlockSamples;
    return Frames - std::min(Frames, FSamples.size());
}

void TCaptureHandle::Failed() {
    std::lock_guard Guard(FLock);
    FFailed = true;
    FlushQueue();
}

void TCaptureHandle::FlushQueue() {
    std::vector<win::WAVEHDR*> Finished;
    FQueue.Flush(Finished);
    ReturnCaptured(FWindow, FHandle, Finished);
}

} // namespace wave
