/*
 * Runs the two holders around the embedded models one frame at a time: each process call takes a
 * frame of magnitudes and the settings, writes a curve bounded by maxAttenuation into a shared
 * GainCurves::Curve and carries recurrent state to the next call, and the noise holder also sets
 * speech activity. Every test builds its own Holders, so no state crosses tests.
 */
#include "processor/ProcessingSettings.h"
#include "spectral/EmbeddedModels.h"
#include "spectral/EqualisationNetwork.h"
#include "spectral/NoiseReductionNetwork.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
// Discards every message the model loaders log.
nn::Model::Logger quiet()
{
    return [] (const std::string&) {};
}

// Magnitudes of at most 0.04 that ripple across bins, fall off with bin index and shift with the
// frame number.
std::vector<float> voicedMagnitudes (int frame)
{
    std::vector<float> magnitudes (BandFeatures::numInputBins);
    for (int bin = 0; bin < (int) magnitudes.size(); ++bin)
        magnitudes[(size_t) bin] = 0.02f * (1.0f + std::sin (0.3f * (float) bin + 0.5f * (float) frame)) / (1.0f + 0.02f * (float) bin);
    return magnitudes;
}

struct Holders
{
    NoiseReductionNetwork noise { EmbeddedModels::loadNoiseReduction (quiet()) };
    EqualisationNetwork equalisation { EmbeddedModels::loadEqualisation (quiet()) };
    ProcessingSettings settings;
    std::atomic<float> speechActivity { 0.0f };
    GainCurves::Curve raw {};
};
} // namespace

TEST (NetworkHolders, NoiseModeSettings)
{
    struct Case { int mode; float amount; float maxAttenuation; float strength; };
    // Worked rows: mode 0 gives 2.5 × amount (0.5 → 1.25) with strength 0.9, mode 1 gives 2 ×
    // amount with 0.7, mode 2 gives 1.5 × amount with 0.5, and mode 7 expects the third argument,
    // 8, with strength 0.5.
    const Case cases[] = { { 0, 0.5f, 1.25f, 0.9f }, { 0, 1.0f, 2.5f, 0.9f }, { 1, 0.25f, 0.5f, 0.7f },
                           { 2, 1.0f, 1.5f, 0.5f }, { 2, 0.0f, 0.0f, 0.5f }, { 7, 0.3f, 8.0f, 0.5f } };
    for (const auto& c : cases)
    {
        const auto settings = NoiseReductionNetwork::modeSettings (c.mode, c.amount, 8.0f);
        EXPECT_FLOAT_EQ (settings.maxAttenuation, c.maxAttenuation) << c.mode << " " << c.amount;
        EXPECT_FLOAT_EQ (settings.strength, c.strength) << c.mode;
    }
}

TEST (NetworkHolders, EmbeddedModelsHaveTheExpectedInterfaces)
{
    Holders holders;
    // The names and parameter counts pin exactly which embedded models are loaded.
    EXPECT_EQ (holders.noise.getModel().name(), "functional_1");
    EXPECT_EQ (holders.equalisation.getModel().name(), "model_2");
    EXPECT_EQ (holders.noise.getModel().parameterCount(), 942439u);
    EXPECT_EQ (holders.equalisation.getModel().parameterCount(), 832389u);
}

TEST (NetworkHolders, NoiseReductionRunsCarriesStateAndBoundsTheCurve)
{
    Holders h;
    h.settings.noiseExpert = 1.0f;
    h.settings.denoiseAmount = 0.5f;
    for (int frame = 0; frame < 3; ++frame)
        h.noise.process (voicedMagnitudes (frame).data(), h.settings, h.speechActivity, h.raw);

    EXPECT_EQ (h.noise.silentFrameCount, 0);
    // 1.0 matches the mode-1 row above at amount 0.5, that is 2 × 0.5.
    EXPECT_FLOAT_EQ (h.noise.maxAttenuation, 1.0f);
    EXPECT_FLOAT_EQ (h.raw[0], 1.0f) << "bins 0 and 1 take the bound";
    for (float value : h.raw)
    {
        ASSERT_TRUE (std::isfinite (value));
        ASSERT_LE (value, 1.0f);
    }
    EXPECT_GT (h.speechActivity.load(), 0.0f);
    // After three frames some recurrent state must be nonzero, so the holder writes its state back
    // between calls.
    EXPECT_NE (std::count (h.noise.recurrentState.begin(), h.noise.recurrentState.end(), 0.0f), (long) h.noise.recurrentState.size());
}

