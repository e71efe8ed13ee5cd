// What a sound backend gives the wave services: PCM streams to open, write, start, reset and
// close. Handles, header checks, the block split and the GSM coding stay in the front above it.
#pragma once

#include "platform/wave/front/WaveFormat.h"
#include "platform/wave/mmsystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace wave {

// Where a playback stream says that a buffer it took has been heard, or has come back unheard
// (a reset, a lost device); each buffer exactly once. Called on whatever thread the backend runs
// its device on, with the backend's own locks held: it never calls the backend back.
class TPlaybackSink {
public:
    virtual void Played(void* Tag) = 0;

protected:
    ~TPlaybackSink() = default;
};

// A playback stream of 8000 Hz mono 16-bit. Destroyed with no buffer outstanding.
class TPlaybackStream {
public:
    virtual ~TPlaybackStream() = default;
    // Once the device is gone the stream takes nothing more; the handle is closed and opened anew.
    virtual bool Failed() = 0;
    // Queues Pcm (possibly empty) to follow what was written before; MMSYSERR_NODRIVER when the
    // device has gone since Failed() was asked. How much may wait is the caller's rule.
    virtual win::MMRESULT Write(void* Tag, std::vector<std::int16_t> Pcm) = 0;
    // Every buffer still outstanding comes back at once.
    virtual void Reset() = 0;
    // What the desktop's sound settings call this stream's sound; Utf8Name is not null.
    virtual void SetName(const char* Utf8Name) = 0;
};

// Where a capture stream hands on what it recorded; called like TPlaybackSink.
class TCaptureSink {
public:
    // Whole frames of the stream's format; answers how many of the handle's buffers they
    // completed.
    virtual std::size_t Captured(const void* Data, std::size_t Frames) = 0;
    // Audio was lost (an overrun, a hole, a new stream): what waits for a whole block goes, since
    // that block would splice two moments together.
    virtual void Lost() = 0;
    // Frames still to come before the oldest queued buffer is done; 0 with none queued.
    virtual std::size_t FramesToGo() = 0;
    // The device is gone: every buffer comes back with what it holds, and the handle refuses
    // further buffers and starts until it is closed.
    virtual void Failed() = 0;

protected:
    ~TCaptureSink() = default;
};

// A capture stream, stopped until Start.
class TCaptureStream {
public:
    virtual ~TCaptureStream() = default;
    virtual win::MMRESULT Start() = 0;
    // Stops at once: nothing more reaches the sink until the next Start.
    virtual void Reset() = 0;
};

// One backend: a table of its two opens, each answering null with the result code when the
// device cannot be opened. The sink outlives the stream. A capture stream records the PCM that
// Format's channels, rate and bits say (a GSM handle's: 8000 Hz mono 16-bit); the rest of Format
// is the front's.
struct TWaveBackend {
    const char* Name;
    std::unique_ptr<TPlaybackStream> (*OpenPlayback)(TPlaybackSink& Sink, win::MMRESULT& Result);
    std::unique_ptr<TCaptureStream> (*OpenCapture)(const TStreamFormat& Format, TCaptureSink& Sink,
                                                   win::MMRESULT& Result);
};

// ALSA's default device, with a thread per device (platform/wave/alsa).
const TWaveBackend& AlsaBackend();
// A sound server's own streams on the main thread's loop (platform/wave/pulse).
const TWaveBackend& PulseBackend();

// The backend that this program uses; each bundle links one definition.
const TWaveBackend& ChosenWaveBackend();

} // namespace wave
