/*
 * Builds per-bin attenuation curves from 128 band values and prepares them for use on a spectrum.
 * A noise-reduction curve is spread from bands to bins, then smoothed across frequency by
 * windowing its impulse response through a RealTransform. An equalisation curve is scaled per mode
 * and then smoothed by two passes that limit the step between neighbours. activeCurves picks the
 * curves that the settings enable, and linearGains adds them into one linear gain per bin.
 */
#include "spectral/GainCurves.h"
#include "spectral/RealTransform.h"
#include "processor/ProcessingSettings.h"

#include <algorithm>
#include <cmath>

namespace GainCurves
{

void expandBandsToBins (const BandValues& bands, float maxAttenuation, Curve& raw) noexcept
{
    // First bin and bins per band of each group, lowest group first.
    struct Group { int firstBin; int firstBand; int binsPerBand; int endBin; };
    // The groups tile bins 2..393 with no gap. For example, bin 329 maps to band 60 + 239 / 4 =
    // 119 and bin 393 to band 120 + 63 / 8 = 127. Bands 0 and 1 are never read.
    static constexpr Group groups[] { {   2,   2, 1,  30 },
                                      {  30,  30, 2,  90 },
                                      {  90,  60, 4, 330 },
                                      { 330, 120, 8, curveLength } };

    raw[0] = raw[1] = std::min (maxAttenuation, 13.0f);

    for (const auto& group : groups)
        for (int bin = group.firstBin; bin < group.endBin; ++bin)
        {
            const int band = group.firstBand + (bin - group.firstBin) / group.binsPerBand;
            raw[(std::size_t) bin] = std::min (maxAttenuation, bands[(std::size_t) band]);
        }
}

void smoothNoiseReductionCurve (const Curve& raw, Curve& smoothed, RealTransform& transform) noexcept
{
    constexpr int n = transformLength;
    auto* bins = transform.bins();
    float* h = transform.samples();

    // Linear gains as a real, zero-phase spectrum. Neighbouring bins of one
    // band carry the same value, and bins above the curve all take its last,
    // so one exponential serves each run of equal values.
    float gain = std::exp (-raw[0]);
    bins[0] = { gain, 0.0f };
    for (int k = 1; k < curveLength; ++k)
    {
        if (! (raw[(std::size_t) k] == raw[(std::size_t) k - 1]))
            gain = std::exp (-raw[(std::size_t) k]);
        bins[k] = { gain, 0.0f };
    }
    // Bins 394..1024 repeat bin 393's gain, as valueForBin does for the curve.
    std::fill (bins + curveLength, bins + spectrumBins, bins[curveLength - 1]);

    // The spectrum is real with no imaginary part, so h is even: h[lag] equals h[n - lag].
    // Tapering both ends keeps it even, and the forward transform then comes back real apart from
    // rounding.
    transform.inverse(); // h[0..2047], scaled by 1/2048

    // Lag window: full weight up to lag 63, a linear taper to 1/192 at lag 255,
    // nothing from lag 256 on. Lag 1024 (Nyquist) is left alone.
    for (int lag = 64; lag < 256; ++lag)
    {
        // Lag 64 gives 192 / 192 = 1, and lag 255 gives 1 / 192.
        const float taper = (float) (256 - lag) / 192.0f;
        h[lag] *= taper;
        h[n - lag] *= taper;
    }
    std::fill (h + 256, h + 1024, 0.0f);
    // This zeroes the mirror lags 1025..1792 and keeps 1793..2047, which mirror lags 255..1.
    std::fill (h + 1025, h + n - 255, 0.0f);

    transform.forward();

    for (int k = 0; k < curveLength; ++k)
    {
        // The squares are taken in double, which has more range than float for very large or very
        // small bins.
        const double re = bins[k].real();
        const double im = bins[k].imag();
        const auto magnitude = (float) std::sqrt (re * re + im * im);
        const float logMagnitude = std::log (magnitude);
        // A zero response gives ln 0 = -inf, so that bin gets the 5.0 cap.
        smoothed[(std::size_t) k] = std::isfinite (logMagnitude) ? -logMagnitude : 5.0f;
    }
}

namespace
{
    // Last bin of each row, then the multipliers of modes 0, 1 and 2 and the
    // offset mode 2 adds after multiplying.
    struct ShapeRow { int lastBin; double mode0; double mode1; double mode2; double mode2Offset; };
    // The rows cover bins 0..393 in order; each row runs from the previous lastBin + 1 up to its
    // own lastBin. shapeEqualisationCurve relies on the last row ending at curveLength - 1.
    constexpr ShapeRow shapeRows[] {
        {  29, 1.0,  0.8,  0.5,  0.0 },
        {  33, 1.0,  0.8,  0.54, 0.0 },
        {  37, 1.0,  0.8,  0.6,  0.0 },
        {  39, 1.0,  0.82, 0.64, 0.0 },
        {  41, 1.0,  0.84, 0.68, 0.0 },
        {  43, 0.98, 0.86, 0.68, 0.0 },
        {  45, 0.96, 0.88, 0.72, 0.0 },
        {  47, 0.95, 0.9,  0.72, 0.0 },
        {  49, 0.95, 0.92, 0.76, 0.0 },
        {  51, 0.95, 0.94, 0.76, 0.0 },
        {  53, 0.95, 0.96, 0.8,  0.0 },
        {  55, 0.95, 0.98, 0.8,  0.0 },
        {  59, 0.95, 1.0,  0.84, 0.0 },
        {  63, 0.95, 1.0,  0.88, 0.0 },
        {  67, 0.95, 1.0,  0.92, 0.0 },
        {  71, 0.95, 1.0,  0.94, 0.0 },
        {  75, 0.95, 1.0,  0.96, 0.0 },
        {  79, 0.95, 1.0,  0.98, 0.0 },
        {  83, 0.95, 1.0,  1.1,  0.0 },
        {  87, 0.95, 1.0,  1.1,  0.01 },
        { 119, 0.95, 1.0,  1.15, 0.05 },
        { 139, 0.95, 1.0,  1.2,  0.1 },
        { 393, 0.95, 1.0,  1.2,  0.15 },
    };

