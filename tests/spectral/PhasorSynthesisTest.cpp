// The frames keep each bin's phase as a unit phasor. These compare it with the
// angle it replaces (atan2 on analysis, cosine and sine on synthesis): exactly
// for bins without a direction, within float rounding elsewhere and through
// the whole stage on recorded speech.
#include "SpectralTestSupport.h"
#include "spectral/GainCurves.h"
#include "spectral/RealTransform.h"
#include "spectral/SpectralPhasor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <limits>

using namespace spectral_test;

namespace
{
double binLength (float re, float im) { return std::sqrt ((double) re * re + (double) im * im); }

SpectralPhasor phasorOfAngle (float re, float im)
{
    const float angle = std::atan2 (im, re);
    return { std::cos (angle), std::sin (angle) };
}

TEST (UnitPhasor, BinsWithoutADirectionTakeTheAngleOfTheArcTangent)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> bins[] { { 0.0f, 0.0f }, { -0.0f, 0.0f }, { 0.0f, -0.0f }, { -0.0f, -0.0f },
                                            { inf, 1.0f }, { -inf, 1.0f }, { 1.0f, -inf }, { inf, inf } };
    for (const auto& [re, im] : bins)
    {
        const auto phasor = unitPhasor (re, im, binLength (re, im));
        const auto expected = phasorOfAngle (re, im);
        EXPECT_EQ (phasor.real(), expected.real()) << re << ", " << im;
        EXPECT_EQ (phasor.imag(), expected.imag()) << re << ", " << im;
    }
    EXPECT_EQ (unitPhasor (0.0f, 0.0f, 0.0), SpectralPhasor (1.0f, 0.0f));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto phasor = unitPhasor (nan, 1.0f, binLength (nan, 1.0f));
    EXPECT_TRUE (std::isnan (phasor.real()) && std::isnan (phasor.imag()));
}

TEST (UnitPhasor, AgreesWithTheAngleWithinFloatRounding)
{
    // Every direction, lengths from the subnormal range to far above full scale.
    std::mt19937 generator (17);
    std::uniform_real_distribution<float> angles (-3.14159265f, 3.14159265f);
    std::uniform_real_distribution<float> exponents (-140.0f, 30.0f);
    for (int i = 0; i < 200000; ++i)
    {
        const float angle = angles (generator);
        const float length = std::exp2 (exponents (generator));
        const float re = length * std::cos (angle), im = length * std::sin (angle);
        const auto phasor = unitPhasor (re, im, binLength (re, im));
        const auto expected = phasorOfAngle (re, im);
        ASSERT_NEAR (phasor.real(), expected.real(), 4e-7f) << re << ", " << im;
        ASSERT_NEAR (phasor.imag(), expected.imag(), 4e-7f) << re << ", " << im;
    }
}

std::vector<float> loadDemoSpeech (int maxLength)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (juce::File (VB_SOURCE_DIR "/resources/demo/noisy-speech.wav")), true));
    if (reader == nullptr)
        return {};
    const int length = (int) std::min<juce::int64> (reader->lengthInSamples, maxLength);
    juce::AudioBuffer<float> buffer (1, length);
    reader->read (&buffer, 0, length, 0, true, false);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + length };
}

