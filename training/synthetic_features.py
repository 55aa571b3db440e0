"""Plausible band-feature rows for calibration and parity fixtures.

A band feature is ln(band magnitude) clamped to -13..0.  Speech-like rows have
a level somewhere in the middle of that range, a downward spectral tilt, a few
smooth formant bumps and some fine ripple, and successive frames drift slowly;
the floor (-13) is reached only at the quiet end.  This is not training data:
it only keeps activations in their working range.
"""

import numpy as np

NUM_BANDS = 128
FEATURE_FLOOR = -13.0


def feature_sequence(rng, frames, num_bands=NUM_BANDS):
    """[frames, num_bands] float32 rows in -13..0, slowly varying over time."""
    bands = np.arange(num_bands) / (num_bands - 1)
    level = rng.uniform(-8.0, -3.0)
    tilt = rng.uniform(2.0, 6.0)
    centres = rng.uniform(0.05, 0.6, size=3)
    rows = []
    for _ in range(frames):
        level += rng.normal(0.0, 0.4)
        centres = np.clip(centres + rng.normal(0.0, 0.01, size=3), 0.0, 1.0)
        bumps = sum(rng.uniform(0.5, 2.0) * np.exp(-0.5 * ((bands - c) / 0.04) ** 2) for c in centres)
        row = level - tilt * bands + bumps + rng.normal(0.0, 0.5, size=num_bands)
        rows.append(np.clip(row, FEATURE_FLOOR, 0.0))
    return np.asarray(rows, dtype=np.float32)


def feature_windows(sequence):
    """[T,128] rows -> [T-2,3,128] network inputs: for each frame from the
    third on, the row two back, the row one back and the current row."""
    return np.stack([sequence[t - 2:t + 1] for t in range(2, sequence.shape[0])]).astype(np.float32)
