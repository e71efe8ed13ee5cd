// TACMIn: keeps NumBuffers buffers queued at the wave-in device, hands each filled one on.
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

class EACMIn : public win::Exception {
public:
    using win::Exception::Exception;
};

// Data is a copy of the recorded bytes that lives only during the call; null when Size is 0.
using TBufferFullEvent = std::function<void(win::TObject* Sender, void* Data, std::int32_t Size)>;
using TACMBufferCount = std::uint8_t; // 2..64

class TACMIn : public win::TComponent {
public:
    explicit TACMIn(win::TComponent* AOwner);
    ~TACMIn() override;

    void Open(TWaveFormatBlock Format);
    void Close();
    bool Active() const { return FActive; }

    std::uint32_t BufferSize() const { return FBufferSize; }
    void SetBufferSize(std::uint32_t Value); // ignored while open
    TACMBufferCount NumBuffers() const { return FNumBuffers; }
    void SetNumBuffers(TACMBufferCount Value); // ignored while open and outside 2..64

    TBufferFullEvent OnBufferFull;

private:
    void WndProc(win::TMessage& Message);
    void BufferDone(win::WAVEHDR* Header);
    [[noreturn]] void RaiseWaveError(const char* Name, win::MMRESULT Code);
    win::WAVEHDR* QueueNewBuffer();

    bool FActive = false;
    std::vector<win::WAVEHDR*> FHeaders;
    std::uint32_t FBufferSize = 8192;
    TWaveFormatBlock FFormat{};
    TACMBufferCount FNumBuffers = 4;
    win::HWND FWindow = nullptr;
    win::HWAVEIN FWaveIn = nullptr;
    // True for as long as the current open period lasts; BufferDone keeps a copy across the
    // handler to learn whether the handler closed or destroyed the component.
    std::shared_ptr<bool> FPeriod;
};
