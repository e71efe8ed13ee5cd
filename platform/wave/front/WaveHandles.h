// The front's handles: numbers that are looked up, the checks of an open, and result codes in
// place of exceptions.
#pragma once

#include "platform/wave/front/WaveFormat.h"
#include "platform/wave/mmsystem.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace wave {

inline constexpr win::DWORD CALLBACK_TYPEMASK = 0x00070000;
inline constexpr win::DWORD CALLBACK_NULL = 0x00000000;

// Handles are numbers looked up here, never object addresses, so that a
// stale or made-up handle gives MMSYSERR_INVALHANDLE instead of a crash.
template <class T> class THandles {
public:
    std::uintptr_t Reserve() {
        std::lock_guard Guard(FLock);
        FNext += 0x10;
        return FNext;
    }
    void Add(std::uintptr_t Id, std::shared_ptr<T> Item) {
        std::lock_guard Guard(FLock);
        FItems.emplace(Id, std::move(Item));
    }
    std::shared_ptr<T> Find(const void* Handle) {
        std::lock_guard Guard(FLock);
        auto It = FItems.find(reinterpret_cast<std::uintptr_t>(Handle));
        return It == FItems.end() ? nullptr : It->second;
    }
    void Remove(const void* Handle) {
        std::shared_ptr<T> Item; // released outside the lock: it may join a thread
        std::lock_guard Guard(FLock);
        auto It = FItems.find(reinterpret_cast<std::uintptr_t>(Handle));
        if (It != FItems.end()) {
            Item = std::move(It->second);
            FItems.erase(It);
        }
    }

private:
    std::mutex FLock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<T>> FItems;
    std::uintptr_t FNext = 0x5000;
};

// The checks that open does before touching a device; Window gets the
// callback window, or null for none.
inline win::MMRESULT CheckOpen(const void* Handle, win::UINT DeviceId,
                               const win::WAVEFORMATEX* Format, win::DWORD_PTR Callback,
                               win::DWORD Flags, win::HWND& Window, TStreamFormat& Stream) {
    if (Handle == nullptr)
        return win::MMSYSERR_INVALPARAM;
    if (DeviceId != 0 && DeviceId != win::WAVE_MAPPER)
        return win::MMSYSERR_BADDEVICEID;
    const win::DWORD Callbacks = Flags & CALLBACK_TYPEMASK;
    if ((Flags & ~(CALLBACK_TYPEMASK | win::WAVE_MAPPED)) != 0 ||
        (Callbacks != CALLBACK_NULL && Callbacks != win::CALLBACK_WINDOW))
        return win::MMSYSERR_INVALFLAG;
    Window = Callbacks == win::CALLBACK_WINDOW ? reinterpret_cast<win::HWND>(Callback) : nullptr;
    if (Window != nullptr && !win::IsWindow(Window))
        return win::MMSYSERR_INVALPARAM;
    const bool Mapped = (Flags & win::WAVE_MAPPED) != 0 || DeviceId == win::WAVE_MAPPER;
    return ReadFormat(Format, Mapped, Stream);
}

// No exception leaves the layer: callers see a result code.
template <class F> win::MMRESULT Guarded(F&& Body) {
    try {
        return Body();
    } catch (const std::bad_alloc&) {
        return win::MMSYSERR_NOMEM;
    } catch (...) {
        return win::MMSYSERR_ERROR;
    }
}

// An open of either direction: after the checks, Make gives what the new handle stands for, or
// null with the result code.
template <class H, class T, class F>
win::MMRESULT OpenHandle(THandles<T>& Handles, H* Out, win::UINT DeviceId,
                         const win::WAVEFORMATEX* Format, win::DWORD_PTR Callback, win::DWORD Flags,
                         F&& Make) {
    return Guarded([&]() -> win::MMRESULT {
        win::HWND Window = nullptr;
        TStreamFormat Stream;
        if (auto R = CheckOpen(Out, DeviceId, Format, Callback, Flags, Window, Stream))
            return R;
        const auto Id = Handles.Reserve();
        const auto Handle = reinterpret_cast<H>(Id);
        win::MMRESULT Result = win::MMSYSERR_NOERROR;
        std::shared_ptr<T> Item = Make(Stream, Window, Handle, Result);
        if (Item == nullptr)
            return Result;
        Handles.Add(Id, std::move(Item));
        *Out = Handle;
        return win::MMSYSERR_NOERROR;
    });
}

} // namespace wave
