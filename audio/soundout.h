// TACMOut: plays blocks on the wave-out device, holding back the first NumBuffers of each open,
// with at most voice::UnplayedBound of them written and not yet played.
#pragma once

#include "audio/VoicePath.h"
#include "audio/WaveFormatBlock.h"
#include "platform/classes.h"
#include "platform/exception.h"
#include "platform/messages/messages.h"
#include "platform/wave/mmsystem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class EACMOut : public win::Exception {
public:
    using win::Exception::Exception;
};

// Header is the component's, still prepared and carrying its data, valid only during the call.
using TBufferPlayedEvent = std::function<void(win::TObject* Sender, win::PWaveHdr Header)>;

class TACMOut : public win::TComponent {
public:
    explicit TACMOut(win::TComponent* AOwner);
    ~TACMOut() override;

    void Open(TWaveFormatBlock Format);
    void Close();
    // Copies the bytes; does nothing for Size 0 or less, or while closed. A block that would
    // pass the bound of unplayed audio comes back at once, unplayed, as a device gives back a
    // block it drops; a lone block longer than the bound still plays.
    void Play(const void* Data, std::int32_t Size);
    bool Active() const { return FActive; }

    std::uint8_t NumBuffers() const { return FNumBuffers; }
    void SetNumBuffers(std::uint8_t Value) { FNumBuffers = Value; } // takes effect at the next Open
    // What the desktop's mixer calls the device's stream (UTF-8); empty leaves the system's name.
    // Taken at once while open.
    const std::string& StreamName() const { return FStreamName; }
    void SetStreamName(std::string Value);

    TBufferPlayedEvent OnBufferPlayed;

private:
    void WndProc(win::TMessage& Message);
    void BufferDone(win::WAVEHDR* Header);
    [[noreturn]] void RaiseWaveError(const char* Name, win::MMRESULT Code);
    win::WAVEHDR* NewHeader();
    void WriteHeader(win::WAVEHDR* Header);
    // Writes Header, or gives it back unplayed when it would pass the bound.
    void Deliver(win::WAVEHDR* Header);
    // Whole blocks of the open format in Length bytes.
    std::size_t Blocks(win::DWORD Length) const;

    bool FActive = false;
    std::uint8_t FHoldBack = 0;
    std::vector<win::WAVEHDR*> FPending;
    std::uint8_t FNumBuffers = voice::HoldBackBlocks;
    std::vector<win::WAVEHDR*> FHeaders;
    std::size_t FBound = 0;                // blocks of the format in voice::UnplayedBound; 0: none
    std::size_t FUnplayed = 0;             // blocks written and not yet back
    std::vector<win::WAVEHDR*> FUnwritten; // given back without a write
    TWaveFormatBlock FFormat{};
    win::HWND FWindow = nullptr;
    win::HWAVEOUT FWaveOut = nullptr;
    std::string FStreamName;
    // True for as long as the current open period lasts; BufferDone keeps a copy across the
    // handler to learn whether the handler closed or destroyed the component.
    std::shared_ptr<bool> FPeriod;
};
