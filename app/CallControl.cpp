#include "app/CallControl.h"

#include "audio/VoicePath.h"
#include "net/Multicast.h"
#include "platform/sockets/winsock.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

namespace {

bool IsBlank(char C) {
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    return C == ' ' || (C >= '\t' && C <= '\r');
}

} // namespace

std::int32_t CounterValue(const std::string& Caption) {
    const char* First = Caption.data();
    const char* Last = First + Caption.size();
    while (First != Last && IsBlank(*First))
        ++First;
    while (Last != First && IsBlank(Last[-1]))
        --Last;
    if (First != Last && *First == '+' && Last - First > 1 && First[1] != '-')
        ++First;
    std::int32_t Value = 0;
    const auto [End, Error] = std::from_chars(First, Last, Value);
    return Error == std::errc() && End == Last ? Value : 0;
}

TCallControl::TCallControl(TACMIn& In, TACMOut& Out, TSenderPlayback& Playback,
                           TCallStatus::TLogLine Log)
    : FIn(In), FOut(Out), FPlayback(Playback), FStatus(std::move(Log)) {
    FIn.SetBufferSize(voice::CaptureBufferSize);
    FIn.SetNumBuffers(voice::CaptureBuffers);
    FIn.OnBufferFull = [this](win::TObject* Sender, void* Data, std::int32_t Size) {
        BufferFull(Sender, Data, Size);
    };
    FOut.SetNumBuffers(voice::HoldBackBlocks);
    FPlayback.SetNumBuffers(FOut.NumBuffers());
    FPlayback.OnSenderHeard = [this](const win::sockaddr_in& From) {
        FStatus.SenderHeard(From.sin_addr.s_addr);
    };
    FPlayback.OnSenderForgotten = [this](const win::sockaddr_in& From) {
        FStatus.SenderForgotten(From.sin_addr.s_addr);
    };
    FPlayback.OnTalkStarted = [this](const win::sockaddr_in& From) {
        FStatus.TalkStarted(From.sin_addr.s_addr);
    };
    FPlayback.OnTalkEnded = [this](const win::sockaddr_in& From) {
        FStatus.TalkEnded(From.sin_addr.s_addr);
    };
}

TCallControl::~TCallControl() {
    FIn.OnBufferFull = nullptr;
    FPlayback.OnSenderHeard = nullptr;
    FPlayback.OnSenderForgotten = nullptr;
    FPlayback.OnTalkStarted = nullptr;
    FPlayback.OnTalkEnded = nullptr;
}

void TCallControl::Start(const std::string& LocalAddress, const std::string& GroupAddress,
                         win::HWND NotifyWindow) {
    const TWaveFormatBlock Format = VoiceFormat();
    FOut.Open(Format);
    const std::uint32_t Own = win::inet_addr(LocalAddress.c_str());
    FPlayback.SetOwnAddress(Own);
    FPlayback.Open(Format);
    FIn.Open(Format);
    Multicast::LocalAddress = LocalAddress;
    Multicast::GroupAddress = GroupAddress;
    Multicast::NotifyWindow = NotifyWindow;
    Multicast::InitNetwork();
    Multicast::StartMulticast();
    // A transport that could not start has shown its box, which the log gets too; a call is
    // on once it can send.
    if (Multicast::RecvSocket == win::INVALID_SOCKET ||
        Multicast::SendSocket == win::INVALID_SOCKET)
        FStatus.ErrorShown("Server error: -1");
    if (Multicast::SendSocket != win::INVALID_SOCKET && !FInCall) {
        FInCall = true;
        FStatus.CallStarted(Own, LocalAddress, GroupAddress);
    }
}

void TCallControl::ErrorShown(const std::string& Text) {
    FStatus.ErrorShown(Text);
    // A capture that fails closes itself before its error is shown.
    if (FInCall && !FIn.Active())
        FStatus.CaptureFailed(Text);
}

void TCallControl::Stop() {
    Multicast::StopMulticast();
    FIn.Close();
    FPlayback.Close();
    FOut.Close();
    FInCall = false;
    FStatus.CallStopped();
}

void TCallControl::BufferFull(win::TObject* Sender, void* Data, std::int32_t Size) {
    const std::int32_t Sent = Multicast::SendData(Data, Size);
    FStatus.Sent(Sent == win::SOCKET_ERROR ? win::WSAGetLastError() : 0);
    if (OnBufferSent)
        OnBufferSent(Sender, Data, Size);
}

std::int32_t TCallControl::ReceiveAndPlay() {
    char Buffer[voice::DatagramBufferSize];
    win::sockaddr_in From{};
    const std::int32_t Count = Multicast::ReceiveData(Buffer, sizeof Buffer, &From);
    if (Count < 0 || Count > static_cast<std::int32_t>(sizeof Buffer))
        return -1;
    if (OnReceived)
        OnReceived(Count);
    FPlayback.Play(From, Buffer, Count);
    return Count;
}

std::int32_t CounterSum(std::int32_t Count, std::int32_t Bytes) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        std::int64_t{Count} + Bytes, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
}

std::string CounterAfter(const std::string& Caption, std::int32_t Bytes) {
    return std::to_string(CounterSum(CounterValue(Caption), Bytes));
}
