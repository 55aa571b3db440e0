#pragma once

#include "spectral/FrameHistory.h"

#include <array>
#include <limits>

class RealTransform;
struct ProcessingSettings;

// The arithmetic that turns the networks' band outputs into per-bin gain
// curves and applies them to a log-magnitude spectrum. All gains are
// natural-log attenuations: a value g multiplies a magnitude by e^-g, so
// positive values lower a bin and negative values raise it.
namespace GainCurves
{
    inline constexpr int numBands = 128;      // network outputs
    inline constexpr int curveLength = 394;   // bins 0..393 carry gains; higher bins use bin 393
    inline constexpr int spectrumBins = 1025; // bins of a 2048-point real transform
    inline constexpr int transformLength = 2048;

    using BandValues = std::array<float, numBands>;
    using Curve = std::array<float, curveLength>;

    // The curve value that applies to any spectrum bin 0..1024.
    inline float valueForBin (const Curve& curve, int bin) noexcept
    {
        return curve[(std::size_t) (bin < curveLength ? bin : curveLength - 1)];
    }

    // Spreads 128 band values over bins 0..393 (1, 2, 4 then 8 bins per band)
    // and bounds them by maxAttenuation; raises (negative values) pass
    // unbounded. Bins 0 and 1 ignore the network and take min(maxAttenuation, 13):
    // the lowest two bins (below ~47 Hz at 48 kHz) are always cut as far as allowed.
    void expandBandsToBins (const BandValues& bands, float maxAttenuation, Curve& raw) noexcept;

    // Smooths a raw noise-reduction curve across frequency by a lag window on
    // its linear-gain impulse response: inverse transform of e^-raw (zero
    // phase), taper lags 64..255, drop lags 256 and beyond (except the
    // Nyquist lag), forward transform, back to -ln|H|. A bin whose response
    // is zero or not finite gets 5.0 (about 43 dB).
    // transform must have transformLength points; its buffers are overwritten.
    void smoothNoiseReductionCurve (const Curve& raw, Curve& smoothed, RealTransform& transform) noexcept;

    // Multiplier (and, for mode 2 above bin 83, offset) of the equalisation
    // mode for one bin. Any mode other than 0 or 1 behaves as mode 2.
    struct ShapeFactor
    {
        double scale = 1.0;
        double offset = 0.0;
    };
    ShapeFactor equalisationShapeFactor (int mode, int bin) noexcept;

    // Reshapes an expanded equalisation curve in place for the mode.
    void shapeEqualisationCurve (Curve& curve, int mode) noexcept;

    // Two first-order passes (backward, then forward) that also limit the step
    // between neighbouring bins to 0.8. Bin 393 stays as it is, so only the
    // step from 392 to 393 may exceed 0.8.
    void smoothEqualisationCurve (Curve& curve) noexcept;

    // Which curves the current settings apply; null for a curve not applied.
    struct ActiveCurves
    {
        const Curve* denoise = nullptr;
        const Curve* equalisation = nullptr;
    };
    ActiveCurves activeCurves (const ProcessingSettings* settings,
                               const Curve& denoiseGain, const Curve& eqCurve) noexcept;

    // The linear gain e^-(denoise + equalisation) of each bin 0..393 for the
    // active curves; higher bins take bin 393's. Once per frame, so applying
    // them costs a multiplication per bin rather than a log and an exp.
    using LinearGains = std::array<float, curveLength>;
    void linearGains (const ActiveCurves& curves, LinearGains& gains) noexcept;

    inline float gainForBin (const LinearGains& gains, int bin) noexcept
    {
        return gains[(std::size_t) (bin < curveLength ? bin : curveLength - 1)];
    }

    // New linear magnitude of one bin: its stored magnitude times its gain. A
    // magnitude whose logarithm is unusable (zero, negative, infinite, NaN)
    // counts as the log floor's e^-20, as it reads in the log domain; a NaN
    // result becomes 0.
    inline float gainedMagnitude (float magnitude, float gain) noexcept
    {
        const float usable = magnitude > 0.0f && magnitude <= std::numeric_limits<float>::max()
                                 ? magnitude : FrameMagnitudeFloor::floorMagnitude;
        const float result = usable * gain;
        return result == result ? result : 0.0f;
    }
}
