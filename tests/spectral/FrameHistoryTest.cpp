/*
 * Checks FrameHistory, a fixed ring of frames each holding a magnitude and a phase per bin, and
 * SpectralFrameHistory, which stores phases as phasors. Tests push numbered frames and read them
 * back through frameIndexBack, which turns "k pushes ago" into a slot index. The reads go through
 * magnitude, phase, logMagnitude and copyFrame. Slots outside the ring or never written read as
 * zero, the log floor or the unit phasor of angle 0. Other tests pin clear() restarting writes at
 * slot 0 and isAtFloor deciding exactly as logOf compared with the floor.
 */
#include "spectral/FrameHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Pushes frames whose every bin holds the frame's number (1, 2, 3, ...).
void pushNumberedFrames (FrameHistory& history, int count)
{
    // One buffer serves as both magnitudes and phases, so every bin of each pushed frame holds its
    // number in both.
    std::vector<float> values ((std::size_t) history.numBins());
    for (int f = 1; f <= count; ++f)
    {
        std::fill (values.begin(), values.end(), (float) f);
        history.push (values.data(), values.data());
    }
}

struct BackCase { int frames; int pushes; int k; float expectedMagnitude; };

class FrameHistoryBack : public ::testing::TestWithParam<BackCase> {};

TEST_P (FrameHistoryBack, NamesTheFramePushedKAgo)
{
    const auto c = GetParam();
    FrameHistory history (c.frames, 4);
    pushNumberedFrames (history, c.pushes);
    // Example: with 150 slots, 5 pushes fill slots 0..4 with 1..5, so k = 2 names slot 3, whose
    // bins hold 4. Bin 2 is arbitrary, since all bins are equal.
    EXPECT_EQ (history.magnitude (history.frameIndexBack (c.k), 2), c.expectedMagnitude);
}

// 0 stands for a slot never written (zeros after construction).
INSTANTIATE_TEST_SUITE_P (Cases, FrameHistoryBack, ::testing::Values (
    BackCase { 150, 0,   1, 0.0f },   // fresh ring: the last slot, still zero
    BackCase { 150, 1,   1, 1.0f },
    BackCase { 150, 1,   2, 0.0f },   // wraps to the last slot
    BackCase { 150, 5,   2, 4.0f },
    BackCase { 150, 150, 1, 150.0f }, // write index back at 0
    BackCase { 150, 151, 2, 150.0f },
    BackCase { 2,   3,   1, 3.0f },   // the networks' two-row feature ring
    BackCase { 2,   3,   2, 2.0f },
    BackCase { 2,   4,   2, 3.0f }
));

TEST (FrameHistory, FrameIndexBackWithFewerFramesThanKIsZero)
{
    FrameHistory history (1, 4);
    pushNumberedFrames (history, 3);
    // A single slot can't go back two pushes; the answer is slot 0.
    EXPECT_EQ (history.frameIndexBack (2), 0);
}

struct LogCase { float stored; float expected; };

class FrameHistoryLog : public ::testing::TestWithParam<LogCase> {};

TEST_P (FrameHistoryLog, GivesNaturalLogOrTheFloor)
{
    const auto c = GetParam();
    FrameHistory history (3, 2);
    const float values[] { c.stored, c.stored };
    // The first push into a fresh ring lands in slot 0, which is what the read below uses.
    history.push (values, values);
    EXPECT_FLOAT_EQ (history.logMagnitude (0, 1), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Cases, FrameHistoryLog, ::testing::Values (
    LogCase { 1.0f, 0.0f },
    LogCase { std::exp (-3.0f), -3.0f },
    LogCase { 1e-30f, std::log (1e-30f) }, // below the floor is kept: only zero and unusable values are replaced
    LogCase { 0.0f, FrameHistory::logFloor },
    LogCase { -1.0f, FrameHistory::logFloor },
    LogCase { std::numeric_limits<float>::infinity(), FrameHistory::logFloor },
    LogCase { std::numeric_limits<float>::quiet_NaN(), FrameHistory::logFloor }
));

TEST (FrameHistory, OutsideTheRingGivesFloorAndZeros)
{
    FrameHistory history (3, 2);
    const float values[] { 5.0f, 5.0f };
    history.push (values, values);

    // Frames -1 and 3 lie outside a 3-slot ring, and bins -1 and 2 lie outside two bins.
    for (auto [frame, bin] : { std::pair { -1, 0 }, { 3, 0 }, { 0, -1 }, { 0, 2 } })
    {
        EXPECT_EQ (history.logMagnitude (frame, bin), FrameHistory::logFloor);
        EXPECT_EQ (history.magnitude (frame, bin), 0.0f);
        EXPECT_EQ (history.phase (frame, bin), 0.0f);
    }
}

TEST (FrameHistory, KeepsMagnitudesAndPhasesApart)
{
    FrameHistory history (3, 2);
    const float magnitudes[] { 0.5f, 0.25f };
    const float phases[] { -1.0f, 2.0f };
    history.push (magnitudes, phases);

    EXPECT_EQ (history.magnitude (0, 1), 0.25f);
    EXPECT_EQ (history.phase (0, 0), -1.0f);
    EXPECT_EQ (history.phase (0, 1), 2.0f);
}

TEST (FrameHistory, ClearZeroesEverythingAndRestartsAtSlotZero)
{
    FrameHistory history (4, 3);
    pushNumberedFrames (history, 6);
    history.clear();

    for (int frame = 0; frame < 4; ++frame)
        for (int bin = 0; bin < 3; ++bin)
        {
            EXPECT_EQ (history.magnitude (frame, bin), 0.0f);
            EXPECT_EQ (history.phase (frame, bin), 0.0f);
        }

    pushNumberedFrames (history, 1);
    // After six pushes and a clear, the next push goes to slot 0 again rather than continuing from
    // where the writes had reached.
    EXPECT_EQ (history.frameIndexBack (1), 0);
}
}

