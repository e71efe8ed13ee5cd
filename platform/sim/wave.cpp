// The simulated wave devices: buffers wait in a queue until the test completes them.
#include "platform/mmsystem.h"
#include "platform/sim/CallLog.h"
#include "platform/sim/SimWave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace sim {
namespace {

using win::DWORD;
using win::MMRESULT;
using win::UINT;
using win::WAVEHDR;

// The most extra format bytes a caller can have: those of a 129-byte format block.
constexpr std::size_t MaxFormatExtra = 129 - sizeof(win::WAVEFORMATEX);

// One direction of the simulated hardware, capture or playback, with at most one open handle. Open
// fills it, Enqueue adds to the queue, and Reset, FillCaptureBuffer or FinishPlayback take from
// it.
struct Device {
    Device(const char* APrefix, UINT ADoneMessage) : Prefix(APrefix), DoneMessage(ADoneMessage) {}

    const char* Prefix; // "waveIn" or "waveOut"
    UINT DoneMessage;
    std::uintptr_t Handle = 0; // 0 while closed
    win::HWND Callback = nullptr;
    // Only FillCaptureBuffer reads this: capture completes nothing before waveInStart, while
    // playback needs no start call.
    bool Started = false;
    // The caller's own headers, oldest first. They are not copied, so each must stay in place
    // until Complete hands it back.
    std::deque<WAVEHDR*> Queue;
    // Set by each successful Open and kept through Close, so a test can still inspect it
    // afterwards.
    std::optional<WaveOpen> Last;
};

// Both devices draw on one handle counter: opening capture and then playback gives 0x100 and
// 0x101, so neither device accepts the other's handle.
struct State {
    Device In{"waveIn", win::MM_WIM_DATA};
    Device Out{"waveOut", win::MM_WOM_DONE};
    std::uintptr_t NextHandle = 0x100;
    std::vector<std::vector<std::uint8_t>> Written;
};

State& Sim() {
    static State S;
    return S;
}

// Builds the full call name, "waveIn" and "Open" giving "waveInOpen". The log entry and the script
// lookup both use it, so scripts must be queued under that spelling.
std::string Name(const Device& D, const char* Call) {
    return std::string(D.Prefix) + Call;
}

// The test against 0 matters because a closed device holds 0, which a null handle would otherwise
// match.
bool Known(const Device& D, std::uintptr_t Handle) {
    return Handle != 0 && Handle == D.Handle;
}

// Describes a header call for the log without failing on bad input: a 32-byte buffer gives "32",
// and a null header on an unknown handle gives "bad handle, null". The structure size appears only
// when it is wrong.
std::string HeaderArgs(bool KnownHandle, const WAVEHDR* pwh, UINT cbwh) {
    std::string Args = KnownHandle ? "" : "bad handle, ";
    Args += pwh != nullptr ? std::to_string(pwh->dwBufferLength) : std::string("null");
    if (cbwh != sizeof(WAVEHDR))
        Args += ", cbwh " + std::to_string(cbwh);
    return Args;
}

// The scripted result of this call, taken whether or not the call is well formed, so that a
// script lines up with the calls made.
MMRESULT Scripted(const std::string& Call) {
    // With nothing queued the result is zero, which callers read as "go on". A scripted success
    // therefore does not skip the later checks; only a nonzero result ends the call.
    return static_cast<MMRESULT>(Log().Result(Call, win::MMSYSERR_NOERROR));
}

// Callers take the header off the queue first. The flags change before the message is posted, so
// its receiver finds the buffer done and free to unprepare or queue again.
void Complete(Device& D, WAVEHDR* Header) {
    Header->dwFlags = (Header->dwFlags | win::WHDR_DONE) & ~win::WHDR_INQUEUE;
    win::PostMessage(D.Callback, D.DoneMessage, static_cast<win::WPARAM>(D.Handle),
                     reinterpret_cast<win::LPARAM>(Header));
}

MMRESULT Open(Device& D, std::uintptr_t* Handle, UINT DeviceID, const win::WAVEFORMATEX* Format,
              win::DWORD_PTR Callback, win::DWORD_PTR Instance, DWORD Flags) {
    char FlagText[16];
    std::snprintf(FlagText, sizeof FlagText, "0x%x", static_cast<unsigned>(Flags));
    const std::string DeviceText =
        DeviceID == win::WAVE_MAPPER ? std::string("WAVE_MAPPER") : std::to_string(DeviceID);
    const std::string Tag =
        Format != nullptr ? "tag " + std::to_string(Format->wFormatTag) : std::string("no format");
    const std::string Call = Name(D, "Open");
    Log().Record(Call + "(" + DeviceText + ", " + Tag + ", " + FlagText + ")");

    // A scripted failure leaves the device and the caller's handle untouched.
    if (MMRESULT R = Scripted(Call))
        return R;
    if (Handle == nullptr || Format == nullptr)
        return win::MMSYSERR_INVALPARAM;
    if (DeviceID != 0 && DeviceID != win::WAVE_MAPPER)
        return win::MMSYSERR_BADDEVICEID;
    // Completion is reported by window message alone, so the window flag is required and only
    // WAVE_MAPPED may accompany it.
    if ((Flags & win::CALLBACK_WINDOW) == 0 ||
        (Flags & ~(win::CALLBACK_WINDOW | win::WAVE_MAPPED)) != 0)
        return win::MMSYSERR_INVALFLAG;
    const auto Window = reinterpret_cast<win::HWND>(Callback);
    if (win::IsWindow(Window) == win::FALSE)
        return win::MMSYSERR_INVALPARAM;
    // A second open fails until Close succeeds, even when its arguments are valid.
    if (D.Handle != 0)
        return win::MMSYSERR_ALLOCATED;

    // PCM ignores cbSize; other formats bring that many extra bytes.
    std::size_t Size = sizeof(win::WAVEFORMATEX);
    // The cap keeps the copy within a 129-byte format block, whatever cbSize claims.
    if (Format->wFormatTag != win::WAVE_FORMAT_PCM)
        Size += std::min<std::size_t>(Format->cbSize, MaxFormatExtra);
    const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Format);
    D.Last = WaveOpen{DeviceID, Flags, Window, Instance, {Bytes, Bytes + Size}};

