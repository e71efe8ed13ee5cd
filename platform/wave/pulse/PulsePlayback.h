// TPulsePlayback: one open playback handle as a stream of its own at the sound server, which mixes
// the streams, made at the handle's first write; every buffer is reported played once the server
// has played it.
#pragma once

#include "platform/wave/front/WaveBackend.h"
#include "platform/wave/mmsystem.h"
#include "platform/wave/pulse/PulseConnection.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct pa_stream;
struct pa_time_event;

namespace wave::pulse {

class TPulsePlayback final : public TConnectionClient {
public:
    // 8000 Hz mono 16-bit, the only format the handles play.
    TPulsePlayback(std::shared_ptr<TPulseConnection> Connection, TPlaybackSink& Sink);
    ~TPulsePlayback();
    TPulsePlayback(const TPulsePlayback&) = delete;
    TPulsePlayback& operator=(const TPulsePlayback&) = delete;

    // Queues Pcm as the buffer Tag; after a lost server nothing is taken (MMSYSERR_NODRIVER).
    // How much may wait is the playback component's rule.
    win::MMRESULT Write(void* Tag, std::vector<std::int16_t> Pcm);
    bool Failed() const { return FFailed; }
    // Every outstanding buffer comes back at once, and the stream goes; the next write makes a
    // new one.
    void Reset();
    bool HasOutstanding() const { return !FQueue.empty(); }
    // The stream's media.name, now or when it is made.
    void SetName(std::string Utf8Name);

    // Underflows of every playback stream of this process, ever: each is a late buffer.
    static std::uint64_t Underflows();

    void ConnectionReady() override;
    void ConnectionLost() override;

private:
    struct TQueued {
        void* Tag;
        std::vector<std::int16_t> Pcm; // emptied once written
        std::uint64_t End = 0;         // where it ends in the stream, once written
        bool Written = false;
    };
    void Open();
    void SendName();
    void Close();
    void Answered();
    void WritePending();
    void Fail();
    void Done(void* Tag);
    void ReturnPlayed(std::uint64_t Played);
    void Watch();
    void AskTiming();

    std::shared_ptr<TPulseConnection> FConnection;
    TPlaybackSink& FSink;
    std::string FName;
    std::string FSentName; // the current stream's
    pa_stream* FStream = nullptr;
    bool FStreamReady = false;
    bool FAwaitingReady = false; // the new stream's readiness
    bool FFailed = false;
    std::deque<TQueued> FQueue;
    std::uint64_t FWritten = 0; // bytes given to the current stream
    pa_time_event* FTimer = nullptr;
    pa_operation* FTiming = nullptr;
};

} // namespace wave::pulse
