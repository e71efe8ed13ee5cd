// The message of a failed wave call: the call's name followed by the text for its result code.
#pragma once

#include "platform/wave/mmsystem.h"

#include <string>

std::string WaveErrorMessage(const char* Name, win::MMRESULT Code);