    // A fresh number for each open makes a handle kept from before a Close fail in Known.
    D.Handle = Sim().NextHandle++;
    D.Callback = Window;
    D.Started = false;
    D.Queue.clear();
    *Handle = D.Handle;
    return win::MMSYSERR_NOERROR;
}

// Checks shared by every header call; NOERROR when the call may go on.
MMRESULT CheckHeaderCall(const Device& D, const char* CallName, std::uintptr_t Handle,
                         const WAVEHDR* pwh, UINT cbwh) {
    const bool KnownHandle = Known(D, Handle);
    const std::string Call = Name(D, CallName);
    Log().Record(Call + "(" + HeaderArgs(KnownHandle, pwh, cbwh) + ")");
    // The call is logged and its scripted result used up before any check, so malformed calls
    // count too.
    if (MMRESULT R = Scripted(Call))
        return R;
    // A bad handle outranks a bad header when both are wrong.
    if (!KnownHandle)
        return win::MMSYSERR_INVALHANDLE;
    if (pwh == nullptr || cbwh != sizeof(WAVEHDR))
        return win::MMSYSERR_INVALPARAM;
    return win::MMSYSERR_NOERROR;
}

MMRESULT Prepare(Device& D, std::uintptr_t Handle, WAVEHDR* pwh, UINT cbwh) {
    if (MMRESULT R = CheckHeaderCall(D, "PrepareHeader", Handle, pwh, cbwh))
        return R;
    // A null data pointer passes only with a zero length, since the buffer is later read or filled
    // through it.
    if (pwh->lpData == nullptr && pwh->dwBufferLength > 0)
        return win::MMSYSERR_INVALPARAM;
    pwh->dwFlags |= win::WHDR_PREPARED;
    return win::MMSYSERR_NOERROR;
}

MMRESULT Unprepare(Device& D, std::uintptr_t Handle, WAVEHDR* pwh, UINT cbwh) {
    if (MMRESULT R = CheckHeaderCall(D, "UnprepareHeader", Handle, pwh, cbwh))
        return R;
    // A queued header still belongs to the device; it must come back through Complete before it
    // can be unprepared.
    if ((pwh->dwFlags & win::WHDR_INQUEUE) != 0)
        return win::WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~win::WHDR_PREPARED;
    return win::MMSYSERR_NOERROR;
}

