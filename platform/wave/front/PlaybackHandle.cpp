#include "platform/wave/front/PlaybackHandle.h"

#include "platform/messages/messages.h"

#include <cstring>

namespace wave {

std::shared_ptr<TPlaybackHandle> TPlaybackHandle::Open(const TWaveBackend& Backend,
                                                       const TStreamFormat& Format,
                                                       win::HWND Window, win::HWAVEOUT Handle,
                                                       win::MMRESULT& Result) {
    // Every handle plays 8000 Hz mono 16-bit, which the backends mix.
    if (!Format.Gsm &&
        (Format.Channels != 1 || Format.Rate != PlaybackRate || Format.BitsPerSample != 16)) {
        Result = win::WAVERR_BADFORMAT;
        return nullptr;
    }
    std::shared_ptr<TPlaybackHandle> Out(new TPlaybackHandle(Format, Window, Handle));
    if (Format.Gsm) {
        Out->FCodec = std::make_unique<TGsmCodec>();
        if (!Out->FCodec->Valid()) {
            Result = win::MMSYSERR_NOMEM;
            return nullptr;
        }
    }
    Out->FStream = Backend.OpenPlayback(*Out, Result);
    if (Out->FStream == nullptr)
        return nullptr;
    return Out;
}

bool TPlaybackHandle::HasOutstanding() {
    std::lock_guard Guard(FLock);
    return FOutstanding > 0;
}

win::MMRESULT TPlaybackHandle::Write(win::WAVEHDR* Header, win::UINT Size) {
    if (auto R = CheckHeader(Header, Size))
        return R;
    std::lock_guard Writing(FWriteLock);
    if (FStream->Failed())
        return win::MMSYSERR_NODRIVER;
    {
        std::lock_guard Guard(FLock);
        if (auto R = EnqueueHeader(Header, Size))
            return R;
        ++FOutstanding;
    }
    // The stream is called without FLock: it reports played buffers under locks of its own.
    win::MMRESULT Result = win::MMSYSERR_NOERROR;
    try {
        Result = FStream->Write(Header, Decode(*Header));
    } catch (...) {
        Unqueue(Header);
        throw;
    }
    if (Result != win::MMSYSERR_NOERROR)
        Unqueue(Header);
    return Result;
}

std::vector<std::int16_t> TPlaybackHandle::Decode(const win::WAVEHDR& Header) {
    // Whole blocks (or samples) only: a trailing part is dropped.
    const std::size_t Length = Header.dwBufferLength;
    const std::size_t Samples =
        FFormat.Gsm ? Length / TGsmCodec::BlockBytes * TGsmCodec::BlockSamples : Length / 2;
    std::vector<std::int16_t> Pcm(Samples);
    if (Samples == 0)
        return Pcm;
    if (!FFormat.Gsm) {
        std::memcpy(Pcm.data(), Header.lpData, Samples * 2);
        return Pcm;
    }
    const auto* Block = reinterpret_cast<const std::uint8_t*>(Header.lpData);
    for (std::size_t At = 0; At < Samples; At += TGsmCodec::BlockSamples) {
        FCodec->Decode(Block, Pcm.data() + At);
        Block += TGsmCodec::BlockBytes;
    }
    return Pcm;
}

void TPlaybackHandle::Unqueue(win::WAVEHDR* Header) {
    std::lock_guard Guard(FLock);
    Header->dwFlags &= ~win::WHDR_INQUEUE;
    --FOutstanding;
}

void TPlaybackHandle::Played(void* Tag) {
    auto* Header = static_cast<win::WAVEHDR*>(Tag);
    {
        std::lock_guard Guard(FLock);
        MarkDone(Header);
        --FOutstanding;
    }
    if (FWindow != nullptr)
        win::PostMessage(FWindow, win::MM_WOM_DONE, reinterpret_cast<win::WPARAM>(FHandle),
                         reinterpret_cast<win::LPARAM>(Header));
}

} // namespace wave
