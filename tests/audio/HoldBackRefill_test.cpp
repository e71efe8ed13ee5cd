// THoldBackRefill against a modelled device and link: a sender sends a datagram of three GSM
// blocks every 120 ms, the link delays or loses them, the device holds back the first four as the
// component does and then plays what it is given back to back. What counts is the delay from
// sending to playing: loss must not take it down for good, jitter must not make the blocks wait
// again.
#include "audio/HoldBackRefill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = THoldBackRefill::TClock;
using ms = std::chrono::milliseconds;

constexpr ms Period{120};
constexpr ms GsmBlock{40};
constexpr std::int32_t Datagram = 195; // three GSM blocks
constexpr std::uint8_t NumBuffers = 4;

struct TLink {
    std::string Name;
    // Whether block N is lost, and how long it takes on the way, both as the link pleases.
    std::function<bool(int)> Lost;
    std::function<ms(int)> Delay;
    int Blocks;
    int FaultEnds; // the block from which the link is clean again
    bool Refills;  // whether the blocks must be held back again on the way
};

struct TResult {
    std::vector<std::pair<int, ms>> Delays; // block, from its sending to its playing
    std::uint32_t Refills = 0;
};

// Runs the link in steps of one millisecond.
TResult Simulate(const TLink& Link) {
    THoldBackRefill Refill(NumBuffers, 2s);
    const TClock::time_point Zero{};
    struct TArrival {
        ms At;
        int Block;
    };
    std::vector<TArrival> Arrivals;
    for (int N = 0; N < Link.Blocks; ++N)
        if (!Link.Lost(N))
            Arrivals.push_back({Period * N + Link.Delay(N), N});
    std::stable_sort(Arrivals.begin(), Arrivals.end(),
                     [](const TArrival& A, const TArrival& B) { return A.At < B.At; });

    TResult Result;
    // Given, not yet played: each datagram's block and its first GSM block's place in it, and
    // how many GSM blocks it still holds. The delay of what plays counts from when its first
    // GSM block was sent.
    struct TGiven {
        int Block;
        int First;
        int GsmBlocks;
    };
    std::deque<TGiven> Queue;
    int Given = 0;
    bool Started = false;
    ms PlayingUntil{0}; // the end of the datagram at the head of the queue, once started
    auto StartHead = [&](ms Now) {
        const TGiven& Head = Queue.front();
        Result.Delays.push_back({Head.Block, Now - Period * Head.Block - GsmBlock * Head.First});
        PlayingUntil = Now + GsmBlock * Head.GsmBlocks;
    };
    std::size_t Next = 0;
    const ms End = Period * (Link.Blocks + 20);
    for (ms Now{0}; Now < End; Now += 1ms) {
        if (Started && !Queue.empty() && Now >= PlayingUntil) {
            Queue.pop_front();
            Refill.Played(Zero + Now);
            if (!Queue.empty())
                StartHead(Now);
        }
        for (; Next < Arrivals.size() && Arrivals[Next].At <= Now; ++Next) {
            const int Block = Arrivals[Next].Block;
            // Each GSM block carries its datagram's number and its place in it.
            std::vector<unsigned char> Bytes(Datagram);
            for (int G = 0; G < 3; ++G) {
                Bytes[65 * G] = static_cast<unsigned char>(Block & 0xFF);
                Bytes[65 * G + 1] = static_cast<unsigned char>(Block >> 8);
                Bytes[65 * G + 2] = static_cast<unsigned char>(G);
            }
            Refill.Play(Bytes.data(), Datagram, Zero + Now,
                        [&](const void* Data, std::int32_t Size) {
                            ASSERT_TRUE(Size > 0 && Size <= Datagram && Size % 65 == 0) << Size;
                            const auto* Tag = static_cast<const unsigned char*>(Data);
                            const bool WasDry = Started && Queue.empty();
                            Queue.push_back({Tag[0] | Tag[1] << 8, Tag[2], Size / 65});
                            if (++Given == NumBuffers + 1 || WasDry) {
                                Started = true;
                                StartHead(Now);
                            }
                        });
        }
    }
    Result.Refills = Refill.Refills();
    return Result;
}

// A pseudo-random number from 0 to 99 for block N, the same on every run.
int Draw(int N, int Seed) {
    std::uint32_t X =
        static_cast<std::uint32_t>(N) * 2654435761u + static_cast<std::uint32_t>(Seed);
    X ^= X >> 15;
    X *= 2246822519u;
    X ^= X >> 13;
    return static_cast<int>(X % 100);
}

TEST(HoldBackRefill, AfterLossOrDelayTheDelayComesBackToTheHoldBacks) {
    const auto Never = [](int) { return false; };
    const auto Steady = [](int) { return ms(5); };
    const int Fault = 250; // 30 s of it, then 12 s clean
    const TLink Links[] = {
        {"clean", Never, Steady, 150, 0, false},
        {"5 % loss", [&](int N) { return N < Fault && Draw(N, 1) < 5; }, Steady, Fault + 100, Fault,
         true},
        {"one block in five lost for 4 s", [](int N) { return N >= 20 && N < 53 && N % 5 == 0; },
         Steady, 150, 53, true},
        {"100 ms ± 50 ms", Never, [&](int N) { return N < Fault ? ms(50 + Draw(N, 2)) : ms(5); },
         Fault + 100, Fault, false},
        // Released while the link was slow: once it is fast again, a block too many is dropped
        // and the rest made good.
        {"130 ms ± 130 ms, in any order", Never,
         [&](int N) { return N < Fault ? ms(Draw(N, 3) * 26 / 10) : ms(5); }, Fault + 100, Fault,
         true},
        // More than the hold-back takes: the device runs dry, the blocks are held back again, and
        // afterwards they come 500 ms earlier than they did.
        {"500 ms more for 10 s", Never, [](int N) { return N >= 20 && N < 103 ? ms(505) : ms(5); },
         200, 103, true},
        {"a stall of 400 ms, then the blocks at once", Never,
         [](int N) { return N >= 30 && N < 34 ? ms(5) + Period * (34 - N) : ms(5); }, 150, 34,
         false},
    };
    for (const TLink& Link : Links) {
        SCOPED_TRACE(Link.Name);
        const TResult R = Simulate(Link);
        ASSERT_FALSE(R.Delays.empty());
        const ms First = R.Delays.front().second;
        EXPECT_EQ(First, Link.Delay(NumBuffers) + Period * NumBuffers) << "released by the fifth";
        // The hold-back over the clean link.
        const ms Design = Steady(0) + Period * NumBuffers;
        // From 3 s after the fault, every block plays as late as the hold-back makes it over
        // the clean link: less than a GSM block later, and less than half a datagram earlier.
        for (const auto& [Block, Delay] : R.Delays) {
            if (Block < Link.FaultEnds + 25)
                continue;
            EXPECT_LT(Delay, Design + GsmBlock) << "block " << Block;
            EXPECT_GE(Delay, Design - Period / 2) << "block " << Block;
        }
        if (Link.Refills)
            EXPECT_GT(R.Refills, 0u);
        else
            EXPECT_EQ(R.Refills, 0u) << "held back again for a jitter that the hold-back takes";
    }
}

} // namespace
