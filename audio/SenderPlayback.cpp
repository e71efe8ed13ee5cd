#include "audio/SenderPlayback.h"

#include "platform/timers/timers.h"

#include <algorithm>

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
        CloseSilent();
    else
        Message.Result = win::DefWindowProc(FWindow, Message.Msg, Message.WParam, Message.LParam);
}

TSenderPlayback::TClock::time_point TSenderPlayback::Now() {
    return TClock::time_point(std::chrono::milliseconds(win::GetTickCount64()));
}

void TSenderPlayback::Open(TWaveFormatBlock Format) {
    if (FActive) {
        // A sender that kept talking while its playback failed is never silent long enough
        // to be tried again by itself.
        std::erase_if(FSenders, [](const TSender& S) { return !S.Out->Active(); });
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
    // Each component closes its device as it goes.
    FSenders.clear();
}

TSenderPlayback::TSender* TSenderPlayback::Find(const win::sockaddr_in& From) {
    for (TSender& S : FSenders)
        if (S.Address == From.sin_addr.s_addr && S.Port == From.sin_port)
            return &S;
    return nullptr;
}

void TSenderPlayback::Play(const win::sockaddr_in& From, const void* Data, std::int32_t Size) {
    if (Size <= 0 || !FActive)
        return;
    const TClock::time_point Now = TSenderPlayback::Now();
    TSender* Sender = Find(From);
    if (Sender != nullptr) {
        Sender->LastHeard = Now;
        Sender->HeardAgain = true;
        if (Sender->Out->Active())
            RaiseOnce(FFailureShown, [&] { PlayOn(*Sender, Data, Size, Now); });
        return;
    }
    if (FSenders.size() >= MaxSenders && !MakeRoom(Now))
        return;
    auto Out = std::make_unique<TACMOut>(this);
    Out->SetNumBuffers(FNumBuffers);
    TACMOut& Component = *Out;
    Component.OnBufferPlayed = [this, &Component](win::TObject*, win::PWaveHdr) {
        for (TSender& S : FSenders)
            if (S.Out.get() == &Component)
                S.Refill.Played(TSenderPlayback::Now());
    };
    // In the table before it opens: if the open raises, the sender's further blocks find it
    // closed and are ignored, so that its error is shown once.
    FSenders.push_back({From.sin_addr.s_addr, From.sin_port, Now, false, std::move(Out),
                        THoldBackRefill(FNumBuffers, FShortFor)});
    TSender& Added = FSenders.back();
    if (!FTimerSet)
        ArmTimer();
    RaiseOnce(FFailureShown, [&] { Component.Open(FFormat); });
    if (!Component.Active())
        return;
    FFailureShown = false; // the device works again
    RaiseOnce(FFailureShown, [&] { PlayOn(Added, Data, Size, Now); });
}

void TSenderPlayback::PlayOn(TSender& Sender, const void* Data, std::int32_t Size,
                             TClock::time_point Now) {
    TACMOut& Out = *Sender.Out;
    Sender.Refill.Play(Data, Size, Now, [&Out](const void* Block, std::int32_t Length) {
        if (Out.Active())
            Out.Play(Block, Length);
    });
}

bool TSenderPlayback::MakeRoom(TClock::time_point Now) {
    // Senders heard once come first: a talker that has lost a few datagrams is more likely to be
    // back than a squatter.
    auto Before = [](const TSender& A, const TSender& B) {
        if (A.HeardAgain != B.HeardAgain)
            return !A.HeardAgain;
        return A.LastHeard < B.LastHeard;
    };
    auto Gone = FSenders.end();
    for (auto It = FSenders.begin(); It != FSenders.end(); ++It)
        if (Now - It->LastHeard >= DisplaceAfter && (Gone == FSenders.end() || Before(*It, *Gone)))
            Gone = It;
    if (Gone == FSenders.end()) {
        ++FTurnedAway;
        return false;
    }
    FSenders.erase(Gone);
    ++FDisplaced;
    return true;
}

void TSenderPlayback::CloseSilent() {
    const TClock::time_point Now = TSenderPlayback::Now();
    std::erase_if(FSenders, [&](const TSender& S) { return Now - S.LastHeard >= FSilence; });
    ArmTimer();
}

void TSenderPlayback::ArmTimer() {
    if (FSenders.empty()) {
        win::KillTimer(FWindow, SilenceTimer);
        FTimerSet = false;
        return;
    }
    TClock::time_point Earliest = FSenders.front().LastHeard;
    for (const TSender& S : FSenders)
        Earliest = std::min(Earliest, S.LastHeard);
    const auto Due = std::chrono::ceil<std::chrono::milliseconds>(Earliest + FSilence - Now());
    // A silence already past still waits the system's shortest period.
    const auto Elapse = std::clamp<std::chrono::milliseconds::rep>(Due.count(), 0, 0x7FFFFFFF);
    FTimerSet = win::SetTimer(FWindow, SilenceTimer, static_cast<win::UINT>(Elapse), nullptr) != 0;
}
