/*
 * Checks GainCurves::shapeEqualisationCurve one bin at a time. Each case fills a whole curve with
 * one value, shapes it for a mode, and compares a single bin with the expected result. The tables
 * sit on the edges where the scaling changes. For example, mode 0 keeps bin 41 as it was but gives
 * 0.98 at bin 42, and modes 3, -1 and 7 give mode 2's results.
 */
#include "spectral/GainCurves.h"

#include <gtest/gtest.h>

namespace
{
struct ShapeCase { int mode; int bin; float input; float expected; };

class EqualisationShaping : public ::testing::TestWithParam<ShapeCase> {};

TEST_P (EqualisationShaping, ScalesEachBinByItsModeRow)
{
    const auto c = GetParam();
    // A flat input makes the expected value depend only on the chosen bin's treatment for the
    // mode, so one bin per case is enough.
    GainCurves::Curve curve {};
    curve.fill (c.input);
    GainCurves::shapeEqualisationCurve (curve, c.mode);
    EXPECT_FLOAT_EQ (curve[(std::size_t) c.bin], c.expected);
}

// A zero input, as in mode 2's bin 84 and 393 cases, shows the part added to a bin apart from any
// scaling.
INSTANTIATE_TEST_SUITE_P (Mode0, EqualisationShaping, ::testing::Values (
    ShapeCase { 0, 0, 1.0f, 1.0f },
    ShapeCase { 0, 41, -2.0f, -2.0f },
    ShapeCase { 0, 42, 1.0f, 0.98f },
    ShapeCase { 0, 45, 1.0f, 0.96f },
    ShapeCase { 0, 46, 1.0f, 0.95f },
    ShapeCase { 0, 393, -2.0f, -1.9f }
));

INSTANTIATE_TEST_SUITE_P (Mode1, EqualisationShaping, ::testing::Values (
    ShapeCase { 1, 0, 1.0f, 0.8f },
    ShapeCase { 1, 37, 1.0f, 0.8f },
    ShapeCase { 1, 38, 1.0f, 0.82f },
    ShapeCase { 1, 55, 1.0f, 0.98f },
    ShapeCase { 1, 56, 1.0f, 1.0f },
    ShapeCase { 1, 393, -1.5f, -1.5f }
));

// Mode 2 also adds a small attenuation from bin 84 on.
INSTANTIATE_TEST_SUITE_P (Mode2, EqualisationShaping, ::testing::Values (
    ShapeCase { 2, 29, 1.0f, 0.5f },
    ShapeCase { 2, 30, 1.0f, 0.54f },
    ShapeCase { 2, 79, 1.0f, 0.98f },
    ShapeCase { 2, 80, 1.0f, 1.1f },
    ShapeCase { 2, 84, 1.0f, 1.11f },
    ShapeCase { 2, 84, 0.0f, 0.01f },
    ShapeCase { 2, 119, 1.0f, 1.2f },
    ShapeCase { 2, 120, 1.0f, 1.3f },
    ShapeCase { 2, 139, -1.0f, -1.1f },
    ShapeCase { 2, 140, 1.0f, 1.35f },
    ShapeCase { 2, 393, 0.0f, 0.15f }
));

// Modes other than 0 and 1 shape like mode 2.
INSTANTIATE_TEST_SUITE_P (OtherModes, EqualisationShaping, ::testing::Values (
    ShapeCase { 3, 29, 1.0f, 0.5f },
    ShapeCase { -1, 140, 1.0f, 1.35f },
    ShapeCase { 7, 393, 0.0f, 0.15f }
));
}
