"""Checks of the measures on signals whose answers are known.

    /usr/bin/python3 -m unittest training/eval/test_metrics.py
"""
import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import metrics  # noqa: E402

RATE = 48000


def speech_like(seconds=4.0, seed=0):
    """Noise bursts with a random syllable-rate envelope and silent gaps."""
    rng = np.random.default_rng(seed)
    t = np.arange(int(seconds * RATE)) / RATE
    syllables = np.repeat(rng.uniform(0.0, 1.0, int(seconds * 8) + 1), RATE // 8)[:len(t)]
    envelope = np.convolve(syllables, np.hanning(RATE // 16), "same") ** 2
    envelope[(t % 1.0) > 0.7] = 0.0  # a pause every second
    carrier = np.convolve(rng.standard_normal(len(t)), np.hanning(24), "same")
    return 0.1 * envelope * carrier


class SiSdr(unittest.TestCase):
    def test_scale_invariant_and_known_ratio(self):
        s = speech_like()
        e = np.random.default_rng(1).standard_normal(len(s))
        e -= np.dot(e, s) / np.dot(s, s) * s  # orthogonal error: the ratio is exact
        e *= np.linalg.norm(s) / np.linalg.norm(e) / 10.0  # 20 dB
        self.assertAlmostEqual(metrics.si_sdr(s, s + e), 20.0, places=3)
        self.assertAlmostEqual(metrics.si_sdr(s, 0.3 * (s + e)), 20.0, places=3)


class PauseNoiseReduction(unittest.TestCase):
    def test_counts_only_the_pauses(self):
        s = speech_like()
        n = 0.01 * np.random.default_rng(2).standard_normal(len(s))
        mask, frame = metrics.pause_mask(s, RATE)
        self.assertGreater(mask.mean(), 0.2)
        gain = np.ones(len(s))
        gain[:len(mask) * frame] = np.repeat(np.where(mask, 0.1, 1.0), frame)
        out = (s + n) * gain  # -20 dB in the pauses, untouched in speech
        self.assertAlmostEqual(metrics.pause_noise_reduction(s, s + n, out, RATE), 20.0, places=1)


class Stoi(unittest.TestCase):
    def test_orders_degradations(self):
        s = speech_like(seconds=5.0)
        rng = np.random.default_rng(3)
        self.assertAlmostEqual(metrics.stoi(s, s, RATE), 1.0, places=6)
        self.assertAlmostEqual(metrics.stoi(s, 0.2 * s, RATE), 1.0, places=6)
        power = np.mean(s ** 2)
        scores = [metrics.stoi(s, s + np.sqrt(power / 10 ** (snr / 10)) * rng.standard_normal(len(s)), RATE)
                  for snr in (20, 0, -20)]
        self.assertGreater(scores[0], scores[1])
        self.assertGreater(scores[1], scores[2])
        self.assertLess(scores[2], 0.6)

    def test_third_octave_bands(self):
        self.assertEqual(len(metrics.STOI_CENTRES_HZ), 15)
        self.assertAlmostEqual(metrics.STOI_CENTRES_HZ[0], 150.0)
        self.assertAlmostEqual(metrics.STOI_CENTRES_HZ[-1], 150.0 * 2 ** (14 / 3))
        self.assertTrue(np.all(metrics._OCTAVE_MATRIX.sum(axis=1) > 0))


class BandSpectrum(unittest.TestCase):
    def test_level_free_and_sees_tilt(self):
        s = speech_like()
        self.assertLess(metrics.band_spectrum_distance_db(0.25 * s, s, RATE), 1e-6)
        tilted = np.diff(s, prepend=0.0)  # +6 dB/octave
        self.assertGreater(metrics.band_spectrum_distance_db(tilted, s, RATE), 5.0)


if __name__ == "__main__":
    unittest.main()
