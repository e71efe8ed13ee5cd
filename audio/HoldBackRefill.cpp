#include "audio/HoldBackRefill.h"

#include <algorithm>

namespace {

// GSM 06.10 in the voice format: 65-byte blocks of 320 samples at 8000 Hz. Bytes past the last
// whole block play nothing.
std::chrono::milliseconds Duration(std::int32_t Size) {
    return std::chrono::milliseconds(Size / 65 * 40);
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
        // hold-back, and the delay would stay raised: arriving blocks are dropped until it is
        // down again, and what the last drop took below the hold-back is made good at once.
        if (Have > Stock + Block / 2) {
            if (FTrimming || Now - FOverAt >= FShortFor) {
                if (!FTrimming)
                    ++FTrims;
                FTrimming = true;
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
