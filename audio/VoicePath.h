// The numbers that shape what a listener hears, in one place. The playback components carry them
// out; the platform only plays what it is given.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace voice {

// A capture buffer, sent whole as one datagram: 225 bytes hold three 65-byte GSM blocks whole,
// 195 bytes or 120 ms of speech.
constexpr std::uint32_t CaptureBufferSize = 225;

// Capture buffers queued at the device: while the window's loop hands a filled one on, the device
// records into the next, and a busy moment of the loop loses no speech.
constexpr std::uint8_t CaptureBuffers = 4;

// A datagram is read into this many bytes; a longer one is a failed read, neither played nor
// counted.
constexpr std::size_t DatagramBufferSize = 2048;

// Datagrams of a sender held back before its first is played: 480 ms ride out a LAN's jitter, and
// the release of five at once (600 ms) is the delay of the design.
constexpr std::uint8_t HoldBackBlocks = 4;

// Talkers played at once: each costs a decoder and a stream of the mix, and more voices than this
// are no longer told apart.
constexpr std::size_t MaxSenders = 32;

// Senders known at once, talking or not: every station of a 250-station office, with room for
// the new source ports of restarted stations and of a peer that changes its port at every
// datagram (100 a second for the SenderSilence that it takes to forget one). Each keeps its last
// HoldBackBlocks datagrams, so this bounds the memory of a crowded channel to about a megabyte.
constexpr std::size_t MaxKnownSenders = 1024;

// A talker keeps its place this long after its last datagram of speech: soft syllables and the
// pauses between words and sentences are heard, and the hold-back's audio still queued at the
// device (600 ms) has played out before the place is given up.
constexpr std::chrono::milliseconds HangOver{1200};

// A talker not heard this long no longer counts as talking: four of a station's 120 ms periods,
// so that one whose three datagrams in a row were lost or late keeps its place, while one that
// has gone gives it up to a newcomer long before it is forgotten. A sender starts to talk only
// when it was heard this recently before, so that a peer sending once from each of many ports
// never takes a place.
constexpr std::chrono::milliseconds DisplaceAfter{480};

// A sender not heard this long is forgotten, with its place; a station sends every 120 ms,
// silence included, so this is far past any pause of a talker's network.
constexpr std::chrono::milliseconds SenderSilence{2000};

// Written but unplayed audio per sender, at most: the 600 ms that the hold-back releases fit, and
// a sender whose clock runs fast cannot grow the queue, and the delay, without end.
constexpr std::chrono::milliseconds UnplayedBound{1000};

// A sender's sound in hand that stays half a block short of the hold-back (a datagram lost) or
// over it (a slow link fast again) this long is set right; a late datagram is made good by the
// next one long before.
constexpr std::chrono::milliseconds ShortStockFor{2000};

} // namespace voice
