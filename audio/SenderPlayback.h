// TSenderPlayback: one playback component per sender of a call, each with its own hold-back and
// decoder state.
#pragma once

#include "audio/HoldBackRefill.h"
#include "audio/VoicePath.h"
#include "audio/WaveFormatBlock.h"
#include "audio/soundout.h"
#include "platform/classes.h"
#include "platform/messages/messages.h"
#include "platform/sockets/winsock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Datagrams carry no sender identity, so their source address and port tell the senders apart;
// the station's own stream is one of them. Played through one component, two continuous streams
// would queue one after the other and their blocks would run through one decoder. The wave-out
// layer mixes the components' handles into one output.
class TSenderPlayback : public win::TComponent {
public:
    // Senders played at once; a further sender waits for the place of one gone unheard.
    static constexpr std::size_t MaxSenders = voice::MaxSenders;
    // How long a sender must have gone unheard before a new one may take its place.
    static constexpr std::chrono::milliseconds DisplaceAfter = voice::DisplaceAfter;

    explicit TSenderPlayback(win::TComponent* AOwner);
    ~TSenderPlayback() override;

    // Takes the format of the components to come. While open, it forgets the senders whose
    // component failed, so that their next blocks open a fresh one; the others play on.
    void Open(TWaveFormatBlock Format);
    // Closes and frees every sender's component.
    void Close();
    bool Active() const { return FActive; }

    // Plays the block on its sender's component, which the sender's first block makes and opens.
    // Does nothing for Size 0 or less, or while closed. A component that cannot open, or fails
    // later, raises its EACMOut once: its sender is then ignored until it has been silent for
    // Silence or the next Open, after which it starts afresh like a new sender. With MaxSenders
    // being played, a new sender takes the place of one not heard for DisplaceAfter (of one heard
    // only once so far first, else of the one heard least recently), and is turned away when
    // there is none: a talker sends every capture buffer and keeps its place, a squatter on the
    // port soon loses it, and one talker past the cap waits rather than take turns with another.
    // A sender whose queue at the device has run short is held back again (THoldBackRefill). A
    // lost device fails every sender's component in turn, so once a failure has been raised the
    // others pass silently until a component opens again or the call is closed.
    void Play(const win::sockaddr_in& From, const void* Data, std::int32_t Size);

    // Settings of the components made from now on.
    std::uint8_t NumBuffers() const { return FNumBuffers; }
    void SetNumBuffers(std::uint8_t Value) { FNumBuffers = Value; }
    // How long a sender may be silent before its component is closed and freed.
    std::chrono::milliseconds Silence() const { return FSilence; }
    void SetSilence(std::chrono::milliseconds Value) { FSilence = Value; }
    // How long a sender's queue may stay short before its blocks are held back again.
    std::chrono::milliseconds ShortFor() const { return FShortFor; }
    void SetShortFor(std::chrono::milliseconds Value) { FShortFor = Value; }

    std::size_t SenderCount() const { return FSenders.size(); }
    // Senders put out to make room for a new one, and blocks of new senders turned away for want
    // of room.
    std::uint32_t Displaced() const { return FDisplaced; }
    std::uint32_t TurnedAway() const { return FTurnedAway; }
    // Whether a wake-up is due: only while there are senders.
    bool Waiting() const { return FTimerSet; }

private:
    using TClock = std::chrono::steady_clock;
    struct TSender {
        std::uint32_t Address; // as received, network byte order
        std::uint16_t Port;
        TClock::time_point LastHeard;
        bool HeardAgain;              // more than its first block
        std::unique_ptr<TACMOut> Out; // closed once it failed
        THoldBackRefill Refill;
    };

    TSender* Find(const win::sockaddr_in& From);
    void PlayOn(TSender& Sender, const void* Data, std::int32_t Size, TClock::time_point Now);
    // Frees a place for a new sender; false when every sender has been heard too recently.
    bool MakeRoom(TClock::time_point Now);
    void CloseSilent();
    // For the earliest silence to come, or stopped when there are no senders.
    void ArmTimer();
    void WndProc(win::TMessage& Message);
    // The clock of the timers, so that silences are measured as the timer counts them.
    static TClock::time_point Now();

    bool FActive = false;
    TWaveFormatBlock FFormat{};
    std::uint8_t FNumBuffers = voice::HoldBackBlocks;
    std::chrono::milliseconds FSilence{voice::SenderSilence};
    std::chrono::milliseconds FShortFor{voice::ShortStockFor};
    std::vector<TSender> FSenders;
    std::uint32_t FDisplaced = 0;
    std::uint32_t FTurnedAway = 0;
    bool FFailureShown = false;
    win::HWND FWindow = nullptr; // gets the timer's messages
    bool FTimerSet = false;
};
