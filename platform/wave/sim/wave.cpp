// The simulated wave devices: buffers wait in a queue until the test completes them.
#include "platform/sim/CallLog.h"
#include "platform/wave/StreamName.h"
#include "platform/wave/mmsystem.h"
#include "platform/wave/sim/SimWave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>

namespace sim {
namespace {

using win::DWORD;
using win::MMRESULT;
using win::UINT;
using win::WAVEHDR;

// The most extra format bytes a caller can have: those of a 129-byte format block.
constexpr std::size_t MaxFormatExtra = 129 - sizeof(win::WAVEFORMATEX);

// Ties a caller's header to its place in the overall order. The header stays the caller's and is
// only pointed at, so it must outlive its stay in the queue.
struct Queued {
    WAVEHDR* Header;
    std::uint64_t Order; // of adding or writing, across every device
};

// One open device: the wave-in device, or one wave-out handle.
struct Device {
    // Zero means no handle, which Find relies on when it refuses 0 outright.
    std::uintptr_t Handle = 0;
    int Number = 0; // wave-out: the handle's number in the log
    win::HWND Callback = nullptr;
    // Set by waveInStart and cleared by Reset. FillCaptureBuffer delivers nothing while it is
    // false; playback never looks at it.
    bool Started = false;
    std::deque<Queued> Queue;
};

// The direction of a call. The shared functions tell In from Out by address (&K == &In), so a Kind
// must be passed by reference; a copy would compare as neither and fall into the wrong branch.
struct Kind {
    const char* Prefix; // "waveIn" or "waveOut"
    UINT DoneMessage;
};
constexpr Kind In{"waveIn", win::MM_WIM_DATA};
constexpr Kind Out{"waveOut", win::MM_WOM_DONE};

struct State {
    std::optional<Device> WaveIn;
    std::map<int, Device> WaveOuts; // open handles by number, so in order of opening
    int WaveOutOpens = 0;
    std::uintptr_t NextHandle = 0x100;
    std::uint64_t NextOrder = 0;
    std::optional<WaveOpen> LastIn, LastOut;
    std::vector<std::vector<std::uint8_t>> Written;
    std::map<int, std::vector<std::vector<std::uint8_t>>> WrittenBy;
    std::map<int, std::string> Names;
};

// The state is built on first use, so no other static object has to be initialised before it.
State& Sim() {
    static State S;
    return S;
}

// Returns the open device behind a handle, or null if there is none in this direction. Callers
// pass the null on to the shared checks, which log the call before refusing it. The pointer is
// good until that device is closed or ResetWave runs.
Device* Find(const Kind& K, std::uintptr_t Handle) {
    if (Handle == 0)
        return nullptr;
    State& S = Sim();
    if (&K == &In)
        return S.WaveIn && S.WaveIn->Handle == Handle ? &*S.WaveIn : nullptr;
    for (auto& [Number, D] : S.WaveOuts)
        if (D.Handle == Handle)
            return &D;
    return nullptr;
}

// A wave-out handle is named only while there is more than one to tell apart.
std::string Named(const Kind& K, const Device* D) {
    if (D == nullptr)
        return "bad handle";
    // The count is taken at the moment of the call. With handles 1 and 2 open, closing the second
    // logs "h2" because Close logs before it erases; after that, calls on the first carry no name.
    if (&K == &Out && Sim().WaveOuts.size() > 1)
        return "h" + std::to_string(D->Number);
    return "";
}

// Builds the argument text of a header call. A 320-byte buffer on handle 2 of several gives "h2,
// 320", and on a lone handle just "320". The structure size appears only when it differs from
// WAVEHDR's.
std::string HeaderArgs(const Kind& K, const Device* D, const WAVEHDR* pwh, UINT cbwh) {
    std::string Args = Named(K, D);
    if (!Args.empty())
        Args += ", ";
    Args += pwh != nullptr ? std::to_string(pwh->dwBufferLength) : std::string("null");
    if (cbwh != sizeof(WAVEHDR))
        Args += ", cbwh " + std::to_string(cbwh);
    return Args;
}

// The scripted result of this call, taken whether or not the call is well formed, so that a
// script lines up with the calls made.
MMRESULT Scripted(const std::string& Call) {
    return static_cast<MMRESULT>(Log().Result(Call, win::MMSYSERR_NOERROR));
}

// Hands a header back to its owner. The flags change before the message is posted, so whoever
// receives it, or polls the flags, finds the buffer done. WHDR_PREPARED is kept, so the same
// header can be queued again without another prepare.
void Complete(const Kind& K, const Device& D, WAVEHDR* Header) {
    Header->dwFlags = (Header->dwFlags | win::WHDR_DONE) & ~win::WHDR_INQUEUE;
    if (D.Callback != nullptr)
        win::PostMessage(D.Callback, K.DoneMessage, static_cast<win::WPARAM>(D.Handle),
                         reinterpret_cast<win::LPARAM>(Header));
}

// H is the direction's handle type, HWAVEIN or HWAVEOUT.
template <class H>
MMRESULT Open(const Kind& K, H* Handle, UINT DeviceID, const win::WAVEFORMATEX* Format,
              win::DWORD_PTR Callback, win::DWORD_PTR Instance, DWORD Flags) {
    // Sixteen characters are enough: "0x", at most eight digits for 32 bits and the terminator
    // make eleven.
    char FlagText[16];
    std::snprintf(FlagText, sizeof FlagText, "0x%x", static_cast<unsigned>(Flags));
    const std::string DeviceText =
        DeviceID == win::WAVE_MAPPER ? std::string("WAVE_MAPPER") : std::to_string(DeviceID);
    const std::string Tag =
        Format != nullptr ? "tag " + std::to_string(Format->wFormatTag) : std::string("no format");
    const std::string Call = std::string(K.Prefix) + "Open";
    // Logged ahead of every check, so refused opens show up too, in the form "waveOutOpen(0, tag
    // 1, 0x0)".
    Log().Record(Call + "(" + DeviceText + ", " + Tag + ", " + FlagText + ")");

    // A scripted error ends the call before any state changes, and takes precedence over the
    // errors found below.
    if (MMRESULT R = Scripted(Call))
        return R;
    if (Handle == nullptr || Format == nullptr)
        return win::MMSYSERR_INVALPARAM;
    // There is a single simulated device, number 0, besides the mapper.
    if (DeviceID != 0 && DeviceID != win::WAVE_MAPPER)
        return win::MMSYSERR_BADDEVICEID;
    // No callback (CALLBACK_NULL) or a window; the caller of the first watches WHDR_DONE.
    if ((Flags & ~(win::CALLBACK_WINDOW | win::WAVE_MAPPED)) != 0)
        return win::MMSYSERR_INVALFLAG;
    const auto Window =
        (Flags & win::CALLBACK_WINDOW) != 0 ? reinterpret_cast<win::HWND>(Callback) : nullptr;
    // With CALLBACK_WINDOW the handle must name an existing window, and a null one is refused by
    // the second arm. Without the flag, Window is null and the Callback argument is ignored.
    if (Window != nullptr ? win::IsWindow(Window) == win::FALSE
                          : (Flags & win::CALLBACK_WINDOW) != 0)
        return win::MMSYSERR_INVALPARAM;
    State& S = Sim();
    // Wave-out handles are mixed into one output, so any number may be open; the one wave-in
    // device is had by one caller at a time.
    if (&K == &In && S.WaveIn)
        return win::MMSYSERR_ALLOCATED;
    // A device plays PCM; any other format needs a codec of the mapper (which has them all).
    const bool Mapped = (Flags & win::WAVE_MAPPED) != 0 || DeviceID == win::WAVE_MAPPER;
    if (Format->wFormatTag != win::WAVE_FORMAT_PCM && !Mapped)
        return win::WAVERR_BADFORMAT;

    // PCM ignores cbSize; other formats bring that many extra bytes.
    std::size_t Size = sizeof(win::WAVEFORMATEX);
    // The extra bytes follow the structure in memory. With the usual 18-byte structure, a cbSize
    // of 2 keeps 20 bytes; a cbSize of 65535 is cut to 111, so no more than 129 bytes are read.
    if (Format->wFormatTag != win::WAVE_FORMAT_PCM)
        Size += std::min<std::size_t>(Format->cbSize, MaxFormatExtra);
    // Only an open that has passed every check is remembered, with its format copied because the
    // caller's may not last.
    const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Format);
    (&K == &In ? S.LastIn : S.LastOut) =
        WaveOpen{DeviceID, Flags, Window, Instance, {Bytes, Bytes + Size}};

