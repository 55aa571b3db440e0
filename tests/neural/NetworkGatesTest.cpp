#include "engine/AiAudioProcesser.h"
#include "processor/ProcessingSettings.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <random>

namespace
{
// Noisy, voiced-like material so both networks see bands above the floor.
std::vector<float> material (int length)
{
    std::mt19937 random (5);
    std::normal_distribution<float> noise (0.0f, 0.02f);
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = 0.3f * std::sin (0.06f * (float) i) * (0.6f + 0.4f * std::sin (0.0004f * (float) i)) + noise (random);
    return samples;
}

std::unique_ptr<AiAudioProcesser> preparedEngine (const ProcessingSettings& settings)
{
    auto engine = std::make_unique<AiAudioProcesser>();
    engine->reset();
    engine->prepare (48000.0, 512, settings);
    return engine;
}

void run (AiAudioProcesser& engine, std::vector<float>& samples)
{
    for (size_t start = 0; start + 512 <= samples.size(); start += 512)
    {
        float* channels[] { samples.data() + start };
        juce::AudioBuffer<float> block (channels, 1, 512);
        engine.processBlock (block);
    }
}

bool allZero (const GainCurves::Curve& curve)
{
    return std::all_of (curve.begin(), curve.end(), [] (float v) { return v == 0.0f; });
}
} // namespace

// The automatic level needs the speech estimate even with noise reduction off:
// the network runs, but its attenuation does not reach the audio.
TEST (NetworkGates, NoiseNetworkServesTheAutomaticLevelWithoutAttenuating)
{
    ProcessingSettings settings;
    settings.denoiseOn = false;
    settings.eqOn = false;
    settings.compressorOn = false;
    settings.autoLevel = true;
    settings.loudnessOn = true;
    settings.denoiseAmount = 1.0f;
    settings.noiseExpert = 0.0f;

    auto withNetwork = preparedEngine (settings);
    auto input = material (48000);
    auto processed = input;
    run (*withNetwork, processed);
    EXPECT_EQ (withNetwork->spectral.getNoiseReductionNetwork().silentFrameCount, 0) << "the network ran";
    EXPECT_FALSE (allZero (withNetwork->spectral.denoiseGain));

    // The same chain with the automatic level off never runs the network;
    // the audio must be the same.
    settings.autoLevel = false;
    settings.loudnessOn = false;
    auto withoutNetwork = preparedEngine (settings);
    auto reference = input;
    run (*withoutNetwork, reference);
    EXPECT_EQ (withoutNetwork->spectral.getNoiseReductionNetwork().silentFrameCount, 10) << "the network never ran";

    // The automatic level may move its gain slowly, so compare shapes, not
    // levels: any attenuation curve reaching the audio would change the
    // waveform, not just scale it.
    for (size_t start = 8192; start + 4096 <= processed.size(); start += 4096)
    {
        double cross = 0.0, a = 0.0, b = 0.0;
        for (size_t i = start; i < start + 4096; ++i)
        {
            cross += (double) processed[i] * reference[i];
            a += (double) processed[i] * processed[i];
            b += (double) reference[i] * reference[i];
        }
        EXPECT_GT (cross / std::sqrt (a * b), 0.99999) << "segment at " << start;
    }
}

TEST (NetworkGates, LinkedFollowerRunsNoNetworkButAppliesItsCurves)
{
    ProcessingSettings settings;
    settings.denoiseAmount = 1.0f;
    settings.eqAmount = 1.0f;
    auto follower = preparedEngine (settings);
    follower->linked = true;
    follower->spectral.denoiseGain.fill (1.0f);
    follower->spectral.eqCurve.fill (0.0f);

    auto samples = material (48000);
    const auto input = samples;
    run (*follower, samples);

    EXPECT_EQ (follower->spectral.getNoiseReductionNetwork().silentFrameCount, 10);
    EXPECT_EQ (follower->spectral.getEqualisationNetwork().silentFrameCount, 10);
    EXPECT_EQ (follower->speechActivity.load(), 0.0f);
    // The copied curves are applied: about e^-1 of the level, not the input level.
    double inputEnergy = 0.0, outputEnergy = 0.0;
    for (size_t i = 20000; i < 40000; ++i)
    {
        inputEnergy += (double) input[i - 3120] * input[i - 3120];
        outputEnergy += (double) samples[i] * samples[i];
    }
    EXPECT_LT (outputEnergy, 0.5 * inputEnergy);
}

TEST (NetworkGates, BypassRunsNeitherNetwork)
{
    ProcessingSettings settings;
    settings.bypass = true;
    settings.autoLevel = true;
    auto engine = preparedEngine (settings);
    auto samples = material (24000);
    run (*engine, samples);
    EXPECT_EQ (engine->spectral.getNoiseReductionNetwork().silentFrameCount, 10);
    EXPECT_EQ (engine->spectral.getEqualisationNetwork().silentFrameCount, 10);
}
