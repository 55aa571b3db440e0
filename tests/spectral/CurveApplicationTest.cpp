// What reaches the audio from the gain curves, through the whole stage:
// switches and bypass select the curves, constant curves scale the signal,
// and bins above 393 follow bin 393.
#include "SpectralTestSupport.h"

#include <gtest/gtest.h>

using namespace spectral_test;

namespace
{
struct SwitchCase
{
    const char* name;
    bool denoiseOn;
    bool eqOn;
    bool bypass;
    float denoiseValue; // whole curve, natural-log attenuation
    float eqValue;
    float expectedGain;
};

class CurveSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P (CurveSwitches, ScaleAFullScaleSineAsSelected)
{
    const auto c = GetParam();
    auto enhancer = std::make_unique<SpectralEnhancer>();
    ProcessingSettings settings;
    settings.denoiseOn = c.denoiseOn;
    settings.eqOn = c.eqOn;
    settings.bypass = c.bypass;
    enhancer->settings = &settings;
    enhancer->linked = true; // a follower applies the curves it is given and runs no network
    enhancer->denoiseGain.fill (c.denoiseValue);
    enhancer->eqCurve.fill (c.eqValue);

    const auto input = sine (48000, 997.0, 1.0f);
    const auto output = runInBlocks (*enhancer, input, 512);

    // From the first sample that two full frames cover.
    EXPECT_LT (maxDelayedError (input, output, steadyDelay, c.expectedGain, steadyDelay + 1024), 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (Cases, CurveSwitches, ::testing::Values (
    SwitchCase { "ModulesOffIgnoreCurves",  false, false, false, 1.0f,  0.5f,  1.0f },
    SwitchCase { "ModulesOnZeroCurves",     true,  true,  false, 0.0f,  0.0f,  1.0f },
    SwitchCase { "DenoiseOnly",             true,  false, false, 1.0f,  0.5f,  std::exp (-1.0f) },
    SwitchCase { "EqOnly",                  false, true,  false, 1.0f,  0.5f,  std::exp (-0.5f) },
    SwitchCase { "BothAdd",                 true,  true,  false, 1.0f,  0.5f,  std::exp (-1.5f) },
    SwitchCase { "EqRaisesAgainstDenoise",  true,  true,  false, 0.25f, -0.5f, std::exp (0.25f) },
    SwitchCase { "BypassIgnoresCurves",     true,  true,  true,  1.0f,  0.5f,  1.0f }
), [] (const auto& info) { return std::string (info.param.name); });

struct HighBinCase { int sineBin; float expectedGain; };

class BinsAboveTheCurve : public ::testing::TestWithParam<HighBinCase> {};

TEST_P (BinsAboveTheCurve, FollowBin393)
{
    const auto c = GetParam();
    auto enhancer = std::make_unique<SpectralEnhancer>();
    ProcessingSettings settings;
    settings.denoiseOn = true;
    settings.eqOn = false;
    enhancer->settings = &settings;
    enhancer->linked = true; // a follower applies the curves it is given and runs no network
    enhancer->denoiseGain.fill (0.0f);
    enhancer->denoiseGain[393] = 1.0f;

    // A bin-centred sine touches only its own bin and the two beside it.
    const auto input = sine (48000, binFrequencyHz (c.sineBin), 0.5f);
    const auto output = runInBlocks (*enhancer, input, 512);
    EXPECT_LT (maxDelayedError (input, output, steadyDelay, c.expectedGain, steadyDelay + 1024), 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (Cases, BinsAboveTheCurve, ::testing::Values (
    HighBinCase { 100, 1.0f },
    HighBinCase { 395, std::exp (-1.0f) },
    HighBinCase { 600, std::exp (-1.0f) },
    HighBinCase { 1000, std::exp (-1.0f) }
));
}