    Device D;
    D.Handle = S.NextHandle++;
    D.Callback = Window;
    if (&K == &In) {
        S.WaveIn = D;
    } else {
        // Incremented before use, so the first wave-out handle after a reset is number 1.
        D.Number = ++S.WaveOutOpens;
        S.WaveOuts.emplace(D.Number, D);
    }
    *Handle = reinterpret_cast<H>(D.Handle);
    return win::MMSYSERR_NOERROR;
}

// Checks shared by every header call; NOERROR when the call may go on.
MMRESULT CheckHeaderCall(const Kind& K, const char* CallName, const Device* D, const WAVEHDR* pwh,
                         UINT cbwh) {
    const std::string Call = std::string(K.Prefix) + CallName;
    // The order is fixed: log, scripted result, handle, then header. A call with both a bad handle
    // and a null header therefore reports the handle.
    Log().Record(Call + "(" + HeaderArgs(K, D, pwh, cbwh) + ")");
    if (MMRESULT R = Scripted(Call))
        return R;
    if (D == nullptr)
        return win::MMSYSERR_INVALHANDLE;
    // A caller's header may be a larger structure that begins with this one.
    if (pwh == nullptr || cbwh < sizeof(WAVEHDR))
        return win::MMSYSERR_INVALPARAM;
    return win::MMSYSERR_NOERROR;
}

MMRESULT Prepare(const Kind& K, std::uintptr_t Handle, WAVEHDR* pwh, UINT cbwh) {
    if (MMRESULT R = CheckHeaderCall(K, "PrepareHeader", Find(K, Handle), pwh, cbwh))
        return R;
    // A null data pointer is accepted only for an empty buffer.
    if (pwh->lpData == nullptr && pwh->dwBufferLength > 0)
        return win::MMSYSERR_INVALPARAM;
    // Preparing just sets the flag, so doing it twice changes nothing.
    pwh->dwFlags |= win::WHDR_PREPARED;
    return win::MMSYSERR_NOERROR;
}

MMRESULT Unprepare(const Kind& K, std::uintptr_t Handle, WAVEHDR* pwh, UINT cbwh) {
    if (MMRESULT R = CheckHeaderCall(K, "UnprepareHeader", Find(K, Handle), pwh, cbwh))
        return R;
    // A queued buffer still belongs to the device and must come back through completion or Reset
    // first.
    if ((pwh->dwFlags & win::WHDR_INQUEUE) != 0)
        return win::WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~win::WHDR_PREPARED;
    return win::MMSYSERR_NOERROR;
}

// Serves both waveInAddBuffer and waveOutWrite. The header must be prepared and not already
// queued; on any error its flags and the queue stay as they were.
MMRESULT Enqueue(const Kind& K, const char* CallName, std::uintptr_t Handle, WAVEHDR* pwh,
                 UINT cbwh) {
    // Looked up before the check so that the log can name it. Past the check D is known not to be
    // null.
    Device* D = Find(K, Handle);
    if (MMRESULT R = CheckHeaderCall(K, CallName, D, pwh, cbwh))
        return R;
    if ((pwh->dwFlags & win::WHDR_PREPARED) == 0)
        return win::WAVERR_UNPREPARED;
    if ((pwh->dwFlags & win::WHDR_INQUEUE) != 0)
        return win::WAVERR_STILLPLAYING;
    // WHDR_DONE from an earlier round is cleared, or a caller polling the flag would take the
    // buffer for finished at once.
    pwh->dwFlags = (pwh->dwFlags | win::WHDR_INQUEUE) & ~win::WHDR_DONE;
    // The counter is common to all devices, which lets FinishPlayback and WrittenBlocks compare
    // buffers of different handles.
    D->Queue.push_back({pwh, Sim().NextOrder++});
    if (&K == &Out) {
        // The data is copied now, since the caller may refill the buffer once it is returned.
        const auto* Bytes = reinterpret_cast<const std::uint8_t*>(pwh->lpData);
        Sim().Written.emplace_back(Bytes, Bytes + pwh->dwBufferLength);
        Sim().WrittenBy[D->Number].emplace_back(Bytes, Bytes + pwh->dwBufferLength);
    }
    return win::MMSYSERR_NOERROR;
}

// Start, Reset and Close: the calls that take the handle alone. D is null for an unknown handle.
MMRESULT HandleCall(const Kind& K, const char* CallName, const Device* D) {
    const std::string Call = std::string(K.Prefix) + CallName;
    Log().Record(Call + "(" + Named(K, D) + ")");
    if (MMRESULT R = Scripted(Call))
        return R;
    if (D == nullptr)
        return win::MMSYSERR_INVALHANDLE;
    return win::MMSYSERR_NOERROR;
}

MMRESULT Reset(const Kind& K, std::uintptr_t Handle) {
    Device* D = Find(K, Handle);
    if (MMRESULT R = HandleCall(K, "Reset", D))
        return R;
    // Capture needs a new waveInStart after a reset before FillCaptureBuffer will deliver again.
    D->Started = false;
    std::deque<Queued> Outstanding;
    // The queue is emptied first and the buffers are then returned from the local copy, oldest
    // first, so the device can be closed straight afterwards.
    Outstanding.swap(D->Queue);
    for (const Queued& Q : Outstanding)
        Complete(K, *D, Q.Header);
    return win::MMSYSERR_NOERROR;
}

MMRESULT Close(const Kind& K, std::uintptr_t Handle) {
    Device* D = Find(K, Handle);
    if (MMRESULT R = HandleCall(K, "Close", D))
        return R;
    // Close does not return buffers by itself; they must have been completed or reset before.
    if (!D->Queue.empty())
        return win::WAVERR_STILLPLAYING;
    // D points into the storage released here and must not be used afterwards.
    if (&K == &In)
        Sim().WaveIn.reset();
    else
        Sim().WaveOuts.erase(D->Number);
    return win::MMSYSERR_NOERROR;
}

// Returns the oldest queued buffer of D to its owner.
void CompleteOldest(const Kind& K, Device& D) {
    // The queue must not be empty; each caller checks that first.
    WAVEHDR* Header = D.Queue.front().Header;
    D.Queue.pop_front();
    Complete(K, D, Header);
}

// Turns either handle type into the integer that the shared functions compare.
template <class H> std::uintptr_t Value(H Handle) {
    return reinterpret_cast<std::uintptr_t>(Handle);
}

} // namespace

