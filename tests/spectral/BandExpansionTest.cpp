#include "spectral/GainCurves.h"

#include <gtest/gtest.h>

namespace
{
struct ExpansionCase { int bin; float maxAttenuation; float expected; };

class BandExpansion : public ::testing::TestWithParam<ExpansionCase> {};

// Band b carries the value b + 0.5, so each bin shows which band it came from.
TEST_P (BandExpansion, SpreadsBandsOverBinsAndBoundsAttenuation)
{
    const auto c = GetParam();
    GainCurves::BandValues bands {};
    for (int b = 0; b < GainCurves::numBands; ++b)
        bands[(std::size_t) b] = (float) b + 0.5f;

    GainCurves::Curve raw {};
    GainCurves::expandBandsToBins (bands, c.maxAttenuation, raw);
    EXPECT_FLOAT_EQ (raw[(std::size_t) c.bin], c.expected);
}

INSTANTIATE_TEST_SUITE_P (Cases, BandExpansion, ::testing::Values (
    ExpansionCase { 0, 1000.0f, 13.0f },   // bins 0 and 1 ignore the network
    ExpansionCase { 1, 1000.0f, 13.0f },
    ExpansionCase { 1, 2.5f, 2.5f },
    ExpansionCase { 1, 0.0f, 0.0f },
    ExpansionCase { 2, 1000.0f, 2.5f },    // one bin per band
    ExpansionCase { 29, 1000.0f, 29.5f },
    ExpansionCase { 30, 1000.0f, 30.5f },  // two bins per band
    ExpansionCase { 31, 1000.0f, 30.5f },
    ExpansionCase { 32, 1000.0f, 31.5f },
    ExpansionCase { 89, 1000.0f, 59.5f },
    ExpansionCase { 90, 1000.0f, 60.5f },  // four bins per band
    ExpansionCase { 93, 1000.0f, 60.5f },
    ExpansionCase { 94, 1000.0f, 61.5f },
    ExpansionCase { 329, 1000.0f, 119.5f },
    ExpansionCase { 330, 1000.0f, 120.5f }, // eight bins per band
    ExpansionCase { 337, 1000.0f, 120.5f },
    ExpansionCase { 338, 1000.0f, 121.5f },
    ExpansionCase { 393, 1000.0f, 127.5f },
    ExpansionCase { 100, 2.0f, 2.0f },      // bounded
    ExpansionCase { 100, 0.0f, 0.0f }
));

TEST (BandExpansion, RaisesPassUnbounded)
{
    GainCurves::BandValues bands {};
    bands.fill (-3.0f);
    GainCurves::Curve raw {};
    GainCurves::expandBandsToBins (bands, 0.0f, raw);

    EXPECT_EQ (raw[0], 0.0f);
    for (int bin = 2; bin < GainCurves::curveLength; ++bin)
        ASSERT_EQ (raw[(std::size_t) bin], -3.0f) << "bin " << bin;
}
}
