/*
 * Checks GainCurves::smoothEqualisationCurve on random, alternating, flat and single-spike curves
 * of 394 bins. After smoothing, neighbours among bins 0..392 differ by at most 0.8, while bin 393
 * keeps its value and may step further. The last test sends a flat curve through
 * SpectralEnhancer::updateEqCurve with mode 0, so shaping and smoothing are seen together in
 * eqCurve.
 */
#include "spectral/GainCurves.h"
#include "spectral/SpectralEnhancer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using GainCurves::Curve;

struct JaggedCase { const char* name; unsigned seed; float spread; };

class JaggedCurve : public ::testing::TestWithParam<JaggedCase> {};

TEST_P (JaggedCurve, NeighboursEndWithin08ExceptAtTheTop)
{
    const auto c = GetParam();
    std::mt19937 generator (c.seed);
    std::uniform_real_distribution<float> uniform (-c.spread, c.spread);
    Curve curve {};
    for (auto& value : curve)
        value = uniform (generator);
    // Kept to show that smoothing never writes bin 393; the 0.8 check below therefore stops at the
    // pair 391/392.
    const float top = curve[393];

    GainCurves::smoothEqualisationCurve (curve);

    // The 1e-5 margin only absorbs float rounding in the 0.8 steps.
    for (int i = 0; i + 1 < 393; ++i)
        ASSERT_LE (std::abs (curve[(std::size_t) i + 1] - curve[(std::size_t) i]), 0.8f + 1e-5f) << "bins " << i << ", " << i + 1;
    EXPECT_EQ (curve[393], top);
}

INSTANTIATE_TEST_SUITE_P (Cases, JaggedCurve, ::testing::Values (
    JaggedCase { "Mild", 1, 0.5f },
    JaggedCase { "Wild", 2, 10.0f },
    JaggedCase { "Huge", 3, 100.0f }
), [] (const auto& info) { return std::string (info.param.name); });

TEST (EqualisationSmoothing, AlternatingExtremesAreLimited)
{
    Curve curve {};
    // Neighbours 12 apart, fifteen times the limit, force the smoothing to move nearly every bin.
    for (int i = 0; i < 394; ++i)
        curve[(std::size_t) i] = i % 2 == 0 ? 6.0f : -6.0f;

    GainCurves::smoothEqualisationCurve (curve);
    for (int i = 0; i + 1 < 393; ++i)
        ASSERT_LE (std::abs (curve[(std::size_t) i + 1] - curve[(std::size_t) i]), 0.8f + 1e-5f) << "bins " << i << ", " << i + 1;
}

TEST (EqualisationSmoothing, KeepsZeroAndConstantCurves)
{
    for (float value : { 0.0f, 1.0f, -2.5f })
    {
        Curve curve {};
        curve.fill (value);
        GainCurves::smoothEqualisationCurve (curve);
        for (int i = 0; i < 394; ++i)
            ASSERT_NEAR (curve[(std::size_t) i], value, 1e-5f) << "value " << value << " bin " << i;
    }
}

TEST (EqualisationSmoothing, OnlyTheStepIntoBin393MayExceed08)
{
    Curve curve {};
    curve[393] = 5.0f;
    GainCurves::smoothEqualisationCurve (curve);

    // The backward pass ramps down from 393 by at most 0.8 per bin; the
    // forward pass then smooths bin 392 against its lower neighbour.
    EXPECT_EQ (curve[393], 5.0f);
    EXPECT_GT (curve[393] - curve[392], 0.8f);
    EXPECT_LE (curve[392] - curve[391], 0.8f + 1e-5f);
    // A ramp falling at most 0.8 per bin from 5 dies out within a few bins, so the far end keeps
    // its zero.
    EXPECT_NEAR (curve[0], 0.0f, 1e-6f);
}

TEST (EqualisationSmoothing, EnhancerShapesThenSmoothsIntoEqCurve)
{
    auto enhancer = std::make_unique<SpectralEnhancer>();
    Curve raw {};
    raw.fill (1.0f);
    enhancer->updateEqCurve (raw, 0);

    // Mode 0 leaves bins up to 41 alone and scales from 46 on by 0.95; the
    // smoothing only blends the short transition between.
    EXPECT_NEAR (enhancer->eqCurve[10], 1.0f, 1e-5f);
    EXPECT_NEAR (enhancer->eqCurve[200], 0.95f, 1e-5f);
    EXPECT_NEAR (enhancer->eqCurve[393], 0.95f, 1e-6f);
    // Bins 42..45 are mode 0's transition; after smoothing they must lie strictly between the
    // levels on either side.
    for (int i = 42; i < 46; ++i)
        EXPECT_TRUE (enhancer->eqCurve[(std::size_t) i] < 1.0f && enhancer->eqCurve[(std::size_t) i] > 0.95f) << i;
}
}
