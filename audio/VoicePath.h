// The numbers that shape what a listener hears, in one place. The playback components carry them
// out; the platform only plays what it is given.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace voice {

// Datagrams of a sender held back before its first is played: 480 ms ride out a LAN's jitter, and
// the release of five at once (600 ms) is the delay of the design.
constexpr std::uint8_t HoldBackBlocks = 4;

// Senders played at once: each costs a decoder and a stream of the mix, and more voices than this
// are no longer told apart.
constexpr std::size_t MaxSenders = 32;

// With MaxSenders being played, a new sender takes only the place of one not heard this long: four
// of a station's 120 ms periods, so that a talker whose three datagrams in a row were lost or late
// keeps its place, while a sender heard once is soon put out for a newcomer.
constexpr std::chrono::milliseconds DisplaceAfter{480};

// A sender silent this long has its playback closed and its place freed; a station sends every
// 120 ms, silence included, so this is far past any pause of a talker's network.
constexpr std::chrono::milliseconds SenderSilence{2000};

// Written but unplayed audio per sender, at most: the 600 ms that the hold-back releases fit, and
// a sender whose clock runs fast cannot grow the queue, and the delay, without end.
constexpr std::chrono::milliseconds UnplayedBound{1000};

// A sender's sound in hand that stays half a block short of the hold-back (a datagram lost) or
// over it (a slow link fast again) this long is set right; a late datagram is made good by the
// next one long before.
constexpr std::chrono::milliseconds ShortStockFor{2000};

} // namespace voice
