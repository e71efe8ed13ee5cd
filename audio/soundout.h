// TACMOut: plays blocks on the wave-out device, holding back the first NumBuffers of each open.
#pragma once

#include "audio/WaveFormatBlock.h"
#include "platform/classes.h"
#include "platform/exception.h"
#include "platform/messages/messages.h"
#include "platform/wave/mmsystem.h"

#include <cstdint>
#include <functional>
#include <memory>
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
    // Copies the bytes; does nothing for Size 0 or less, or while closed.
    void Play(const void* Data, std::int32_t Size);
    bool Active() const { return FActive; }

    std::uint8_t NumBuffers() const { return FNumBuffers; }
    void SetNumBuffers(std::uint8_t Value) { FNumBuffers = Value; } // takes effect at the next Open

    TBufferPlayedEvent OnBufferPlayed;

private:
    void WndProc(win::TMessage& Message);
    void BufferDone(win::WAVEHDR* Header);
    [[noreturn]] void RaiseWaveError(const char* Name, win::MMRESULT Code);
    win::WAVEHDR* NewHeader();
    void WriteHeader(win::WAVEHDR* Header);

    bool FActive = false;
    std::uint8_t FHoldBack = 0;
    std::vector<win::WAVEHDR*> FPending;
    std::uint8_t FNumBuffers = 4;
    std::vector<win::WAVEHDR*> FHeaders;
    TWaveFormatBlock FFormat{};
    win::HWND FWindow = nullptr;
    win::HWAVEOUT FWaveOut = nullptr;
    // True for as long as the current open period lasts; BufferDone keeps a copy across the
    // handler to learn whether the handler closed or destroyed the component.
    std::shared_ptr<bool> FPeriod;
};
