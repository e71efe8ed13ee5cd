// THoldBackRefill: holds a sender's blocks back again once its queue at the device has run short.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// A playback component holds back its first NumBuffers blocks, so that the device has that much
// sound in hand against late datagrams; afterwards it writes every block at once. A datagram
// that never comes takes its block's time out of that stock for good, and after a few such the
// queue is empty and every late datagram a gap. This watches how much sound the device has ahead
// of each arriving block (the blocks written and not yet played, less what the device has played
// of the first); once that has stayed half a block or more short of NumBuffers blocks for
// ShortFor, it holds the blocks back until the device has run dry and the oldest held block has
// waited as long as the first blocks of an open period do, then hands them all on. The other
// way round, a stock that has stayed a GSM block (40 ms) or more over NumBuffers blocks for
// ShortFor (a link that was slow for a while and is fast again) is brought down by dropping GSM
// blocks of arriving datagrams. A jitter that is made good by the next datagram never lasts
// that long.
class THoldBackRefill {
public:
    using TClock = std::chrono::steady_clock;
    using TGive = std::function<void(const void* Data, std::int32_t Size)>;

    THoldBackRefill(std::uint8_t NumBuffers, TClock::duration ShortFor);

    // The sender's next block, arrived at Now; Give hands it (and any held before it) to the
    // component, whose own hold-back takes the first NumBuffers.
    void Play(const void* Data, std::int32_t Size, TClock::time_point Now, const TGive& Give);
    // The component reported its oldest written block played.
    void Played(TClock::time_point Now);

    bool Holding() const { return FHolding; }
    // Times the blocks were held back again, and times blocks were dropped to bring the stock
    // down.
    std::uint32_t Refills() const { return FRefills; }
    std::uint32_t Trims() const { return FTrims; }

private:
    struct THeld {
        std::vector<char> Bytes;
        TClock::time_point Arrived;
    };

    void Hand(const void* Data, std::int32_t Size, TClock::time_point Now, const TGive& Give);
    TClock::duration Ahead(TClock::time_point Now) const;

    std::uint8_t FNumBuffers;
    TClock::duration FShortFor;
    std::uint32_t FGiven = 0;
    std::deque<TClock::duration> FQueue; // written and not yet played, oldest first
    TClock::duration FQueued{};
    TClock::time_point FPlayingSince{}; // when the device began the oldest of them
    TClock::time_point FFullAt{};       // when the stock was last whole
    TClock::time_point FOverAt{};       // when it was last no more than whole
    bool FTrimming = false;
    bool FHolding = false;
    std::vector<THeld> FHeld;
    std::uint32_t FRefills = 0;
    std::uint32_t FTrims = 0;
};
