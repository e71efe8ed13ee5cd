// TCallStatus: what the tray icon's tooltip and the log tell of a call: whether anyone else is
// heard, who talks, and what fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

// The window shows only the counters, and a station alone on its channel counts its own
// datagrams as received; this follows the call's senders and sends so that the tooltip can say
// whether anyone else is there, and the log can say when that changes. Addresses are IPv4 in
// network byte order; a station is one address, whatever ports it sends from.
class TCallStatus {
public:
    using TLogLine = std::function<void(const std::string& Line)>;

    // Windows cuts a tray icon's tooltip at 127 characters.
    static constexpr std::size_t MaxTooltip = 127;

    explicit TCallStatus(TLogLine Log);

    void CallStarted(std::uint32_t OwnAddress, const std::string& Local,
                     const std::string& Channel);
    void CallStopped();
    // A sender (an address and port) first heard, and forgotten once silent.
    void SenderHeard(std::uint32_t Address);
    void SenderForgotten(std::uint32_t Address);
    // A sender began to talk (it was given a place in the mix) or fell quiet.
    void TalkStarted(std::uint32_t Address);
    void TalkEnded(std::uint32_t Address);
    // Each send's outcome: Error is the socket error of a failed send, 0 for one that went.
    // Only a change is logged, not every datagram.
    void Sent(int Error);
    void CaptureFailed(const std::string& Message);
    // The text of every error box that the program shows.
    void ErrorShown(const std::string& Text);

    std::string Tooltip() const;
    // After every change of the tooltip's text.
    std::function<void()> OnChange;

private:
    struct TStation {
        int Senders = 0;
        int Talking = 0;
    };
    bool Own(std::uint32_t Address) const { return FInCall && Address == FOwnAddress; }
    void Changed();

    TLogLine FLog;
    bool FInCall = false;
    std::uint32_t FOwnAddress = 0;
    std::map<std::uint32_t, TStation> FStations; // others only
    int FSendError = 0;
    bool FCaptureFailed = false;
    std::string FShown;
};

// The dotted form of an address in network byte order.
std::string DottedAddress(std::uint32_t Address);
// A socket error's meaning for a user, in the window's language, with its number.
std::string SendErrorText(int Error);
