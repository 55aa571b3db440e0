#pragma once

#include <cmath>
#include <complex>
#include <limits>

// A bin's phase as the unit phasor e^(i angle). Kept instead of the angle, it
// comes from a transform's bin without an arc tangent and goes back without a
// sine and cosine.
using SpectralPhasor = std::complex<float>;

// e^(i atan2 (im, re)) for a bin of the given length, sqrt (re² + im²): the bin
// divided by its length, rounded once. A zero bin has no direction and, like a
// bin with an infinite or NaN part, takes the angle the arc tangent gives it
// (0 for +0 + 0i, so the phasor (1, 0)).
inline SpectralPhasor unitPhasor (float re, float im, double length) noexcept
{
    if (length > 0.0 && length <= std::numeric_limits<double>::max())
    {
        const double inverseLength = 1.0 / length;
        return { (float) (re * inverseLength), (float) (im * inverseLength) };
    }

    const float angle = std::atan2 (im, re);
    return { std::cos (angle), std::sin (angle) };
}
