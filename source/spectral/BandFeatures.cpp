/*
 * Reduces magnitude bins 0..393 to 128 log-band features. Each band sums binsPerBand adjacent bins
 * and scales by meanFactor to get their mean, takes the natural log and clamps it to
 * floorValue..0, counting how many bands end at the floor.
 */
#include "spectral/BandFeatures.h"

#include <cmath>

namespace BandFeatures
{
namespace
{
struct BandGroup
{
    int firstBand, lastBand, binsPerBand, firstBin;
    float meanFactor;
};

// Wider bands higher up, roughly following the ear's resolution.
constexpr BandGroup groups[] = {
    { 0, 29, 1, 0, 1.0f },
    { 30, 59, 2, 30, 0.5f },
    { 60, 119, 4, 90, 0.25f },
    { 120, 127, 8, 330, 0.125f },
};
} // namespace

int compute (const float* magnitudes, Row& features) noexcept
{
    int floorBands = 0;
    for (const auto& group : groups)
    {
        for (int band = group.firstBand; band <= group.lastBand; ++band)
        {
            // For example, band 61 lies in the third group, so firstBin = 90 + 1 * 4 = 94 and it
            // averages bins 94..97; band 127 starts at 330 + 7 * 8 = 386 and ends at bin 393.
            const int firstBin = group.firstBin + (band - group.firstBand) * group.binsPerBand;
            float sum = 0.0f;
            for (int bin = firstBin; bin < firstBin + group.binsPerBand; ++bin)
                sum += magnitudes[bin];

            float feature = std::log (sum * group.meanFactor);
            // A zero sum gives -inf and a NaN fails isfinite; both become the floor, as do values
            // below it, which is why floor bands can be counted by equality.
            if (! std::isfinite (feature) || feature < floorValue)
                feature = floorValue;
            else if (feature > 0.0f)
                feature = 0.0f;

            features[(std::size_t) band] = feature;
            floorBands += feature == floorValue ? 1 : 0;
        }
    }
    return floorBands;
}
} // namespace BandFeatures
