/*
 * Checks how BandFeatures::compute turns one frame of linear magnitudes into a row of natural-log
 * band means clamped between -13 and 0, and counts the bands left at the -13 floor.
 */
#include "spectral/BandFeatures.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

TEST (BandFeatures, BandLayoutMeansAndClamping)
{
    // Every bin starts at e^-5, so any band left alone reads -5 whatever its width, as band 126
    // beside the altered band 127 shows.
    std::vector<float> magnitudes (BandFeatures::numInputBins, std::exp (-5.0f));
    magnitudes[3] = 0.0f;                                   // band 3: zero → floor
    magnitudes[4] = 2.0f;                                   // band 4: above full scale → 0
    magnitudes[30] = std::exp (-2.0f); magnitudes[31] = std::exp (-4.0f); // band 30: mean of two
    for (int bin = 90; bin < 94; ++bin) magnitudes[(size_t) bin] = 0.25f; // band 60: mean of four
    for (int bin = 386; bin < 394; ++bin) magnitudes[(size_t) bin] = 1e-9f; // band 127 → floor
    magnitudes[200] = std::numeric_limits<float>::quiet_NaN(); // band 87 (bins 198..201) → floor

    BandFeatures::Row row;
    const int floorBands = BandFeatures::compute (magnitudes.data(), row);

    EXPECT_FLOAT_EQ (row[0], -5.0f);
    EXPECT_FLOAT_EQ (row[3], -13.0f);
    EXPECT_FLOAT_EQ (row[4], 0.0f);
    EXPECT_NEAR (row[30], std::log (0.5f * (std::exp (-2.0f) + std::exp (-4.0f))), 1e-6);
    EXPECT_NEAR (row[60], std::log (0.25f), 1e-6);
    EXPECT_FLOAT_EQ (row[87], -13.0f);
    EXPECT_FLOAT_EQ (row[127], -13.0f);
    EXPECT_FLOAT_EQ (row[126], -5.0f);
    // Bands 3, 87 and 127 sit at the floor; band 4, clamped at the top, is not counted.
    EXPECT_EQ (floorBands, 3);
}

TEST (BandFeatures, SilenceIsAllFloor)
{
    std::vector<float> magnitudes (BandFeatures::numInputBins, 0.0f);
    BandFeatures::Row row;
    EXPECT_EQ (BandFeatures::compute (magnitudes.data(), row), 128);
}
