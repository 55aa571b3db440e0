// The training code computes band features in Python; the networks only work
// if the plug-in computes the very same numbers. The fixture holds a test
// signal and the Python side's magnitudes and features for each frame.
#include "processor/ProcessingSettings.h"
#include "spectral/BandFeatures.h"
#include "spectral/SpectralEnhancer.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <cmath>
#include <memory>

TEST (FeatureParity, PluginFeaturesMatchTheTrainingCode)
{
    const auto fixture = juce::JSON::parse (juce::File (VB_SOURCE_DIR "/tests/fixtures/features_parity.json"));
    ASSERT_TRUE (fixture.isObject());
    const auto* samples = fixture["samples"].getArray();
    const auto* frames = fixture["frames"].getArray();
    ASSERT_NE (samples, nullptr);
    ASSERT_NE (frames, nullptr);
    const double magnitudeTolerance = fixture["tolerance"]["magnitudes_rel"];
    const double featureTolerance = fixture["tolerance"]["band_features_abs"];

    auto enhancer = std::make_unique<SpectralEnhancer>();
    ProcessingSettings settings;
    settings.denoiseOn = settings.eqOn = false;
    settings.autoLevel = false;
    enhancer->settings = &settings;
    EXPECT_NEAR (enhancer->getMagnitudeScale(), (double) fixture["magnitude_scale"], 1e-9);

    // Push everything (plus one sample to complete the last frame), checking
    // each frame as soon as it has been analysed.
    int nextFrame = 0;
    const int total = samples->size();
    for (int n = 0; n <= total && nextFrame < frames->size(); ++n)
    {
        enhancer->pushSample (n < total ? (float) (double) (*samples)[n] : 0.0f);
        if (enhancer->framesProcessed() <= nextFrame)
            continue;

        const auto& expected = (*frames)[nextFrame];
        ASSERT_EQ ((int) expected["first_sample"], nextFrame * SpectralEnhancer::hopLength);
        SCOPED_TRACE (juce::String ("frame ") + juce::String (nextFrame));

        const auto& magnitudes = enhancer->newestFrameMagnitudes();
        const auto* expectedMagnitudes = expected["magnitudes_0_393"].getArray();
        double peak = 0.0;
        for (const auto& value : *expectedMagnitudes)
            peak = std::max (peak, std::abs ((double) value));
        for (int bin = 0; bin < BandFeatures::numInputBins; ++bin)
        {
            // Relative, down to what a single-precision transform resolves
            // below the frame's strongest bin.
            const double want = (*expectedMagnitudes)[bin];
            const double tolerance = std::max (magnitudeTolerance * std::abs (want), 1e-6 * peak);
            ASSERT_NEAR (magnitudes[(size_t) bin], want, tolerance) << "bin " << bin;
        }

        BandFeatures::Row features;
        const int floorBands = BandFeatures::compute (magnitudes.data(), features);
        EXPECT_EQ (floorBands, (int) expected["floor_bands"]);
        const auto* expectedFeatures = expected["band_features"].getArray();
        double loudestBand = -13.0;
        for (const auto& value : *expectedFeatures)
            loudestBand = std::max (loudestBand, (double) value);
        for (int band = 0; band < BandFeatures::numBands; ++band)
        {
            // More than 60 dB (6.9 in natural log) below the loudest band, a
            // single-precision transform resolves the level only to ~1e-3.
            const double want = (*expectedFeatures)[band];
            const double tolerance = want > loudestBand - 6.9 ? featureTolerance : 10.0 * featureTolerance;
            ASSERT_NEAR (features[(size_t) band], want, tolerance) << "band " << band;
        }
        ++nextFrame;
    }
    EXPECT_EQ (nextFrame, frames->size());
}