TEST (NetworkHolders, NonFiniteStateEntersAsZero)
{
    Holders a, b;
    // Both start with the same silent count, so the only difference between the two runs is the
    // state planted in a.
    a.noise.silentFrameCount = b.noise.silentFrameCount = 0;
    a.noise.recurrentState.fill (std::numeric_limits<float>::quiet_NaN());
    a.noise.recurrentState[5] = std::numeric_limits<float>::infinity();
    const auto magnitudes = voicedMagnitudes (0);
    a.noise.process (magnitudes.data(), a.settings, a.speechActivity, a.raw);
    b.noise.process (magnitudes.data(), b.settings, b.speechActivity, b.raw);
    // b starts from fresh state; identical curves and identical new state mean every NaN and the
    // infinity were read as zero.
    EXPECT_EQ (a.raw, b.raw);
    EXPECT_EQ (a.noise.recurrentState, b.noise.recurrentState);
}

// Ten frames of digital silence in a row stop inference and clear the state,
// so the networks restart cleanly when sound returns.
TEST (NetworkHolders, SilentFrameRule)
{
    Holders h;
    for (int frame = 0; frame < 4; ++frame)
    {
        h.noise.process (voicedMagnitudes (frame).data(), h.settings, h.speechActivity, h.raw);
        EXPECT_TRUE (h.equalisation.process (voicedMagnitudes (frame).data(), h.settings, h.raw));
    }
    const std::vector<float> silence (BandFeatures::numInputBins, 0.0f);
    // Nine silent frames in a row still run both networks: the count climbs from 1 to 9 and the
    // recurrent state survives.
    for (int count = 1; count <= 9; ++count)
    {
        h.noise.process (silence.data(), h.settings, h.speechActivity, h.raw);
        EXPECT_TRUE (h.equalisation.process (silence.data(), h.settings, h.raw)) << count;
        EXPECT_EQ (h.noise.silentFrameCount, count);
    }
    EXPECT_NE (h.noise.recurrentState[0], 0.0f);

    // Nonzero activity shows that the tenth silent frame resets it.
    h.speechActivity = 0.8f;
    h.noise.process (silence.data(), h.settings, h.speechActivity, h.raw);
    EXPECT_FALSE (h.equalisation.process (silence.data(), h.settings, h.raw));
    EXPECT_EQ (h.speechActivity.load(), 0.0f);
    for (float value : h.raw)
        EXPECT_EQ (value, 0.0f);
    for (float value : h.noise.recurrentState)
        ASSERT_EQ (value, 0.0f);
    for (float value : h.equalisation.recurrentState)
        ASSERT_EQ (value, 0.0f);

    // One voiced frame sets the count back to zero, so inference resumes.
    h.noise.process (voicedMagnitudes (0).data(), h.settings, h.speechActivity, h.raw);
    EXPECT_EQ (h.noise.silentFrameCount, 0);
}

TEST (NetworkHolders, EqualisationBoundIsTheAmount)
{
    Holders h;
    // With eqAmount 0 the bound is 0, so no curve entry may be positive.
    h.settings.eqAmount = 0.0f;
    h.equalisation.silentFrameCount = 0;
    ASSERT_TRUE (h.equalisation.process (voicedMagnitudes (0).data(), h.settings, h.raw));
    EXPECT_FLOAT_EQ (h.equalisation.maxAttenuation, 0.0f);
    for (float value : h.raw)
        EXPECT_LE (value, 0.0f) << "with amount 0 only raises pass";
}

TEST (NetworkHolders, WrongModelIsRefused)
{
    EXPECT_THROW (NoiseReductionNetwork { EmbeddedModels::loadEqualisation (quiet()) }, nn::ModelLoadError);
    EXPECT_THROW (EqualisationNetwork { EmbeddedModels::loadNoiseReduction (quiet()) }, nn::ModelLoadError);
}
