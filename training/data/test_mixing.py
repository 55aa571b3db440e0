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


class HeldVowel(unittest.TestCase):
    def test_sustain_keeps_the_pitch_and_fills_the_length(self):
        # A phase-vocoder slip would show as a shifted or smeared pitch.
        corpus = ToneCorpus(220.0, seconds=0.5)
        for seed in range(4):
            v = M.held_vowel(np.random.default_rng(seed), corpus, "tone", 1.2)
            self.assertEqual(len(v), int(1.2 * M.RATE))
            self.assertTrue(np.all(np.isfinite(v)))
            middle = v[len(v) // 4:3 * len(v) // 4]
            self.assertAlmostEqual(dominant_frequency(middle) / 220.0, 1.0, delta=0.05)
            # Held: no gaps in the middle half.
            frames = middle[:len(middle) // 480 * 480].reshape(-1, 480)
            self.assertGreater(np.min(np.sqrt(np.mean(frames ** 2, axis=1))), 0.2)

    def test_laugh_is_separate_bursts_falling_in_pitch(self):
        # Without gaps it would be one more held vowel; without the fall, a
        # pulsing drone.
        corpus = ToneCorpus(220.0, seconds=0.5)
        for seed in range(4):
            x = M.laugh(np.random.default_rng(seed), corpus, "tone")
            self.assertTrue(np.all(np.isfinite(x)))
            level = np.sqrt(np.mean(x[:len(x) // 240 * 240].reshape(-1, 240) ** 2, axis=1))
            loud = level > 0.25 * level.max()
            bursts = int(np.sum(loud[1:] & ~loud[:-1]) + loud[0])
            self.assertTrue(3 <= bursts <= 8, bursts)
            first, last = np.flatnonzero(loud)[[0, -1]] * 240
            early, late = x[first:first + 2400], x[last - 2400:last]
            self.assertGreater(dominant_frequency(early), dominant_frequency(late) * 1.05)

    def test_sequence_keeps_its_length(self):
        corpus = ToneCorpus(220.0, seconds=0.5)
        x, speaker = M.sequence_with_held_vowel(np.random.default_rng(9), corpus, 100000)
        self.assertEqual((len(x), speaker), (100000, "tone"))


class SyntheticNoises(unittest.TestCase):
    def test_each_kind_fills_the_length_finitely_and_follows_its_seed(self):
        for make in (M.typing, M.engine, lambda rng, n: M.engine(rng, n, steady=True)):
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


class LowCut(unittest.TestCase):
    def test_half_power_at_its_corner_and_flat_a_decade_above(self):
        for seed in range(6):
            response, desc = M.low_cut(np.random.default_rng(seed))
            corner = float(desc.split()[2])
            self.assertTrue(80 <= corner < 400, desc)
            self.assertAlmostEqual(float(response(corner)), -0.5 * np.log(2), delta=0.01, msg=desc)
            self.assertGreater(float(response(10 * corner)), -0.01, desc)
            self.assertLess(float(response(corner / 4)), -2.0, desc)  # at least 24 dB down two octaves below


if __name__ == "__main__":
    unittest.main()
