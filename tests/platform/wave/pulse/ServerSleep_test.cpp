// The main loop that the sound server's connection runs on, without a server: its timers.
#include "platform/wave/pulse/ServerSleep.h"

#include <glib.h>
#include <pulse/mainloop-api.h>
#include <pulse/timeval.h>

#include <gtest/gtest.h>

// libpulse's GLib source asks the loop to wait for its next timer in whole milliseconds, rounded
// down: without more, the loop ran empty turns for the rest of each millisecond, dozens at a time.
TEST(ServerSleep, ATimerTakesTheLoopAFewTurnsNotASpin) {
    pa_mainloop_api* Api = wave::pulse::SleepyApi();
    ASSERT_NE(Api, nullptr);
    for (const pa_usec_t Wait : {1500u, 5500u, 12900u}) {
        bool Fired = false;
        timeval When;
        pa_timeval_add(pa_gettimeofday(&When), Wait);
        pa_time_event* Event = Api->time_new(
            Api, &When,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* F) {
                *static_cast<bool*>(F) = true;
            },
            &Fired);
        int Turns = 0;
        while (!Fired && Turns < 1000) {
            g_main_context_iteration(nullptr, TRUE);
            ++Turns;
        }
        Api->time_free(Event);
        EXPECT_TRUE(Fired);
        EXPECT_LE(Turns, 3) << "turns of the loop for a timer " << Wait << " us ahead";
    }
}