    ShapeFactor factorOfRow (const ShapeRow& row, int mode) noexcept
    {
        switch (mode)
        {
            case 0:  return { row.mode0, 0.0 };
            case 1:  return { row.mode1, 0.0 };
            default: return { row.mode2, row.mode2Offset };
        }
    }
}

ShapeFactor equalisationShapeFactor (int mode, int bin) noexcept
{
    for (const auto& row : shapeRows)
        if (bin <= row.lastBin)
            return factorOfRow (row, mode);
    // A bin past 393 gets scale 1 and offset 0, which leaves a value as it is.
    return {};
}

void shapeEqualisationCurve (Curve& curve, int mode) noexcept
{
    int bin = 0;
    for (const auto& row : shapeRows)
    {
        const auto factor = factorOfRow (row, mode);
        for (; bin <= row.lastBin; ++bin)
        {
            auto& value = curve[(std::size_t) bin];
            // Example in mode 2 at bin 100 (the row ending at 119): 2.0 * 1.15 + 0.05 = 2.35.
            value = (float) ((double) value * factor.scale + factor.offset);
        }
    }
}

void smoothEqualisationCurve (Curve& c) noexcept
{
    constexpr float keep = 0.85f;
    constexpr float blend = 1.0f - keep; // 0.14999998 in single precision
    constexpr float maxStep = 0.8f;      // largest change between neighbouring bins

    // The backward pass starts at 391, reading bin 392, so it writes neither 392 nor 393. Clamp
    // example: next = 1.0 and c[i] = 3.0 give y = 2.7, which is cut to 1.8.
    for (int i = curveLength - 3; i >= 0; --i)
    {
        const float next = c[(std::size_t) i + 1];
        float y = keep * c[(std::size_t) i] + blend * next;
        if (y - next > maxStep)
            y = next + maxStep;
        if (next - y > maxStep)
            y = next - maxStep;
        c[(std::size_t) i] = y;
    }

    // The forward pass ends at 392, so bin 393 is never written. Bin 0 changes only in the
    // backward pass.
    for (int i = 1; i <= curveLength - 2; ++i)
    {
        const float previous = c[(std::size_t) i - 1];
        float y = keep * c[(std::size_t) i] + blend * previous;
        if (y - previous > maxStep)
            y = previous + maxStep;
        if (previous - y > maxStep)
            y = previous - maxStep;
        c[(std::size_t) i] = y;
    }
}

ActiveCurves activeCurves (const ProcessingSettings* settings,
                           const Curve& denoiseGain, const Curve& eqCurve) noexcept
{
    // With no settings or with bypass both pointers are null, and linearGains then gives e^0 = 1
    // for every bin.
    if (settings == nullptr || settings->bypass)
        return {};

    return { settings->denoiseOn ? &denoiseGain : nullptr,
             settings->eqOn ? &eqCurve : nullptr };
}

void linearGains (const ActiveCurves& curves, LinearGains& gains) noexcept
{
    for (int bin = 0; bin < curveLength; ++bin)
    {
        float attenuation = 0.0f;
        if (curves.denoise != nullptr)
            attenuation += (*curves.denoise)[(std::size_t) bin];
        if (curves.equalisation != nullptr)
            attenuation += (*curves.equalisation)[(std::size_t) bin];
        // Example: denoise 1.0 plus equalisation -0.5 gives e^-0.5, about 0.607.
        gains[(std::size_t) bin] = std::exp (-attenuation);
    }
}

}
