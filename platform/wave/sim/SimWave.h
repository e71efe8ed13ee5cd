// The simulated wave-in and wave-out devices: how a test drives them and what it can ask them.
//
// The win::wave* calls of platform/wave/mmsystem.h, run on the main thread. There is one wave-in
// device, open at most once at a time, and any number of wave-out handles may be open at once, as
// the wave-out devices of Windows are mixed into one output. Wave-out handles are numbered 1, 2,
// ... in the order of their opening since ResetWave. Every call is recorded in sim::Log() as its
// name and arguments, a header shown by its dwBufferLength and never by its address:
//
//   waveInOpen(0, tag 49, 0x10004)            device (0 or WAVE_MAPPER), format tag, flags in hex
//   waveInOpen(WAVE_MAPPER, tag 1, 0x10000)
//   waveInPrepareHeader(225)  waveInAddBuffer(225)  waveInUnprepareHeader(225)
//   waveInStart()  waveInReset()  waveInClose()
//   waveOutOpen(0, tag 49, 0x10004)
//   waveOutPrepareHeader(65)  waveOutWrite(65)  waveOutUnprepareHeader(65)
//   waveOutReset()  waveOutClose()
//
// While more than one wave-out handle is open, a wave-out call on an open handle names it as its
// first argument: "waveOutWrite(h2, 65)", "waveOutReset(h2)" (an open never does). A call with an
// unknown handle shows "bad handle" as its first argument, a null header "null", a cbwh other than
// sizeof(WAVEHDR) a trailing "cbwh N".
//
// Results: sim::Log().Script("waveOutWrite", 32) makes the next waveOutWrite return 32 and do
// nothing else. Unscripted calls do what Windows does and refuse misuse with its codes:
//   unknown handle                                    MMSYSERR_INVALHANDLE
//   null pointer, cbwh < sizeof(WAVEHDR), callback
//   that is no window, null data with a length        MMSYSERR_INVALPARAM
//   flags other than [CALLBACK_WINDOW] [| WAVE_MAPPED] MMSYSERR_INVALFLAG
//   device other than 0 or WAVE_MAPPER                MMSYSERR_BADDEVICEID
//   a format other than PCM, not mapped               WAVERR_BADFORMAT
//   wave-in open while it is open                     MMSYSERR_ALLOCATED
//   add/write of an unprepared header                 WAVERR_UNPREPARED
//   add/write/unprepare of a queued header, close
//   with buffers still queued                         WAVERR_STILLPLAYING
//
// Buffers stay queued until the test completes them with FillCaptureBuffer or FinishPlayback, or
// until waveInReset/waveOutReset returns them all. A completed buffer gets WHDR_DONE, loses
// WHDR_INQUEUE and its notification (MM_WIM_DATA or MM_WOM_DONE, WParam the device handle, LParam
// the header) is posted to the callback window, if there is one (CALLBACK_NULL: none);
// test::ProcessPostedMessages() delivers it.
#pragma once

#include "platform/wave/mmsystem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Closes every device and forgets their buffers (posting nothing), the written data and the last
// opens; handles are numbered afresh. The call log is sim::Log().Clear()'s business.
void ResetWave();

// The device records into its oldest queued buffer: copies min(Recorded, dwBufferLength) bytes from
// Bytes (may be null when Recorded is 0), sets dwBytesRecorded to Recorded, even past the buffer's
// length as a faulty driver might, and posts MM_WIM_DATA. False, with nothing done, when wave-in
// is not open and started or has no buffer queued.
bool FillCaptureBuffer(const void* Bytes, win::DWORD Recorded);

// The oldest block written to any open wave-out handle, or to the handle numbered WaveOut, has
// been played: posts MM_WOM_DONE. False when there is none.
bool FinishPlayback();
bool FinishPlayback(int WaveOut);

// Buffers queued at wave-in, and blocks written to wave-out (to any handle, or to the handle
// numbered WaveOut) and not yet played, oldest first. Valid only until the device returns them.
std::vector<win::WAVEHDR*> QueuedCaptureBuffers();
std::vector<win::WAVEHDR*> WrittenBlocks();
std::vector<win::WAVEHDR*> WrittenBlocks(int WaveOut);

// A copy of the bytes of every block written since ResetWave, to any wave-out handle or to the
// one numbered WaveOut (also after it was closed), in order of writing.
const std::vector<std::vector<std::uint8_t>>& WrittenData();
const std::vector<std::vector<std::uint8_t>>& WrittenData(int WaveOut);

// The last name that wave::SetStreamName gave the wave-out handle numbered WaveOut (also after it
// was closed); empty when it was given none. Naming is not logged: it is no wave-out call.
std::string StreamName(int WaveOut);

// The numbers of the open wave-out handles, in the order of their opening.
std::vector<int> OpenWaveOuts();

struct WaveOpen {
    win::UINT DeviceID;
    win::DWORD Flags;
    win::HWND Callback;
    win::DWORD_PTR Instance;
    std::vector<std::uint8_t> Format; // the WAVEFORMATEX and its cbSize extra bytes
};

// The arguments of the last successful open of each direction since ResetWave.
std::optional<WaveOpen> LastWaveInOpen();
std::optional<WaveOpen> LastWaveOutOpen();

bool WaveInIsOpen();
bool WaveOutIsOpen(); // any wave-out handle

} // namespace sim