void ResetWave() {
    // Handles and numbers start over. Buffers still queued are forgotten, without WHDR_DONE or a
    // message.
    Sim() = State{};
}

bool FillCaptureBuffer(const void* Bytes, DWORD Recorded) {
    State& S = Sim();
    // Data is delivered only to a device that is open, started and holding a buffer; otherwise
    // nothing changes and the result is false.
    if (!S.WaveIn || !S.WaveIn->Started || S.WaveIn->Queue.empty())
        return false;
    WAVEHDR* Header = S.WaveIn->Queue.front().Header;
    // The copy never exceeds the buffer: 500 bytes offered to a 320-byte buffer copy 320. A null
    // Bytes leaves the contents alone but still completes the buffer.
    const DWORD Copied = std::min(Recorded, Header->dwBufferLength);
    if (Copied > 0 && Bytes != nullptr)
        std::memcpy(Header->lpData, Bytes, Copied);
    Header->dwBytesRecorded = Recorded;
    CompleteOldest(In, *S.WaveIn);
    return true;
}

bool FinishPlayback() {
    // Each queue is already in order, so comparing the fronts finds the oldest block of all. If
    // handle 1 has block 5 in front and handle 2 has block 3, handle 2's block is finished.
    Device* Oldest = nullptr;
    for (auto& [Number, D] : Sim().WaveOuts)
        if (!D.Queue.empty() &&
            (Oldest == nullptr || D.Queue.front().Order < Oldest->Queue.front().Order))
            Oldest = &D;
    if (Oldest == nullptr)
        return false;
    CompleteOldest(Out, *Oldest);
    return true;
}

