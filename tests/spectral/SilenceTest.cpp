// Digital silence stays exactly silent and costs no inverse transform, unless
// a curve raises bins above the floor.
#include "SpectralTestSupport.h"

#include <gtest/gtest.h>

using namespace spectral_test;

namespace
{
struct SilenceCase
{
    const char* name;
    bool denoiseOn;
    bool eqOn;
    bool bypass;
    float denoiseValue;
    float eqValue;
    bool expectExactZeros;
};

class SilentInput : public ::testing::TestWithParam<SilenceCase> {};

TEST_P (SilentInput, GivesExactZerosWithoutInverseTransforms)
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

    const std::vector<float> input (30 * 1024, 0.0f);
    const auto output = runInBlocks (*enhancer, input, 512);
    ASSERT_GT (enhancer->framesProcessed(), 25);

    if (c.expectExactZeros)
    {
        EXPECT_EQ (enhancer->inverseTransforms(), 0);
        for (std::size_t n = 0; n < output.size(); ++n)
            ASSERT_EQ (output[n], 0.0f) << "pull " << n;
    }
    else
    {
        EXPECT_EQ (enhancer->inverseTransforms(), enhancer->framesProcessed());
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, SilentInput, ::testing::Values (
    SilenceCase { "ModulesOff",         false, false, false, 0.0f, 0.0f,  true },
    SilenceCase { "ModulesOnZeroCurves", true, true,  false, 0.0f, 0.0f,  true },
    SilenceCase { "Attenuating",        true,  true,  false, 2.0f, 1.0f,  true },
    SilenceCase { "Bypass",             true,  true,  true,  0.0f, -3.0f, true },
    SilenceCase { "EqRaise",            false, true,  false, 0.0f, -0.5f, false }
), [] (const auto& info) { return std::string (info.param.name); });

TEST (SilentInput, AfterSoundReturnsToExactZeros)
{
    auto enhancer = std::make_unique<SpectralEnhancer>();
    const auto settings = modulesOff();
    enhancer->settings = &settings;

    auto input = noise (20 * 1024, 9, 0.5f);
    input.resize (40 * 1024, 0.0f);
    const auto output = runInBlocks (*enhancer, input, 512);

    // Once the last frame that overlaps the noise has left the overlap-add
    // (input 21504 on), everything is exactly zero; before that, rounding
    // from the noisy frame's tail still shows at around 1e-8.
    for (std::size_t n = 21 * 1024 + steadyDelay; n < output.size(); ++n)
        ASSERT_EQ (output[n], 0.0f) << "pull " << n;
    const auto transformsSoFar = enhancer->inverseTransforms();
    runInBlocks (*enhancer, std::vector<float> (8192, 0.0f), 512);
    EXPECT_EQ (enhancer->inverseTransforms(), transformsSoFar);
}
}

namespace
{
// With both networks running, long silence zeroes the raw curves; the
// noise-reduction smoothing must then give exactly zero (not a rounding
// residue below zero, which would lift silent bins above the floor and
// resynthesise every frame), so silence stays exact and costs no transform.
TEST (SilentInput, WithNetworksRunningReturnsToExactZeros)
{
    auto enhancer = std::make_unique<SpectralEnhancer>();
    ProcessingSettings settings;
    settings.denoiseAmount = 1.0f;
    settings.eqAmount = 1.0f;
    enhancer->settings = &settings;

    auto input = noise (20 * 1024, 3, 0.3f);
    input.resize (60 * 1024, 0.0f);
    const auto output = runInBlocks (*enhancer, input, 512);

    for (float g : enhancer->denoiseGain)
        ASSERT_EQ (g, 0.0f);
    for (float g : enhancer->eqCurve)
        ASSERT_EQ (g, 0.0f);
    for (std::size_t n = 48 * 1024; n < output.size(); ++n) // after ten silent frames and the delay
        ASSERT_EQ (output[n], 0.0f) << "pull " << n;

    const auto transformsSoFar = enhancer->inverseTransforms();
    runInBlocks (*enhancer, std::vector<float> (8192, 0.0f), 512);
    EXPECT_EQ (enhancer->inverseTransforms(), transformsSoFar);
}
}
