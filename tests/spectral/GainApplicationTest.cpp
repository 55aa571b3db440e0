// One bin's new magnitude from its magnitude and the curves the switches select.
#include "processor/ProcessingSettings.h"
#include "spectral/GainCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// One switch combination and the log gain it must add to a bin at log magnitude -3. bin chooses
// which curve entry applies.
struct ApplicationCase
{
    const char* name;
    bool hasSettings;
    bool denoiseOn;
    bool eqOn;
    bool bypass;
    int bin;
    float expectedLogGain; // added to the bin's log magnitude
};

class GainApplication : public ::testing::TestWithParam<ApplicationCase> {};

TEST_P (GainApplication, SubtractsTheActiveCurves)
{
    const auto c = GetParam();
    ProcessingSettings settings;
    settings.denoiseOn = c.denoiseOn;
    settings.eqOn = c.eqOn;
    settings.bypass = c.bypass;

    // denoise rises with the bin so the result shows which entry was read, for example 0.1 at bin
    // 100. eq is flat at -0.5.
    GainCurves::Curve denoise {}, eq {};
    for (int i = 0; i < GainCurves::curveLength; ++i)
    {
        denoise[(std::size_t) i] = 0.001f * (float) i; // 0.393 at the top
        eq[(std::size_t) i] = -0.5f;
    }

    GainCurves::LinearGains gains;
    // With hasSettings false, activeCurves gets nullptr, meaning no settings have arrived yet, and
    // no curve may apply.
    GainCurves::linearGains (GainCurves::activeCurves (c.hasSettings ? &settings : nullptr, denoise, eq), gains);
    const float logMagnitude = -3.0f;
    // Example, BothOn at bin 100: denoise 0.1 and eq -0.5 are both subtracted, giving -3 - 0.1 +
    // 0.5 = -2.6, so the result must be e^-2.6. Bins 394 and 1024 expect bin 393's -0.393.
    EXPECT_NEAR (GainCurves::gainedMagnitude (std::exp (logMagnitude), GainCurves::gainForBin (gains, c.bin)),
                 std::exp (logMagnitude + c.expectedLogGain), 1e-7f);
}

INSTANTIATE_TEST_SUITE_P (Cases, GainApplication, ::testing::Values (
    ApplicationCase { "BothOn",          true,  true,  true,  false, 100,  -0.1f + 0.5f },
    ApplicationCase { "DenoiseOnly",     true,  true,  false, false, 100,  -0.1f },
    ApplicationCase { "EqOnly",          true,  false, true,  false, 100,  0.5f },
    ApplicationCase { "BothOff",         true,  false, false, false, 100,  0.0f },
    ApplicationCase { "Bypass",          true,  true,  true,  true,  100,  0.0f },
    ApplicationCase { "NoSettingsYet",   false, true,  true,  false, 100,  0.0f },
    ApplicationCase { "Bin393",          true,  true,  false, false, 393,  -0.393f },
    ApplicationCase { "Bin394UsesBin393", true, true,  false, false, 394,  -0.393f },
    ApplicationCase { "Bin1024UsesBin393", true, true, false, false, 1024, -0.393f }
), [] (const auto& info) { return std::string (info.param.name); });

// A magnitude without a usable logarithm reads as the log floor, so a gain
// raises it from e^-20 exactly as it would a floor bin.
TEST (GainApplication, UnusableMagnitudesComeBackAtEToTheMinus20)
{
    const float unusable[] { 0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() };
    for (const float magnitude : unusable)
    {
        // Gain 1 leaves e^-20 as it is. Gain e^0.5 adds 0.5 in the log domain, giving e^-19.5.
        EXPECT_FLOAT_EQ (GainCurves::gainedMagnitude (magnitude, 1.0f), std::exp (-20.0f)) << magnitude;
        EXPECT_FLOAT_EQ (GainCurves::gainedMagnitude (magnitude, std::exp (0.5f)), std::exp (-19.5f)) << magnitude;
    }
}

TEST (GainApplication, NaNResultBecomesZero)
{
    GainCurves::Curve denoise {};
    denoise.fill (std::numeric_limits<float>::quiet_NaN());
    GainCurves::LinearGains gains;
    // { &denoise, nullptr } applies only the denoise curve. A NaN gain must yield 0 rather than
    // pass NaN into the output.
    GainCurves::linearGains ({ &denoise, nullptr }, gains);
    EXPECT_EQ (GainCurves::gainedMagnitude (std::exp (-1.0f), GainCurves::gainForBin (gains, 7)), 0.0f);
}
}
