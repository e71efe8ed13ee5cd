/*
 * Turns the result code of a failed wave or codec call into one line of text that starts with the
 * call's name, using a fixed sentence for the codes it knows and the bare number for the rest.
 */
#include "audio/WaveError.h"

#include <cstdint>

namespace {

// Each text begins with the blank that separates it from the name.
const char* ErrorText(win::MMRESULT Code) {
    switch (Code) {
    case win::MMSYSERR_BADDEVICEID:
        return " The specified resource does not exist.";
    case win::MMSYSERR_ALLOCATED:
        return " The specified resource is already in use.";
    case win::MMSYSERR_INVALHANDLE:
        return " The specified handle is invalid.";
    case win::MMSYSERR_NODRIVER:
        return " A suitable driver is not available to provide valid format selections.";
    case win::MMSYSERR_NOMEM:
        return " The system is unable to allocate resources.";
    case win::MMSYSERR_INVALFLAG:
        return " At least one flag is invalid.";
    case win::MMSYSERR_INVALPARAM:
        return " At least one parameter is invalid.";
    case win::WAVERR_BADFORMAT:
        return " Unsupported audio format.";
    case win::WAVERR_SYNC:
        return " The specified device does not support asynchronous operation.";
    case win::ACMERR_NOTPOSSIBLE:
        return " The requested operation cannot be performed.";
    case win::ACMERR_BUSY:
        return " The conversion stream is already in use.";
    case win::ACMERR_UNPREPARED:
        return " Cannot perform this action on a header that has not been prepared.";
    default:
        // Null makes WaveErrorMessage fall back to the number.
        return nullptr;
    }
}

} // namespace

// The name "WaveOutOpen" with MMSYSERR_ALLOCATED gives "WaveOutOpen The specified resource is
// already in use."; a code without a text of its own is printed as a signed number, so one above
// 0x7FFFFFFF comes out negative.
std::string WaveErrorMessage(const char* Name, win::MMRESULT Code) {
    if (const char* Text = ErrorText(Code))
        return std::string(Name) + Text;
    // "%s raised an unknown error (code #%d)"
    return std::string(Name) + " raised an unknown error (code #" +
           std::to_string(static_cast<std::int32_t>(Code)) + ")";
}
