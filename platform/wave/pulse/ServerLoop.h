// The main loop's interface for the sound server's connection: a GLib source of the main thread's
// default context (Qt's own loop on Linux) that runs libpulse's events.
//
// libpulse reads its socket one part of a message per event, and PulseAudio hands a record stream
// every post of its source (200 to 450 a second). One turn of the loop per part cost more than
// all the rest of a call, so each turn reads and handles all that waits. And the loop can sleep
// through the server's traffic: while asleep to the server, every other descriptor (the datagram
// socket, the display) is still watched, and what the server sent waits in its socket for the
// sleep's end.
#pragma once

#include <chrono>

struct pa_mainloop_api;

namespace wave::pulse {

// One for the process, made at the first call.
pa_mainloop_api* ServerLoopApi();

// Until When the loop does not wake for the server's descriptors, unless an answer is awaited.
void SleepThroughServerUntil(std::chrono::steady_clock::time_point When);

// Between these two the loop stays awake to the server: a reply or a stream's readiness is due.
void AwaitServer();
void ServerAnswered();

} // namespace wave::pulse
