// TMixedPlayback: the playback handles beyond this process's own streams at the sound server,
// summed here into one further stream; each handle's buffers are still reported played, in order,
// once the server has played them.
#pragma once

#include "platform/wave/front/MixTimeline.h"
#include "platform/wave/front/WaveBackend.h"
#include "platform/wave/mmsystem.h"
#include "platform/wave/pulse/PulseConnection.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct pa_stream;
struct pa_time_event;

namespace wave::pulse {

// The most playback streams of our own at the server. Its sink mixes at most 32 inputs of every
// application together, silent ones too, and drops the rest unheard: 8 talkers at once is more
// than a call usually has, and leaves the desktop's other programs (a browser's tabs, a player,
// notifications) most of the places; the handles beyond share one more stream.
inline constexpr int MaxServerStreams = 8;

class TMixedPlayback final : public TConnectionClient {
public:
    using TMemberId = std::uint32_t;

    // The one mixed stream of this connection, made when there is none or the last one failed.
    static std::shared_ptr<TMixedPlayback> Acquire(std::shared_ptr<TPulseConnection> Connection);
    ~TMixedPlayback();
    TMixedPlayback(const TMixedPlayback&) = delete;
    TMixedPlayback& operator=(const TMixedPlayback&) = delete;

    // A handle that plays through this stream; it leaves with no buffer outstanding.
    TMemberId Join(TPlaybackSink& Sink);
    void Leave(TMemberId Member);

    // As TPulsePlayback::Write: a handle's audio follows on from its last buffer, or starts as
    // soon as the server can play it when the handle has run dry.
    win::MMRESULT Write(TMemberId Member, void* Tag, std::vector<std::int16_t> Samples);
    bool Failed() const { return FFailed; }
    // Every outstanding buffer of Member comes back at once, and its audio leaves the mix.
    void Reset(TMemberId Member);
    bool HasOutstanding(TMemberId Member) const;

    void ConnectionReady() override;
    void ConnectionLost() override;

private:
    struct TBuffer {
        void* Tag;
        std::vector<std::int16_t> Samples; // kept until played, to take out again on a reset
        std::uint64_t Start = 0;           // its first frame in the stream, once placed
        bool Placed = false;
        std::uint64_t End() const { return Start + Samples.size(); }
    };
    struct TMember {
        TMemberId Id;
        TPlaybackSink* Sink;
        std::deque<TBuffer> Queue;
        std::uint64_t Next = 0; // the frame after its last placed buffer
    };

    explicit TMixedPlayback(std::shared_ptr<TPulseConnection> Connection);
    TMember* Find(TMemberId Member);
    const TMember* Find(TMemberId Member) const;
    void Open();
    void Close();
    void Answered();
    void Place(TMember& M);
    void Send(std::uint64_t From, std::uint64_t To);
    bool Heard(std::uint64_t& Frame) const;
    void Watch();
    void AskTiming();
    void ReturnPlayed(std::uint64_t Played);
    void Fail();
    static void Done(const TMember& M, void* Tag);

    std::shared_ptr<TPulseConnection> FConnection;
    std::vector<TMember> FMembers;
    TMemberId FNextId = 1;
    TMixTimeline FMix;
    pa_stream* FStream = nullptr;
    bool FStreamReady = false;
    bool FAwaitingReady = false;
    bool FFailed = false;
    std::uint64_t FEnd = 0; // frames written to the stream, the furthest
    pa_time_event* FTimer = nullptr;
    pa_operation* FTiming = nullptr;
};

} // namespace wave::pulse
