// TOutputMixer: sums the queued audio of every playback stream into one output, with saturation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace wave {

// Not thread-safe: the output engine calls it under its own lock. Positions
// count output frames since the mixer was made; a buffer is played once the
// device's play position has passed the frame after its last sample.
class TOutputMixer {
public:
    using TTag = void*;
    using TStreamId = std::uint32_t;

    struct TDone {
        TStreamId Stream;
        TTag Tag;
    };

    TStreamId AddStream();
    // Drops the stream; its outstanding buffers in the order written.
    std::vector<TTag> RemoveStream(TStreamId Stream);
    // Every outstanding buffer of the stream in the order written; the stream stays.
    std::vector<TTag> Flush(TStreamId Stream);

    // Takes every buffer it is given (how much may wait is the playback component's rule);
    // false for an unknown stream, and nothing is kept then.
    bool Queue(TStreamId Stream, TTag Tag, std::vector<std::int16_t> Samples);

    // Fills Frames samples of Out and moves the mix position on.
    void Mix(std::int16_t* Out, std::size_t Frames);
    std::uint64_t Position() const { return FPosition; }

    // Appends to Done every buffer whose last sample is before Played.
    void Collect(std::uint64_t Played, std::vector<TDone>& Done);

    bool HasUnmixed() const;
    bool HasOutstanding() const;
    std::size_t Outstanding(TStreamId Stream) const; // samples
    std::size_t Buffers(TStreamId Stream) const;     // queued or not yet played

private:
    struct TChunk {
        TTag Tag;
        std::vector<std::int16_t> Samples;
        std::size_t Offset = 0;
    };
    struct TMixed {
        TTag Tag;
        std::uint64_t End;
        std::size_t Samples;
    };
    struct TStream {
        TStreamId Id;
        std::deque<TChunk> Queued;
        std::deque<TMixed> Mixed;
        std::size_t Outstanding = 0;
    };

    TStream* Find(TStreamId Stream);
    const TStream* Find(TStreamId Stream) const;
    static std::vector<TTag> TakeAll(TStream& S);

    std::vector<TStream> FStreams;
    TStreamId FNextId = 1;
    std::uint64_t FPosition = 0;
    std::vector<std::int32_t> FSum;
};

} // namespace wave