// The stage as it was computed with angles, frame by frame: analysis with
// atan2, the gains, synthesis with cosine and sine, overlap-add.
std::vector<float> resynthesiseWithAngles (const std::vector<float>& input, const SpectralEnhancer& stage,
                                           const GainCurves::ActiveCurves& curves)
{
    constexpr int n = SpectralEnhancer::frameLength, hop = SpectralEnhancer::hopLength, bins = SpectralEnhancer::numBins;
    const float scale = stage.getMagnitudeScale();
    RealTransform transform (SpectralEnhancer::fftOrder);
    std::vector<float> output (input.size(), 0.0f);
    std::vector<float> magnitudes (bins, 0.0f), phases (bins, 0.0f), previousTail (hop, 0.0f);

    // Frame j holds input [j hop, j hop + n) and resynthesises frame j - 1
    // (the zero frame for j = 0) into output [n + j hop, n + (j + 1) hop).
    GainCurves::LinearGains gains;
    GainCurves::linearGains (curves, gains);
    for (std::size_t j = 0; n + j * hop < input.size(); ++j)
    {
        std::vector<float> gained (bins);
        int atFloor = 0;
        for (int k = 0; k < bins; ++k)
        {
            gained[(std::size_t) k] = GainCurves::gainedMagnitude (magnitudes[(std::size_t) k], GainCurves::gainForBin (gains, k));
            atFloor += FrameHistory::isAtFloor (gained[(std::size_t) k]) ? 1 : 0;
        }
        for (int k = 0; k < bins; ++k)
            transform.bins()[k] = { gained[(std::size_t) k] * std::cos (phases[(std::size_t) k]),
                                    gained[(std::size_t) k] * std::sin (phases[(std::size_t) k]) };
        if (atFloor == bins)
            std::fill_n (transform.samples(), n, 0.0f);
        else
            transform.inverse();

        for (int i = 0; i < hop && n + j * hop + (std::size_t) i < output.size(); ++i)
            output[n + j * hop + (std::size_t) i] = (transform.samples()[i] + previousTail[(std::size_t) i]) / scale;
        std::copy (transform.samples() + hop, transform.samples() + n, previousTail.begin());

        for (int i = 0; i < n; ++i)
            transform.samples()[i] = input[j * hop + (std::size_t) i] * stage.windowValue (i);
        transform.forward();
        atFloor = 0;
        for (int k = 0; k < bins; ++k)
        {
            const auto bin = transform.bins()[k];
            magnitudes[(std::size_t) k] = (float) binLength (bin.real(), bin.imag()) * scale;
            phases[(std::size_t) k] = std::atan2 (bin.imag(), bin.real());
            atFloor += FrameHistory::isAtFloor (magnitudes[(std::size_t) k]) ? 1 : 0;
        }
        if (atFloor == bins)
            std::fill (magnitudes.begin(), magnitudes.end(), 0.0f);
    }
    return output;
}

TEST (PhasorSynthesis, MatchesTheAngleArithmeticOnRecordedSpeech)
{
    const auto speech = loadDemoSpeech (5 * 48000);
    ASSERT_EQ (speech.size(), 5u * 48000u);
    // Half a second of digital silence in the middle: frames at the floor.
    auto input = speech;
    std::fill (input.begin() + 96000, input.begin() + 120000, 0.0f);

    auto stage = std::make_unique<SpectralEnhancer>();
    ProcessingSettings settings; // both modules on
    stage->settings = &settings;
    stage->linked = true; // applies the curves below and runs no network
    for (int k = 0; k < GainCurves::curveLength; ++k)
    {
        // Together they cut some bins and raise others, so the empty bins of
        // silent frames and of the frame before the first come back above the floor.
        stage->denoiseGain[(std::size_t) k] = 0.3f + 0.5f * std::sin ((float) k * 0.05f);
        stage->eqCurve[(std::size_t) k] = -0.6f * std::cos ((float) k * 0.031f);
    }

    const auto output = runInBlocks (*stage, input, 512);
    const auto expected = resynthesiseWithAngles (input, *stage, GainCurves::activeCurves (&settings, stage->denoiseGain, stage->eqCurve));

    float worst = 0.0f, peak = 0.0f;
    for (std::size_t i = 0; i < output.size(); ++i)
    {
        worst = std::max (worst, std::abs (output[i] - expected[i]));
        peak = std::max (peak, std::abs (expected[i]));
    }
    EXPECT_GT (peak, 0.05f);
    EXPECT_LE (worst, 1e-6f) << "largest difference from the angle arithmetic, full scale 1";

    // Output made only of empty bins (the frame before the first, and frames
    // wholly inside the silence) is the same to the bit, and not silent.
    for (const auto& [from, to] : { std::pair { 0, 3072 }, std::pair { 100352, 121856 } })
    {
        float loudest = 0.0f;
        for (int i = from; i < to; ++i)
        {
            ASSERT_EQ (output[(std::size_t) i], expected[(std::size_t) i]) << "at " << i;
            loudest = std::max (loudest, std::abs (output[(std::size_t) i]));
        }
        EXPECT_GT (loudest, 0.0f) << from;
    }
}
} // namespace
