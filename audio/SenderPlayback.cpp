#include "audio/SenderPlayback.h"

#include "audio/GsmBlockParameters.h"
#include "platform/timers/timers.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr win::UINT_PTR SilenceTimer = 1;

// Runs a call of a sender's component and lets its failure through unless one has been shown.
template <class F> void RaiseOnce(bool& Shown, F&& Call) {
    try {
        Call();
    } catch (const EACMOut&) {
        if (Shown)
            return;
        Shown = true;
        throw;
    }
}

std::string Dotted(std::uint32_t NetworkOrder) {
    const auto* B = reinterpret_cast<const unsigned char*>(&NetworkOrder);
    return std::to_string(B[0]) + '.' + std::to_string(B[1]) + '.' + std::to_string(B[2]) + '.' +
           std::to_string(B[3]);
}

} // namespace

TSenderPlayback::TSenderPlayback(win::TComponent* AOwner) : win::TComponent(AOwner) {
    FWindow = win::AllocateHWnd([this](win::TMessage& Message) { WndProc(Message); });
}

TSenderPlayback::~TSenderPlayback() {
    MarkDestroying();
    Close();
    // The window's timer ends with it.
    win::DeallocateHWnd(FWindow);
}

void TSenderPlayback::WndProc(win::TMessage& Message) {
    if (Message.Msg == win::WM_TIMER && Message.WParam == SilenceTimer)
        ForgetSilent();
    else
        Message.Result = win::DefWindowProc(FWindow, Message.Msg, Message.WParam, Message.LParam);
}

TSenderPlayback::TClock::time_point TSenderPlayback::Now() {
    return TClock::time_point(std::chrono::milliseconds(win::GetTickCount64()));
}

std::uint64_t TSenderPlayback::Key(const win::sockaddr_in& From) {
    return static_cast<std::uint64_t>(From.sin_addr.s_addr) << 16 | From.sin_port;
}

void TSenderPlayback::Open(TWaveFormatBlock Format) {
    if (FActive) {
        // A sender that kept talking while its playback failed is never silent long enough
        // to be tried again by itself.
        for (TSender& S : FSenders)
            S.Failed = false;
        FFailureShown = false;
        ArmTimer();
        return;
    }
    FFormat = Format;
    FActive = true;
}

void TSenderPlayback::Close() {
    if (!FActive)
        return;
    FActive = false;
    FFailureShown = false;
    win::KillTimer(FWindow, SilenceTimer);
    FTimerSet = false;
    // Each component closes its device as it goes, in the order they began.
    for (TSender* S : FPlaces)
        S->Place.reset();
    FPlaces.clear();
    FIndex.clear();
    FSenders.clear();
}

void TSenderPlayback::Play(const win::sockaddr_in& From, const void* Data, std::int32_t Size) {
    if (Size <= 0 || !FActive)
        return;
    const TClock::time_point Now = TSenderPlayback::Now();
    bool HeardBefore = false;
    TSender& Sender = Heard(From, Now, HeardBefore);
    const char* Bytes = static_cast<const char*>(Data);
    const voice::TSpeechGate::TVerdict Verdict = Sender.Gate.Judge(Data, Size);
    if (Verdict == voice::TSpeechGate::TVerdict::Garbled) {
        // Played as it is, such bytes can leave the decoder's state saturated for as long as
        // the sender's audio keeps feeding it back; silence in their place lets it settle.
        const auto& Quiet = voice::QuietGsmBlock();
        FQuiet.assign(static_cast<std::size_t>(Size), 0);
        for (std::size_t At = 0; At + Quiet.size() <= FQuiet.size(); At += Quiet.size())
            std::memcpy(FQuiet.data() + At, Quiet.data(), Quiet.size());
        Bytes = FQuiet.data();
    }
    const bool Speech = Verdict == voice::TSpeechGate::TVerdict::Speech;

    // The datagram joins the sender's last ones whatever happens to its playback.
    struct TRemember {
        TSenderPlayback& Playback;
        TSender& Sender;
        const char* Bytes;
        std::int32_t Size;
        ~TRemember() { Playback.Remember(Sender, Bytes, Size); }
    } Remembered{*this, Sender, Bytes, Size};

    if (Sender.Place != nullptr) {
        if (Speech)
            Sender.LastSpeech = Now;
        else if (Now - Sender.LastSpeech >= voice::HangOver) {
            Vacate(Sender);
            return;
        }
        PlayOn(Sender, Bytes, Size, Now);
        return;
    }
    if (!Speech || !HeardBefore || Sender.Failed)
        return;
    if (FPlaces.size() >= MaxSenders && !MakeRoom(Now)) {
        ++FTurnedAway;
        return;
    }
    StartTalking(Sender, Bytes, Size, Now);
}

TSenderPlayback::TSender& TSenderPlayback::Heard(const win::sockaddr_in& From,
                                                 TClock::time_point Now, bool& HeardBefore) {
    const std::uint64_t K = Key(From);
    if (auto It = FIndex.find(K); It != FIndex.end()) {
        TSender& S = *It->second;
        HeardBefore = Now - S.LastHeard < voice::DisplaceAfter;
        S.LastHeard = Now;
        FSenders.splice(FSenders.begin(), FSenders, It->second);
        return S;
    }
    if (FIndex.size() >= MaxKnownSenders)
        Forget(std::prev(FSenders.end()));
    FSenders.emplace_front();
    TSender& S = FSenders.front();
    S.From = From;
    S.LastHeard = Now;
    FIndex.emplace(K, FSenders.begin());
    if (!FTimerSet)
        ArmTimer();
    if (OnSenderHeard)
        OnSenderHeard(From);
    return S;
}

