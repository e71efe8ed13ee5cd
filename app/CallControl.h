// TCallControl: what Старт, Стоп, a filled capture buffer and an arriving datagram do, for
// either window.
#pragma once

#include "app/CallStatus.h"
#include "audio/SenderPlayback.h"
#include "audio/soundin.h"
#include "audio/soundout.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <functional>
#include <string>

// The form owns the components; this gives them the call's settings and joins them with the
// transport. A station without a window uses it as the window does.
class TCallControl {
public:
    // Gives the components the call's settings and takes the capture's OnBufferFull and the
    // playback's events; Log takes the status's lines.
    TCallControl(TACMIn& In, TACMOut& Out, TSenderPlayback& Playback, TCallStatus::TLogLine Log);
    ~TCallControl();
    TCallControl(const TCallControl&) = delete;
    TCallControl& operator=(const TCallControl&) = delete;

    // A step that fails raises its error and the later steps do not run: playback opens
    // first, so a station that cannot play never sends. The transport posts WM_SOCKETREAD to
    // NotifyWindow for each datagram, whose handler calls ReceiveAndPlay.
    void Start(const std::string& LocalAddress, const std::string& GroupAddress,
               win::HWND NotifyWindow);
    void Stop();

    // Each filled capture buffer goes out as one datagram; then this is told of it, whatever
    // the send's outcome.
    TBufferFullEvent OnBufferSent;
    // At the transport's notification: reads one datagram, tells OnReceived its size and plays
    // it on its sender's component. OnReceived runs first: the datagram has been read, whether
    // or not its sender's playback fails. The bytes read, or -1 when nothing was read.
    std::int32_t ReceiveAndPlay();
    std::function<void(std::int32_t Bytes)> OnReceived;

    // The text of an error box that the application showed.
    void ErrorShown(const std::string& Text);
    // Who is heard and what fails, for the tray icon's tooltip and the log.
    TCallStatus& Status() { return FStatus; }

private:
    void BufferFull(win::TObject* Sender, void* Data, std::int32_t Size);

    TACMIn& FIn;
    TACMOut& FOut;
    TSenderPlayback& FPlayback;
    TCallStatus FStatus;
    bool FInCall = false;
};

// A counter lives only as its label's caption: the caption after Bytes more. A caption that is
// no number counts as 0; a sum past the largest 32-bit value stays at that value, since
// wrapping round into negative numbers would show the user nonsense.
std::string CounterAfter(const std::string& Caption, std::int32_t Bytes);
// The count that a caption stands for: a whole 32-bit decimal number between blanks, else 0.
std::int32_t CounterValue(const std::string& Caption);
// Count after Bytes more, held at the 32-bit range's ends.
std::int32_t CounterSum(std::int32_t Count, std::int32_t Bytes);