// Serves waveInAddBuffer and waveOutWrite. A header must be prepared and not already queued, which
// keeps the same header from standing in the queue twice.
MMRESULT Enqueue(Device& D, const char* CallName, std::uintptr_t Handle, WAVEHDR* pwh, UINT cbwh) {
    if (MMRESULT R = CheckHeaderCall(D, CallName, Handle, pwh, cbwh))
        return R;
    if ((pwh->dwFlags & win::WHDR_PREPARED) == 0)
        return win::WAVERR_UNPREPARED;
    if ((pwh->dwFlags & win::WHDR_INQUEUE) != 0)
        return win::WAVERR_STILLPLAYING;
    // Clearing the done flag lets a header go round again without being prepared anew.
    pwh->dwFlags = (pwh->dwFlags | win::WHDR_INQUEUE) & ~win::WHDR_DONE;
    D.Queue.push_back(pwh);
    return win::MMSYSERR_NOERROR;
}

// Start, Reset and Close: the calls that take the handle alone.
MMRESULT HandleCall(Device& D, const char* CallName, std::uintptr_t Handle) {
    const bool KnownHandle = Known(D, Handle);
    const std::string Call = Name(D, CallName);
    Log().Record(Call + (KnownHandle ? "()" : "(bad handle)"));
    if (MMRESULT R = Scripted(Call))
        return R;
    if (!KnownHandle)
        return win::MMSYSERR_INVALHANDLE;
    return win::MMSYSERR_NOERROR;
}

// Returns every waiting buffer, oldest first, with one message each. The handle stays open, and
// capture needs another waveInStart before it fills buffers.
MMRESULT Reset(Device& D, std::uintptr_t Handle) {
    if (MMRESULT R = HandleCall(D, "Reset", Handle))
        return R;
    D.Started = false;
    std::deque<WAVEHDR*> Outstanding;
    // The queue is emptied before the first completion is posted, so no header is both done and
    // queued.
    Outstanding.swap(D.Queue);
    for (WAVEHDR* Header : Outstanding)
        Complete(D, Header);
    return win::MMSYSERR_NOERROR;
}

MMRESULT Close(Device& D, std::uintptr_t Handle) {
    if (MMRESULT R = HandleCall(D, "Close", Handle))
        return R;
    // Closing with buffers waiting is refused, so the callback window and handle stay set for
    // their completions. Callers reset first, then close.
    if (!D.Queue.empty())
        return win::WAVERR_STILLPLAYING;
    D.Handle = 0;
    D.Callback = nullptr;
    D.Started = false;
    return win::MMSYSERR_NOERROR;
}

std::uintptr_t Value(win::HWAVEIN H) {
    return reinterpret_cast<std::uintptr_t>(H);
}
std::uintptr_t Value(win::HWAVEOUT H) {
    return reinterpret_cast<std::uintptr_t>(H);
}

} // namespace

// Returns both devices to their closed state without posting completions for queued buffers. The
// call log and its scripted results stay; CallLog::Clear empties those.
void ResetWave() {
    State& S = Sim();
    S.In = Device{"waveIn", win::MM_WIM_DATA};
    S.Out = Device{"waveOut", win::MM_WOM_DONE};
    S.NextHandle = 0x100;
    S.Written.clear();
}

// Plays the part of the driver: completes the oldest capture buffer with the given bytes. Returns
// false, changing nothing, when capture is closed, not started or has no buffer queued.
bool FillCaptureBuffer(const void* Bytes, DWORD Recorded) {
    Device& D = Sim().In;
    if (D.Handle == 0 || !D.Started || D.Queue.empty())
        return false;
    WAVEHDR* Header = D.Queue.front();
    D.Queue.pop_front();
    // The copy never passes the end of the buffer: 100 bytes offered to a 64-byte buffer copy 64.
    // With null Bytes the contents stay as they were, but the buffer still completes.
    const DWORD Copied = std::min(Recorded, Header->dwBufferLength);
    if (Copied > 0 && Bytes != nullptr)
        std::memcpy(Header->lpData, Bytes, Copied);
    Header->dwBytesRecorded = Recorded;
    Complete(D, Header);
    return true;
}

