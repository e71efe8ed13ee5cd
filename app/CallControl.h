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

// The form owns the components; this joins them with the transport.
class TCallControl {
public:
    // Gives the components the form's settings; Log takes the status's lines.
    TCallControl(TACMIn& In, TACMOut& Out, TSenderPlayback& Playback, TCallStatus::TLogLine Log);
    ~TCallControl();
    TCallControl(const TCallControl&) = delete;
    TCallControl& operator=(const TCallControl&) = delete;

    // A step that fails raises its error and the later steps do not run: playback opens
    // first, so a station that cannot play never sends.
    void Start(const std::string& LocalAddress, const std::string& GroupAddress,
               win::HWND NotifyWindow);
    void Stop();

    // A filled capture buffer goes out as one datagram.
    void Send(const void* Data, std::int32_t Size);
    // At the transport's notification: reads one datagram, hands its size to Counted and
    // plays it on its sender's component. Counted runs first: the datagram has been read,
    // whether or not its sender's playback fails. The bytes read, or -1 when nothing was read.
    std::int32_t ReceiveAndPlay(const std::function<void(std::int32_t Bytes)>& Counted);

    // The text of an error box that the application showed.
    void ErrorShown(const std::string& Text);
    // Who is heard and what fails, for the tray icon's tooltip and the log.
    TCallStatus& Status() { return FStatus; }

private:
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
