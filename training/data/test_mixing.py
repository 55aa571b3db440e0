#!/usr/bin/python3
"""Checks of the generated training material that a wrong sign or ratio would
silently spoil (the network would still train, on the wrong thing).

    /usr/bin/python3 training/data/test_mixing.py
"""
import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mixing as M  # noqa: E402


class ToneCorpus:
    """A stand-in corpus: one speaker whose only utterance is a steady tone."""

    def __init__(self, freq, seconds=1.0):
        t = np.arange(int(seconds * M.RATE)) / M.RATE
        self.tone = np.sin(2 * np.pi * freq * t).astype(np.float32)
        self.groups = ["tone"]
        self.by_group = {"tone": [{"start": 0, "length": len(self.tone)}]}

    def clip(self, item):
        return self.tone.copy()


def dominant_frequency(x):
    spec = np.abs(np.fft.rfft(x * np.hanning(len(x))))
    return np.argmax(spec) * M.RATE / len(x)


class VariedVoice(unittest.TestCase):
    def test_pitch_moves_by_the_reported_factor_and_length_is_exact(self):
        corpus = ToneCorpus(300.0)
        for seed in range(6):
            x, _, factor = M.varied_voice_sequence(np.random.default_rng(seed), corpus, 96000)
            self.assertEqual(len(x), 96000)
            # The pauses between utterances are silent; measure a voiced stretch.
            voiced = x[np.argmax(np.abs(x) > 0.1):][:24000]
            self.assertAlmostEqual(dominant_frequency(voiced) / 300.0, factor, delta=0.01)
            self.assertTrue(0.87 < factor < 1.15)


class SyntheticNoises(unittest.TestCase):
    def test_each_kind_fills_the_length_finitely_and_follows_its_seed(self):
        for make in (M.typing, M.engine):
            a = make(np.random.default_rng(5), 50000)
            b = make(np.random.default_rng(5), 50000)
            self.assertEqual(a.shape, (50000,))
            self.assertTrue(np.all(np.isfinite(a)))
            np.testing.assert_array_equal(a, b)
            # Noise everywhere, not only at the start (a typing floor, a drone).
            self.assertGreater(np.std(a[-10000:]), 0.0)

    def test_typing_is_impulsive_and_the_engine_is_not(self):
        def crest_db(x):
            return 20 * np.log10(np.max(np.abs(x)) / np.sqrt(np.mean(x * x)))
        self.assertGreater(crest_db(M.typing(np.random.default_rng(1), 96000)), 15.0)
        self.assertLess(crest_db(M.engine(np.random.default_rng(1), 96000)), 15.0)


if __name__ == "__main__":
    unittest.main()
