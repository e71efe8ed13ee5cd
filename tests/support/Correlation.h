// test::Correlate: finds a known sound in a recording by normalised cross-correlation.
#pragma once

#include <cstdint>
#include <vector>

namespace test {

struct TCorrelation {
    double Value = 0; // normalised correlation at the best lag, -1..1
    long Lag = 0;     // where Reference starts in Signal, in samples
};

// The lag in [MinLag, MaxLag] where Reference best matches Signal, by the correlation of
// Reference with the stretch of Signal under it (zero outside Signal), divided by both
// energies; the value does not depend on gain. A stretch quieter than one unit RMS counts
// as no match, so digital silence never matches anything. Works through an FFT, so a
// few seconds of sound against a few seconds of lag take milliseconds.
TCorrelation Correlate(const std::vector<std::int16_t>& Signal,
                       const std::vector<std::int16_t>& Reference, long MinLag, long MaxLag);

} // namespace test
