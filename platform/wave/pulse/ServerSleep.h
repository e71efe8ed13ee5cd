// The main thread's loop can sleep through the sound server's traffic: PulseAudio hands a record
// stream every post of its source (200 to 450 a second) whatever its fragment, and reading each
// post as it comes wakes the thread as often. While asleep to the server, every other descriptor
// (the datagram socket, the display) is still watched; what the server sent waits in its socket
// and is read in one go when the sleep ends.
#pragma once

#include <chrono>

struct pa_mainloop_api;

namespace wave::pulse {

// The main loop's interface for the connection, noting the server's descriptors.
pa_mainloop_api* SleepyApi();

// Lets the loop's source for the server be entered while it dispatches; call from one of
// libpulse's callbacks.
void LetServerSourceRecurse();

// Until When the loop does not wake for the server's descriptors, unless an answer is awaited.
void SleepThroughServerUntil(std::chrono::steady_clock::time_point When);

// Between these two the loop stays awake to the server: a reply or a stream's readiness is due.
void AwaitServer();
void ServerAnswered();

} // namespace wave::pulse
