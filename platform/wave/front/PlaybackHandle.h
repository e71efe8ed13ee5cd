// TPlaybackHandle: one open wave-out handle over a backend's playback stream: the header checks,
// the whole-block split and the GSM decoding, and the done notifications.
#pragma once

#include "platform/wave/front/GsmCodec.h"
#include "platform/wave/front/WaveBackend.h"
#include "platform/wave/front/WaveFormat.h"
#include "platform/wave/front/WaveHeader.h"
#include "platform/wave/mmsystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace wave {

// Every backend plays 8000 Hz mono 16-bit; GSM decodes to it.
inline constexpr unsigned PlaybackRate = 8000;

class TPlaybackHandle final : public TLockedHeaders, public TPlaybackSink {
public:
    // Null with the result code when the format is not one that plays or no stream opens.
    static std::shared_ptr<TPlaybackHandle> Open(const TWaveBackend& Backend,
                                                 const TStreamFormat& Format, win::HWND Window,
                                                 win::HWAVEOUT Handle, win::MMRESULT& Result);
    TPlaybackHandle(const TPlaybackHandle&) = delete;
    TPlaybackHandle& operator=(const TPlaybackHandle&) = delete;

    win::MMRESULT Write(win::WAVEHDR* Header, win::UINT Size);
    // Every outstanding buffer comes back done, at once.
    void Reset() { FStream->Reset(); }
    bool HasOutstanding();
    void SetName(const char* Utf8Name) { FStream->SetName(Utf8Name); }

    void Played(void* Tag) override;

private:
    TPlaybackHandle(const TStreamFormat& Format, win::HWND Window, win::HWAVEOUT Handle)
        : FFormat(Format), FWindow(Window), FHandle(Handle) {}
    std::vector<std::int16_t> Decode(const win::WAVEHDR& Header);
    void Unqueue(win::WAVEHDR* Header);

    TStreamFormat FFormat;
    win::HWND FWindow;
    win::HWAVEOUT FHandle;
    std::mutex FWriteLock; // one write at a time: the decoder's state and the order of buffers
    std::unique_ptr<TGsmCodec> FCodec; // GSM only: one decoder state per handle
    // FLock: the flags of every header written here, and the count below.
    std::size_t FOutstanding = 0;
    std::unique_ptr<TPlaybackStream> FStream; // last: gone before what it reports to
};

} // namespace wave
