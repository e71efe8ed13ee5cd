#include "audio/HoldBackRefill.h"

#include <algorithm>

namespace {

// GSM 06.10 in the voice format: 65-byte blocks of 320 samples at 8000 Hz. Bytes past the last
// whole block play nothing.
constexpr std::int32_t GsmBytes = 65;
constexpr std::chrono::milliseconds GsmBlock(40);

std::chrono::milliseconds Duration(std::int32_t Size) {
    return Size / GsmBytes * GsmBlock;
}

} // namespace

THoldBackRefill::THoldBackRefill(std::uint8_t NumBuffers, TClock::duration ShortFor)
    : FNumBuffers(NumBuffers), FShortFor(ShortFor) {}

void THoldBackRefill::Play(const void* Data, std::int32_t Size, TClock::time_point Now,
                           const TGive& Give) {
    const TClock::duration Block = Duration(Size);
    const TClock::duration Stock = Block * FNumBuffers;
    if (FGiven < FNumBuffers) {
        Hand(Data, Size, Now, Give);
        return;
    }
    if (FGiven == FNumBuffers) {
        // The component writes its held blocks with this one: the device starts now.
        FPlayingSince = FFullAt = FOverAt = Now;
        Hand(Data, Size, Now, Give);
        return;
    }
    if (!FHolding) {
        const TClock::duration Have = Ahead(Now);
        // A link that was slow for a while and is fast again leaves more in hand than the
        // hold-back, and the delay would stay raised: the GSM blocks that the excess covers are
        // dropped from arriving datagrams until less than one block is over, so that the delay
        // comes back to the hold-back's within a block. Should a drop take it below the
        // hold-back after all, that is made good at once.
        if (Have >= Stock + GsmBlock) {
            if (FTrimming || Now - FOverAt >= FShortFor) {
                if (!FTrimming)
                    ++FTrims;
                FTrimming = true;
                const auto Drop =
                    std::min<std::int64_t>((Have - Stock) / GsmBlock, Size / GsmBytes);
                const std::int32_t Dropped = static_cast<std::int32_t>(Drop) * GsmBytes;
                if (Duration(Size - Dropped) > TClock::duration::zero())
                    Hand(static_cast<const char*>(Data) + Dropped, Size - Dropped, Now, Give);
                return;
            }
        } else {
            FOverAt = Now;
            if (FTrimming && Have + Block / 8 < Stock) {
                FHolding = true;
                ++FRefills;
            }
            FTrimming = false;
        }
        if (!FHolding) {
            if (Have + Block / 2 >= Stock)
                FFullAt = Now;
            else if (Now - FFullAt >= FShortFor) {
                FHolding = true;
                ++FRefills;
            }
        }
        if (!FHolding) {
            Hand(Data, Size, Now, Give);
            return;
        }
    }
    const char* Bytes = static_cast<const char*>(Data);
    FHeld.push_back({std::vector<char>(Bytes, Bytes + Size), Now});
    // Bounded, should the device never report its blocks played.
    const bool Waited = FQueue.empty() && Now - FHeld.front().Arrived + Block / 2 >= Stock;
    if (!Waited && FHeld.size() <= 2u * FNumBuffers + 2u)
        return;
    FHolding = false;
    FFullAt = FOverAt = Now;
    std::vector<THeld> Release;
    Release.swap(FHeld);
    for (const THeld& H : Release)
        Hand(H.Bytes.data(), static_cast<std::int32_t>(H.Bytes.size()), Now, Give);
}

void THoldBackRefill::Played(TClock::time_point Now) {
    if (FQueue.empty())
        return;
    FQueued -= FQueue.front();
    FQueue.pop_front();
    FPlayingSince = Now;
}

void THoldBackRefill::Hand(const void* Data, std::int32_t Size, TClock::time_point Now,
                           const TGive& Give) {
    if (FQueue.empty() && FGiven > FNumBuffers)
        FPlayingSince = Now; // onto a device that had run dry
    const TClock::duration Block = Duration(Size);
    FQueue.push_back(Block);
    FQueued += Block;
    ++FGiven;
    Give(Data, Size);
}

THoldBackRefill::TClock::duration THoldBackRefill::Ahead(TClock::time_point Now) const {
    if (FQueue.empty())
        return {};
    return std::max(FQueued - (Now - FPlayingSince), TClock::duration::zero());
}
