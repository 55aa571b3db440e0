"""Spectral frames and band features, computed the way the plug-in computes them.

The plug-in cuts its input into frames of 2048 samples with a hop of 1024
(the first frame after a reset holds samples 0..2047), windows each frame with
the first 2048 values of a 2049-point Hann window, transforms it and scales
the magnitudes by `magnitudeScale` so that a full-scale sine at a bin centre
reads about 1.0.  The networks see 128 band features over bins 0..393:
ln(band mean magnitude) clamped to -13..0.

Everything here is vectorised numpy; the single-precision steps of the
plug-in (window, scale, band sums) are reproduced in float32 so the two agree
to rounding.
"""

import os

import numpy as np

FRAME = 2048
HOP = 1024
NUM_BINS = FRAME // 2 + 1  # 1025
NETWORK_BINS = 394
NUM_BANDS = 128
FEATURE_FLOOR = -13.0
SILENT_LOG_MAGNITUDE = -20.0

# (first band, number of bands, bins per band); contiguous from bin 0.
BAND_GROUPS = ((0, 30, 1), (30, 30, 2), (60, 60, 4), (120, 8, 8))


def hann_window():
    """The 2049-point Hann window; the analysis uses its first 2048 values.

    The cosine is evaluated in single precision on the single-precision
    argument, the subtraction in double, as the plug-in does."""
    i = np.arange(FRAME + 1, dtype=np.float64)
    arg = (2.0 * np.pi * i / FRAME).astype(np.float32)
    c = np.cos(arg).astype(np.float32)
    return (0.5 - 0.5 * c.astype(np.float64)).astype(np.float32)


WINDOW = hann_window()[:FRAME]


def _magnitude_scale():
    total = np.float32(0.0)
    for v in WINDOW:  # float sum in index order, as the plug-in does
        total = np.float32(total + v)
    return np.float32(np.float32(2.0) / total)


MAGNITUDE_SCALE = _magnitude_scale()


def band_edges():
    """List of (first bin, bins) per band, 128 entries."""
    edges, b = [], 0
    for _, count, width in BAND_GROUPS:
        for _ in range(count):
            edges.append((b, width))
            b += width
    assert b == NETWORK_BINS and len(edges) == NUM_BANDS
    return edges


BAND_EDGES = band_edges()
# band index of each of the 394 network bins
BIN_TO_BAND = np.concatenate([np.full(w, i) for i, (_, w) in enumerate(BAND_EDGES)])


def frame_signal(x, num_frames=None):
    """Frames [F, 2048] of x (float32) with hop 1024; frame j = x[j*1024 : j*1024+2048].

    Only whole frames are returned (the plug-in processes a frame once its
    2048 samples have arrived)."""
    x = np.asarray(x, dtype=np.float32)
    available = 0 if len(x) < FRAME else 1 + (len(x) - FRAME) // HOP
    n = available if num_frames is None else min(num_frames, available)
    if n <= 0:
        return np.zeros((0, FRAME), np.float32)
    idx = np.arange(FRAME)[None, :] + HOP * np.arange(n)[:, None]
    return x[idx]


def magnitudes(frames):
    """Scaled magnitudes [F, 1025] (float32) of frames [F, 2048], with the
    plug-in's silent-frame rule (a frame with every bin at or below e^-20 is
    all zeros)."""
    windowed = (np.asarray(frames, np.float32) * WINDOW).astype(np.float32)
    spec = np.fft.rfft(windowed.astype(np.float64), axis=-1)
    mag = np.sqrt(spec.real ** 2 + spec.imag ** 2).astype(np.float32) * MAGNITUDE_SCALE
    with np.errstate(divide="ignore", invalid="ignore"):
        logm = np.log(mag)
    quiet = ~(np.isfinite(logm) & (logm > SILENT_LOG_MAGNITUDE))
    silent = quiet.all(axis=-1)
    mag[silent] = 0.0
    return mag.astype(np.float32)


def band_values(mag):
    """Band mean magnitudes [..., 128] (float32) from magnitudes [..., >=394]."""
    mag = np.asarray(mag, np.float32)[..., :NETWORK_BINS]
    out = []
    start = 0
    for _, count, width in BAND_GROUPS:
        block = mag[..., start:start + count * width].reshape(mag.shape[:-1] + (count, width))
        # sequential float sums, then the single-precision reciprocal
        acc = block[..., 0].astype(np.float32)
        for k in range(1, width):
            acc = (acc + block[..., k]).astype(np.float32)
        out.append((acc * np.float32(1.0 / width)).astype(np.float32))
        start += count * width
    return np.concatenate(out, axis=-1)


def band_features_from_values(values):
    """ln(band value) clamped to -13..0; NaN/inf -> -13. float32."""
    with np.errstate(divide="ignore", invalid="ignore"):
        f = np.log(np.asarray(values, np.float32)).astype(np.float32)
    f = np.where(np.isfinite(f), f, FEATURE_FLOOR)
    return np.clip(f, FEATURE_FLOOR, 0.0).astype(np.float32)


def band_features(mag):
    return band_features_from_values(band_values(mag))


def features_of_signal(x, num_frames=None):
    """Band features [F, 128] of a signal (any rate; the plug-in uses the
    host rate with the same frame size)."""
    return band_features(magnitudes(frame_signal(x, num_frames)))