TEST (FrameHistory, FloorTestWithoutLogarithmAgreesWithTheLogarithm)
{
    // Every float within 200 steps of e^-20 either way, plus values far off
    // and the special ones: isAtFloor must decide exactly as logOf does.
    std::vector<float> values { 0.0f, -0.0f, -1.0f, 1.0f, 1e-30f, 1e-12f, 3e-9f, 1e-3f,
                                std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN() };
    // e^-20 is the floor boundary; walking 200 floats to each side catches any value where the
    // test without a logarithm and the rounded logarithm would disagree.
    float below = std::exp (-20.0f), above = below;
    for (int step = 0; step < 200; ++step)
    {
        // nextafter moves one representable float at a time, towards 0 for below and towards 1 for
        // above.
        values.push_back (below = std::nextafter (below, 0.0f));
        values.push_back (above = std::nextafter (above, 1.0f));
    }

    for (const float m : values)
        EXPECT_EQ (FrameHistory::isAtFloor (m), FrameHistory::logOf (m) <= FrameHistory::logFloor) << m;
}

TEST (FrameHistory, CopyFrameGivesOneWholeFrameOrZeros)
{
    FrameHistory history (3, 4);
    pushNumberedFrames (history, 2);
    std::vector<float> magnitudes (4, -1.0f), phases (4, -1.0f);

    // After two pushes, frame 1 is two pushes back, so every bin reads 1.
    history.copyFrame (history.frameIndexBack (2), magnitudes.data(), phases.data());
    EXPECT_EQ (magnitudes, std::vector<float> (4, 1.0f));
    EXPECT_EQ (phases, std::vector<float> (4, 1.0f));

    // Slot 7 is outside the 3-slot ring, so zeros overwrite the earlier values instead of leaving
    // them.
    history.copyFrame (7, magnitudes.data(), phases.data());
    EXPECT_EQ (magnitudes, std::vector<float> (4, 0.0f));
    EXPECT_EQ (phases, std::vector<float> (4, 0.0f));
}

TEST (FrameHistory, SpectralRingGivesEmptyBinsTheUnitPhasorOfAngleZero)
{
    // Angle 0 as a phasor is (1, 0): an empty slot resynthesises as a real bin.
    const SpectralPhasor angleZero { 1.0f, 0.0f };
    SpectralFrameHistory history (3, 2);
    EXPECT_EQ (history.phase (2, 1), angleZero) << "never written";
    EXPECT_EQ (history.phase (5, 0), angleZero) << "outside the ring";

    const float magnitudes[] { 0.5f, 0.25f };
    const SpectralPhasor phases[] { { 0.0f, -1.0f }, { 0.6f, 0.8f } };
    history.push (magnitudes, phases);
    EXPECT_EQ (history.phase (0, 1), phases[1]);

    std::vector<float> magnitudesOut (2);
    std::vector<SpectralPhasor> phasesOut (2);
    // Frame -1 is outside the ring, so every phase comes back as angle zero.
    history.copyFrame (-1, magnitudesOut.data(), phasesOut.data());
    EXPECT_EQ (phasesOut, std::vector<SpectralPhasor> (2, angleZero));

    history.clear();
    EXPECT_EQ (history.phase (0, 0), angleZero) << "after a clear";
    EXPECT_EQ (history.magnitude (0, 0), 0.0f);
}