// Completes the oldest written block. Its data was already recorded by waveOutWrite, so nothing is
// copied here.
bool FinishPlayback() {
    Device& D = Sim().Out;
    if (D.Handle == 0 || D.Queue.empty())
        return false;
    WAVEHDR* Header = D.Queue.front();
    D.Queue.pop_front();
    Complete(D, Header);
    return true;
}

// A snapshot of the headers still waiting; completed ones are no longer in it.
std::vector<WAVEHDR*> QueuedCaptureBuffers() {
    return {Sim().In.Queue.begin(), Sim().In.Queue.end()};
}
std::vector<WAVEHDR*> WrittenBlocks() {
    return {Sim().Out.Queue.begin(), Sim().Out.Queue.end()};
}
// Holds every block accepted since the last ResetWave, finished or not, whereas WrittenBlocks
// lists only those still waiting.
const std::vector<std::vector<std::uint8_t>>& WrittenData() {
    return Sim().Written;
}

std::optional<WaveOpen> LastWaveInOpen() {
    return Sim().In.Last;
}
std::optional<WaveOpen> LastWaveOutOpen() {
    return Sim().Out.Last;
}
bool WaveInIsOpen() {
    return Sim().In.Handle != 0;
}
bool WaveOutIsOpen() {
    return Sim().Out.Handle != 0;
}

} // namespace sim

namespace win {

using sim::Value;

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen) {
    std::uintptr_t Handle = 0;
    MMRESULT R = sim::Open(sim::Sim().In, phwi != nullptr ? &Handle : nullptr, uDeviceID, pwfx,
                           dwCallback, dwInstance, fdwOpen);
    // Success implies that phwi is not null, because Open rejects the null pointer passed on for
    // it.
    if (R == MMSYSERR_NOERROR)
        *phwi = reinterpret_cast<HWAVEIN>(Handle);
    return R;
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return sim::Prepare(sim::Sim().In, Value(hwi), pwh, cbwh);
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return sim::Unprepare(sim::Sim().In, Value(hwi), pwh, cbwh);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return sim::Enqueue(sim::Sim().In, "AddBuffer", Value(hwi), pwh, cbwh);
}

MMRESULT waveInStart(HWAVEIN hwi) {
    sim::Device& D = sim::Sim().In;
    if (MMRESULT R = sim::HandleCall(D, "Start", Value(hwi)))
        return R;
    // Buffers may be queued before or after this; either way they wait for FillCaptureBuffer.
    D.Started = true;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN hwi) {
    return sim::Reset(sim::Sim().In, Value(hwi));
}
MMRESULT waveInClose(HWAVEIN hwi) {
    return sim::Close(sim::Sim().In, Value(hwi));
}

MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen) {
    std::uintptr_t Handle = 0;
    MMRESULT R = sim::Open(sim::Sim().Out, phwo != nullptr ? &Handle : nullptr, uDeviceID, pwfx,
                           dwCallback, dwInstance, fdwOpen);
    if (R == MMSYSERR_NOERROR)
        *phwo = reinterpret_cast<HWAVEOUT>(Handle);
    return R;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return sim::Prepare(sim::Sim().Out, Value(hwo), pwh, cbwh);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return sim::Unprepare(sim::Sim().Out, Value(hwo), pwh, cbwh);
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    MMRESULT R = sim::Enqueue(sim::Sim().Out, "Write", Value(hwo), pwh, cbwh);
    // Only accepted writes are kept; a scripted failure or a refused header adds nothing.
    if (R == MMSYSERR_NOERROR) {
        const auto* Bytes = reinterpret_cast<const std::uint8_t*>(pwh->lpData);
        // Copies the bytes at the time of the write, so the caller may reuse the buffer later
        // without altering what the test sees.
        sim::Sim().Written.emplace_back(Bytes, Bytes + pwh->dwBufferLength);
    }
    return R;
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
    return sim::Reset(sim::Sim().Out, Value(hwo));
}
MMRESULT waveOutClose(HWAVEOUT hwo) {
    return sim::Close(sim::Sim().Out, Value(hwo));
}

} // namespace win