void TSenderPlayback::Remember(TSender& Sender, const char* Data, std::int32_t Size) {
    Sender.Recent[Sender.RecentNext].assign(Data, Data + Size);
    Sender.RecentNext = (Sender.RecentNext + 1) % Sender.Recent.size();
    Sender.RecentCount = std::min(Sender.RecentCount + 1, Sender.Recent.size());
}

void TSenderPlayback::StartTalking(TSender& Sender, const char* Data, std::int32_t Size,
                                   TClock::time_point Now) {
    auto Out = std::make_unique<TACMOut>(this);
    Out->SetNumBuffers(FNumBuffers);
    TACMOut& Component = *Out;
    TSender* Talker = &Sender;
    Component.OnBufferPlayed = [Talker](win::TObject*, win::PWaveHdr) {
        Talker->Place->Refill.Played(TSenderPlayback::Now());
    };
    Sender.Place.reset(new TPlace{std::move(Out), THoldBackRefill(FNumBuffers, FShortFor)});
    Sender.LastSpeech = Now;
    FPlaces.push_back(&Sender);
    try {
        RaiseOnce(FFailureShown, [&] { Component.Open(FFormat); });
    } catch (...) {
        Sender.Failed = true;
        Vacate(Sender);
        throw;
    }
    if (!Component.Active()) {
        Sender.Failed = true;
        Vacate(Sender);
        return;
    }
    FFailureShown = false; // the device works again
    Component.SetStreamName(StreamName(Sender));
    Sender.Place->Told = true;
    if (OnTalkStarted)
        OnTalkStarted(Sender.From);
    // What it sent before it spoke fills the hold-back, so that its first syllable plays at
    // once, with the delay of a call's start.
    const std::size_t Ring = Sender.Recent.size();
    const std::size_t Oldest = Sender.RecentCount < Ring ? 0 : Sender.RecentNext;
    for (std::size_t I = 0; I < Sender.RecentCount && Sender.Place != nullptr; ++I) {
        const std::vector<char>& Before = Sender.Recent[(Oldest + I) % Ring];
        PlayOn(Sender, Before.data(), static_cast<std::int32_t>(Before.size()), Now);
    }
    if (Sender.Place != nullptr)
        PlayOn(Sender, Data, Size, Now);
}

void TSenderPlayback::PlayOn(TSender& Sender, const void* Data, std::int32_t Size,
                             TClock::time_point Now) {
    TACMOut& Out = *Sender.Place->Out;
    if (!Out.Active())
        return;
    try {
        RaiseOnce(FFailureShown, [&] {
            Sender.Place->Refill.Play(Data, Size, Now,
                                      [&Out](const void* Block, std::int32_t Length) {
                                          if (Out.Active())
                                              Out.Play(Block, Length);
                                      });
        });
    } catch (...) {
        Sender.Failed = true;
        Vacate(Sender);
        throw;
    }
    if (!Out.Active()) {
        Sender.Failed = true;
        Vacate(Sender);
    }
}

bool TSenderPlayback::Talking(const TSender& Sender, TClock::time_point Now) const {
    return Now - Sender.LastSpeech < voice::HangOver &&
           Now - Sender.LastHeard < voice::DisplaceAfter;
}

bool TSenderPlayback::MakeRoom(TClock::time_point Now) {
    TSender* Quietest = nullptr;
    for (TSender* S : FPlaces)
        if (!Talking(*S, Now) && (Quietest == nullptr || S->LastSpeech < Quietest->LastSpeech))
            Quietest = S;
    if (Quietest == nullptr)
        return false;
    Vacate(*Quietest);
    ++FDisplaced;
    return true;
}

void TSenderPlayback::Vacate(TSender& Sender) {
    if (Sender.Place == nullptr)
        return;
    // Every start told is ended, also for a component that failed since.
    const bool Told = Sender.Place->Told;
    std::erase(FPlaces, &Sender);
    Sender.Place.reset();
    if (Told && OnTalkEnded)
        OnTalkEnded(Sender.From);
}

void TSenderPlayback::Forget(TSenders::iterator Sender) {
    Vacate(*Sender);
    const win::sockaddr_in From = Sender->From;
    FIndex.erase(Key(From));
    FSenders.erase(Sender);
    if (OnSenderForgotten)
        OnSenderForgotten(From);
}

void TSenderPlayback::ForgetSilent() {
    const TClock::time_point Now = TSenderPlayback::Now();
    while (!FSenders.empty() && Now - FSenders.back().LastHeard >= FSilence)
        Forget(std::prev(FSenders.end()));
    ArmTimer();
}

std::string TSenderPlayback::StreamName(const TSender& Sender) const {
    std::string Name = "Гомонец — " + Dotted(Sender.From.sin_addr.s_addr);
    if (Sender.From.sin_addr.s_addr == FOwnAddress)
        Name += " (свой голос)";
    return Name;
}

void TSenderPlayback::ArmTimer() {
    if (FSenders.empty()) {
        win::KillTimer(FWindow, SilenceTimer);
        FTimerSet = false;
        return;
    }
    // The one heard least recently is the first to fall silent.
    const auto Due =
        std::chrono::ceil<std::chrono::milliseconds>(FSenders.back().LastHeard + FSilence - Now());
    // A silence already past still waits the system's shortest period.
    const auto Elapse = std::clamp<std::chrono::milliseconds::rep>(Due.count(), 0, 0x7FFFFFFF);
    FTimerSet = win::SetTimer(FWindow, SilenceTimer, static_cast<win::UINT>(Elapse), nullptr) != 0;
}
