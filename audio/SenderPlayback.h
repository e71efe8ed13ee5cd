// TSenderPlayback: the call's senders, and a playback component for each one that talks, with
// its own hold-back and decoder state.
#pragma once

#include "audio/HoldBackRefill.h"
#include "audio/SpeechGate.h"
#include "audio/VoicePath.h"
#include "audio/WaveFormatBlock.h"
#include "audio/soundout.h"
#include "platform/classes.h"
#include "platform/messages/messages.h"
#include "platform/sockets/winsock.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Datagrams carry no sender identity, so their source address and port tell the senders apart;
// the station's own stream is one of them. Every station sends all the time, silence included,
// so a channel of a whole office brings every station a stream from each: a sender costs a
// decoder, a stream of the mix and its share of the hiss only while it talks. Each known sender
// keeps its last datagrams, so that one that starts to talk plays from them at once, with its
// first syllable and the delay of a call's start.
class TSenderPlayback : public win::TComponent {
public:
    // Talkers played at once; a further talker waits for the place of one that has fallen quiet.
    static constexpr std::size_t MaxSenders = voice::MaxSenders;
    // Senders known at once; past it the one heard least recently is forgotten.
    static constexpr std::size_t MaxKnownSenders = voice::MaxKnownSenders;

    explicit TSenderPlayback(win::TComponent* AOwner);
    ~TSenderPlayback() override;

    // Takes the format of the components to come. While open, it forgets the failures of
    // senders' components, so that their next speech opens a fresh one; the others play on.
    void Open(TWaveFormatBlock Format);
    // Closes and frees every sender's component and forgets every sender.
    void Close();
    bool Active() const { return FActive; }

    // Takes the sender's datagram. Does nothing for Size 0 or less, or while closed. A datagram
    // that holds speech, from a sender heard within DisplaceAfter before, gives the sender a
    // place: a component that plays the sender's last HoldBackBlocks datagrams and this one, and
    // every datagram after it until the sender has said nothing for HangOver. With MaxSenders
    // talking, a new talker takes the place of the one whose speech is oldest among those no
    // longer talking, and waits when every one talks. A datagram that no encoder makes of a
    // microphone is played as silence, so that it cannot leave the decoder broken. A component
    // that cannot open, or fails later, raises its EACMOut once: its sender then gets no place
    // until it has been forgotten or the next Open. A sender whose queue at the device has run
    // short is held back again (THoldBackRefill). A lost device fails every sender's component
    // in turn, so once a failure has been raised the others pass silently until a component
    // opens again or the call is closed.
    void Play(const win::sockaddr_in& From, const void* Data, std::int32_t Size);

    // The station's own address ("Ваш IP", network byte order): what comes from there is the
    // station's own voice, back through multicast loopback, and its component is named so in the
    // desktop's mixer, where a user may turn it down.
    void SetOwnAddress(std::uint32_t Address) { FOwnAddress = Address; }

    // Settings of the components made from now on.
    std::uint8_t NumBuffers() const { return FNumBuffers; }
    void SetNumBuffers(std::uint8_t Value) { FNumBuffers = Value; }
    // How long a sender may go unheard before it is forgotten, with its component.
    std::chrono::milliseconds Silence() const { return FSilence; }
    void SetSilence(std::chrono::milliseconds Value) { FSilence = Value; }
    // How long a sender's queue may stay short before its blocks are held back again.
    std::chrono::milliseconds ShortFor() const { return FShortFor; }
    void SetShortFor(std::chrono::milliseconds Value) { FShortFor = Value; }

    // Senders known, and those among them that have a place.
    std::size_t SenderCount() const { return FIndex.size(); }
    std::size_t PlaceCount() const { return FPlaces.size(); }
    // Talkers put out of their place for a new one, and datagrams of speech of new talkers
    // turned away for want of a place.
    std::uint32_t Displaced() const { return FDisplaced; }
    std::uint32_t TurnedAway() const { return FTurnedAway; }
    // Whether a wake-up is due: only while there are senders.
    bool Waiting() const { return FTimerSet; }

    // A sender first heard and forgotten, and given a place or giving it up; none at Close.
    using TSenderEvent = std::function<void(const win::sockaddr_in& From)>;
    TSenderEvent OnSenderHeard;
    TSenderEvent OnSenderForgotten;
    TSenderEvent OnTalkStarted;
    TSenderEvent OnTalkEnded;

private:
    using TClock = std::chrono::steady_clock;
    struct TPlace {
        std::unique_ptr<TACMOut> Out; // closed once it failed
        THoldBackRefill Refill;
        bool Told = false; // OnTalkStarted has been called for it
    };
    struct TSender {
        win::sockaddr_in From{};
        TClock::time_point LastHeard{};
        TClock::time_point LastSpeech{}; // of its current place
        bool Failed = false;             // its component failed: no place until forgotten
        voice::TSpeechGate Gate;
        // Its last datagrams, oldest at Next once the ring is full.
        std::array<std::vector<char>, voice::HoldBackBlocks> Recent;
        std::size_t RecentCount = 0;
        std::size_t RecentNext = 0;
        std::unique_ptr<TPlace> Place;
    };
    using TSenders = std::list<TSender>; // the one heard most recently first

    TSender& Heard(const win::sockaddr_in& From, TClock::time_point Now, bool& Known);
    void Remember(TSender& Sender, const char* Data, std::int32_t Size);
    // Gives the sender a place and plays its last datagrams and this one there.
    void StartTalking(TSender& Sender, const char* Data, std::int32_t Size, TClock::time_point Now);
    void PlayOn(TSender& Sender, const void* Data, std::int32_t Size, TClock::time_point Now);
    // Frees a place for a new talker; false when every one talks.
    bool MakeRoom(TClock::time_point Now);
    bool Talking(const TSender& Sender, TClock::time_point Now) const;
    void Vacate(TSender& Sender);
    void Forget(TSenders::iterator Sender);
    void ForgetSilent();
    std::string StreamName(const TSender& Sender) const;
    // For the earliest silence to come, or stopped when there are no senders.
    void ArmTimer();
    void WndProc(win::TMessage& Message);
    // The clock of the timers, so that silences are measured as the timer counts them.
    static TClock::time_point Now();
    static std::uint64_t Key(const win::sockaddr_in& From);

    bool FActive = false;
    TWaveFormatBlock FFormat{};
    std::uint8_t FNumBuffers = voice::HoldBackBlocks;
    std::chrono::milliseconds FSilence{voice::SenderSilence};
    std::chrono::milliseconds FShortFor{voice::ShortStockFor};
    TSenders FSenders;
    std::unordered_map<std::uint64_t, TSenders::iterator> FIndex;
    std::vector<TSender*> FPlaces;
    std::uint32_t FOwnAddress = 0;
    std::vector<char> FQuiet; // a garbled datagram's replacement
    std::uint32_t FDisplaced = 0;
    std::uint32_t FTurnedAway = 0;
    bool FFailureShown = false;
    win::HWND FWindow = nullptr; // gets the timer's messages
    bool FTimerSet = false;
};
