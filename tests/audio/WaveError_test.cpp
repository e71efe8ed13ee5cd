// The messages of failed wave calls: the call's name and the fixed text for each result code.
#include "audio/WaveError.h"

#include <gtest/gtest.h>

// Checks the text that WaveErrorMessage builds from a call's name and a result code, both for
// codes with a fixed text and for codes that fall back to the generic one.
TEST(WaveErrorMessage, NamesTheCallAndTheResultCode) {
    // The codes are plain numbers, so the table does not lean on the named constants. The last row
    // pins the sign of the fallback: 0xFFFFFFFF comes out as -1, so the unsigned code is printed
    // as a signed 32-bit value.
    const std::pair<win::MMRESULT, const char*> Cases[] = {
        {2, "WaveOutOpen The specified resource does not exist."},
        {4, "WaveOutOpen The specified resource is already in use."},
        {5, "WaveOutOpen The specified handle is invalid."},
        {6, "WaveOutOpen A suitable driver is not available to provide valid format selections."},
        {7, "WaveOutOpen The system is unable to allocate resources."},
        {10, "WaveOutOpen At least one flag is invalid."},
        {11, "WaveOutOpen At least one parameter is invalid."},
        {32, "WaveOutOpen Unsupported audio format."},
        {35, "WaveOutOpen The specified device does not support asynchronous operation."},
        {512, "WaveOutOpen The requested operation cannot be performed."},
        {513, "WaveOutOpen The conversion stream is already in use."},
        {514, "WaveOutOpen Cannot perform this action on a header that has not been prepared."},
        // Codes without a text of their own.
        {1, "WaveOutOpen raised an unknown error (code #1)"},
        {3, "WaveOutOpen raised an unknown error (code #3)"},
        {33, "WaveOutOpen raised an unknown error (code #33)"},
        {34, "WaveOutOpen raised an unknown error (code #34)"},
        {515, "WaveOutOpen raised an unknown error (code #515)"},
        {0xFFFFFFFFu, "WaveOutOpen raised an unknown error (code #-1)"},
    };
    for (const auto& [Code, Message] : Cases)
        EXPECT_EQ(WaveErrorMessage("WaveOutOpen", Code), Message) << "code " << Code;
    // A second name, this one with a hyphen, shows that the name is put in front as given and is
    // not part of the text.
    EXPECT_EQ(WaveErrorMessage("WaveIn-Start", 1),
              "WaveIn-Start raised an unknown error (code #1)");
}