// Takes the number used in the log, not the handle value. An unknown or closed number gives false,
// like an empty queue.
bool FinishPlayback(int WaveOut) {
    auto It = Sim().WaveOuts.find(WaveOut);
    if (It == Sim().WaveOuts.end() || It->second.Queue.empty())
        return false;
    CompleteOldest(Out, It->second);
    return true;
}

std::vector<WAVEHDR*> QueuedCaptureBuffers() {
    std::vector<WAVEHDR*> Headers;
    if (Sim().WaveIn)
        for (const Queued& Q : Sim().WaveIn->Queue)
            Headers.push_back(Q.Header);
    return Headers;
}

// Gathers the queues handle by handle and then sorts by Order, which restores the sequence of the
// writes across handles.
std::vector<WAVEHDR*> WrittenBlocks() {
    std::vector<Queued> All;
    for (const auto& [Number, D] : Sim().WaveOuts)
        All.insert(All.end(), D.Queue.begin(), D.Queue.end());
    std::sort(All.begin(), All.end(),
              [](const Queued& A, const Queued& B) { return A.Order < B.Order; });
    std::vector<WAVEHDR*> Headers;
    for (const Queued& Q : All)
        Headers.push_back(Q.Header);
    return Headers;
}

std::vector<WAVEHDR*> WrittenBlocks(int WaveOut) {
    std::vector<WAVEHDR*> Headers;
    auto It = Sim().WaveOuts.find(WaveOut);
    if (It != Sim().WaveOuts.end())
        for (const Queued& Q : It->second.Queue)
            Headers.push_back(Q.Header);
    return Headers;
}