def network_rows(features, reset_history=True):
    """Noise-network inputs [F, 3, 128] from feature rows [F, 128].

    Row t holds frames t-2, t-1, t.  With reset_history the two rows before
    the first are zeros, as in the plug-in right after a reset; otherwise the
    first two frames of `features` serve as history only and F-2 inputs are
    returned."""
    f = np.asarray(features, np.float32)
    if reset_history:
        f = np.concatenate([np.zeros((2, f.shape[1]), np.float32), f], axis=0)
    return np.stack([f[:-2], f[1:-1], f[2:]], axis=1)


BIN_LEVEL_FLOOR = -30.0  # lowest ln magnitude the long-form datasets store; stands for nothing
IDEAL_FLOOR = np.exp(SILENT_LOG_MAGNITUDE)  # e^-20, the plug-in's log floor for magnitudes
IDEAL_CLIP = 8.0


def ideal_attenuation(noisy_bands, speech_bands):
    """The attenuation that brings each noisy band back to its speech level,
    ln(noisy / speech), clipped to 0..8.  Both sides are floored at e^-20;
    where the speech band lies below that floor and the band holds anything
    else, the band is pure noise and gets the full 8, whatever its level, so
    a pause's target never depends on how loud the noise is."""
    y = np.asarray(noisy_bands, np.float64)
    s = np.asarray(speech_bands, np.float64)
    ratio = np.log(np.maximum(y, IDEAL_FLOOR) / np.maximum(s, IDEAL_FLOOR))
    ideal = np.where((s <= IDEAL_FLOOR) & (y > s), IDEAL_CLIP, ratio)
    return np.clip(ideal, 0.0, IDEAL_CLIP).astype(np.float32)


def expand_bands_to_bins(band_curve, limit):
    """The plug-in's band-to-bin expansion of a network output (394 bins):
    bins 0 and 1 get min(limit, 13); other bins min(limit, value of their band)."""
    band_curve = np.asarray(band_curve, np.float32)
    r = np.minimum(np.float32(limit), band_curve[..., BIN_TO_BAND])
    r[..., 0] = r[..., 1] = min(limit, 13.0)
    return r


# ---------------------------------------------------------------------------
# Parity fixture: a deterministic signal the C++ side regenerates from its
# description, with the features computed here.

FIXTURE_FRAMES = 7
FIXTURE_SAMPLES = (FIXTURE_FRAMES - 1) * HOP + FRAME  # 8192


def fixture_noise(count, seed=12345):
    """Uniform noise in [-1, 1) from a 32-bit linear congruential generator:
    state = state * 1664525 + 1013904223 (mod 2^32), value = (state >> 8) / 2^24 * 2 - 1,
    advanced once per sample before use."""
    out = np.empty(count, np.float64)
    state = seed
    for n in range(count):
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        out[n] = (state >> 8) / 16777216.0 * 2.0 - 1.0
    return out


def fixture_signal():
    """8192 samples (float32), computed in double and rounded once:
    n < 2048 (frame 0): silence;
    2048 <= n < 5120: 0.5 sin(2 pi 440 n / 48000) + 0.25 sin(2 pi 3000 n / 48000 + 0.3)
                      + 1.5 sin(2 pi 10 n / 2048) + 0.05 noise[n];
    5120 <= n: 1e-5 sin(2 pi 1000 n / 48000) + 1e-7 noise[n]."""
    n = np.arange(FIXTURE_SAMPLES, dtype=np.float64)
    noise = fixture_noise(FIXTURE_SAMPLES)
    loud = (0.5 * np.sin(2 * np.pi * 440 * n / 48000) + 0.25 * np.sin(2 * np.pi * 3000 * n / 48000 + 0.3)
            + 1.5 * np.sin(2 * np.pi * 10 * n / 2048) + 0.05 * noise)
    quiet = 1e-5 * np.sin(2 * np.pi * 1000 * n / 48000) + 1e-7 * noise
    x = np.where(n < 2048, 0.0, np.where(n < 5120, loud, quiet))
    return x.astype(np.float32)


def write_fixture(path):
    import json
    x = fixture_signal()
    mag = magnitudes(frame_signal(x))
    values = band_values(mag)
    feats = band_features_from_values(values)
    fixture = {
        "description": fixture_signal.__doc__.strip() + "\n" + fixture_noise.__doc__.strip(),
        "frame_length": FRAME,
        "hop": HOP,
        "magnitude_scale": float(MAGNITUDE_SCALE),
        "samples": [float("%.9g" % v) for v in x],
        "frames": [
            {"first_sample": j * HOP,
             "magnitudes_0_393": [float("%.8g" % v) for v in mag[j, :NETWORK_BINS]],
             "band_features": [float("%.8g" % v) for v in feats[j]],
             "floor_bands": int(np.sum(feats[j] == FEATURE_FLOOR))}
            for j in range(len(feats))],
        "tolerance": {"band_features_abs": 1e-4, "magnitudes_rel": 1e-4},
    }
    with open(path, "w") as f:
        json.dump(fixture, f, indent=1)
        f.write("\n")
    return fixture


if __name__ == "__main__":
    import argparse
    ap = argparse.ArgumentParser(description="Write the feature parity fixture.")
    ap.add_argument("--write-fixture", default=os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "fixtures", "features_parity.json"))
    a = ap.parse_args()
    fx = write_fixture(a.write_fixture)
    print(a.write_fixture, [fr["floor_bands"] for fr in fx["frames"]])
