// The counters' arithmetic on their captions.
#include "app/CallControl.h"

#include <gtest/gtest.h>

namespace {

TEST(CounterAfter, ReadsTheCaptionAsAWhole32BitNumber) {
    struct Case {
        const char* Caption;
        std::int32_t Bytes;
        const char* After;
    };
    const Case Cases[] = {
        {"0", 195, "195"},
        {" 12\t", 195, "207"}, // blanks round the number
        {"+5", 1, "6"},
        {"-5", 1, "-4"},
        {"", 195, "195"}, // no number: counts from 0
        {"12a", 195, "195"},
        {"1 2", 195, "195"},
        {"+-5", 1, "1"},
        {"0x10", 1, "1"},
        {"2147483648", 1, "1"},             // past the 32-bit range: no number
        {"2147483422", 225, "2147483647"},  // reaches the largest value exactly
        {"2147483500", 225, "2147483647"},  // would pass it
        {"-2147483648", -1, "-2147483648"}, // and the smallest
        {"٣", 1, "1"},                      // digits of other scripts are no number
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Caption);
        EXPECT_EQ(CounterAfter(C.Caption, C.Bytes), C.After);
    }
}

} // namespace