const std::vector<std::vector<std::uint8_t>>& WrittenData() {
    return Sim().Written;
}

// A number that has written nothing gets an empty entry here, so the result is an empty list. The
// reference follows later writes and ends with ResetWave.
const std::vector<std::vector<std::uint8_t>>& WrittenData(int WaveOut) {
    return Sim().WrittenBy[WaveOut];
}

std::string StreamName(int WaveOut) {
    auto It = Sim().Names.find(WaveOut);
    return It == Sim().Names.end() ? std::string() : It->second;
}

std::vector<int> OpenWaveOuts() {
    std::vector<int> Numbers;
    for (const auto& [Number, D] : Sim().WaveOuts)
        Numbers.push_back(Number);
    return Numbers;
}

// Still available after the device is closed; empty until an open has succeeded since the last
// ResetWave.
std::optional<WaveOpen> LastWaveInOpen() {
    return Sim().LastIn;
}
std::optional<WaveOpen> LastWaveOutOpen() {
    return Sim().LastOut;
}
bool WaveInIsOpen() {
    return Sim().WaveIn.has_value();
}
bool WaveOutIsOpen() {
    return !Sim().WaveOuts.empty();
}

} // namespace sim

namespace wave {

void SetStreamName(win::HWAVEOUT Handle, const char* Utf8Name) {
    const sim::Device* D = sim::Find(sim::Out, sim::Value(Handle));
    if (D != nullptr && Utf8Name != nullptr)
        sim::Sim().Names[D->Number] = Utf8Name;
}

} // namespace wave

namespace win {

using sim::Value;

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen) {
    return sim::Open(sim::In, phwi, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen);
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return sim::Prepare(sim::In, Value(hwi), pwh, cbwh);
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return sim::Unprepare(sim::In, Value(hwi), pwh, cbwh);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return sim::Enqueue(sim::In, "AddBuffer", Value(hwi), pwh, cbwh);
}

MMRESULT waveInStart(HWAVEIN hwi) {
    // Found here rather than in a shared function because only capture has a start. Starting with
    // no buffers queued is allowed.
    sim::Device* D = sim::Find(sim::In, Value(hwi));
    if (MMRESULT R = sim::HandleCall(sim::In, "Start", D))
        return R;
    D->Started = true;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN hwi) {
    return sim::Reset(sim::In, Value(hwi));
}
MMRESULT waveInClose(HWAVEIN hwi) {
    return sim::Close(sim::In, Value(hwi));
}

MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen) {
    return sim::Open(sim::Out, phwo, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return sim::Prepare(sim::Out, Value(hwo), pwh, cbwh);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return sim::Unprepare(sim::Out, Value(hwo), pwh, cbwh);
}

// Playback needs no start. The block simply waits in the queue until FinishPlayback or a reset
// returns it.
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return sim::Enqueue(sim::Out, "Write", Value(hwo), pwh, cbwh);
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
    return sim::Reset(sim::Out, Value(hwo));
}
MMRESULT waveOutClose(HWAVEOUT hwo) {
    return sim::Close(sim::Out, Value(hwo));
}

} // namespace win
