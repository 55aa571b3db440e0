#!/usr/bin/python3
"""Checks of the equaliser's many-voice material and its neutrality measure
that a wrong number would slip past (training and measuring would still run).

    /usr/bin/python3 training/test_eq_voices.py
"""
import os
import sys
import unittest

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "data"))
import eq_neutral as E  # noqa: E402
import make_dataset as D  # noqa: E402
import train_eq  # noqa: E402

AUDIO = os.path.join(HERE, "cache", "audio")


class HeldOutVoices(unittest.TestCase):
    @unittest.skipUnless(os.path.exists(os.path.join(AUDIO, "voices16k_val.json")), "voice corpora not fetched")
    def test_no_speaker_in_two_roles_and_every_validation_group_held_out(self):
        roles = {role: {(kind, g) for kind, _, g in D.EqVoicePool(role).speakers()}
                 for role in ("train", "val", "heldout")}
        self.assertFalse(roles["train"] & roles["val"])
        self.assertFalse(roles["train"] & roles["heldout"])
        self.assertFalse(roles["val"] & roles["heldout"])
        for kind in ("voices", "voices16k"):
            val_groups = {(kind, g) for g in D.M.Corpus(kind, "val", keep=D.eq_quality).groups}
            self.assertTrue(val_groups and val_groups <= roles["heldout"], kind)
        # Enough voices to measure on, full band among them.
        self.assertGreaterEqual(sum(1 for kind, _ in roles["heldout"] if kind == "voices"), 8)


class BandLimit(unittest.TestCase):
    def test_first_band_without_target_at_7_khz(self):
        # 7 kHz is bin 298.7 at 48 kHz (band 112 holds bins 298-301) and
        # bin 325.1 at 44.1 kHz (band 119 holds bins 326-329).
        self.assertEqual(D.first_band_without_target(48000, 7000.0), 112)
        self.assertEqual(D.first_band_without_target(44100, 7000.0), 119)
        self.assertEqual(D.first_band_without_target(48000, 30000.0), 128)

    def test_loss_ignores_the_bands_from_the_limit_up(self):
        class Fixed:
            def __init__(self, birds):
                self.birds = birds

            def forward_sequence(self, x, h1=None, h2=None):
                return self.birds, None, None

        y = torch.zeros(2, 128)
        birds = torch.zeros(2, 5, 128)
        birds[0, :, 10] = 1.0  # an error below the limit
        limits = torch.tensor([112, 128])
        mask = train_eq.band_mask(limits)
        base, _, _ = train_eq.loss_of(Fixed(birds), torch.zeros(2, 5, 128), y, mask)
        birds[0, :, 112:] = 50.0  # the band-limited voice's meaningless top
        birds[:, :, :2] = 50.0  # bands the plug-in does not use
        same, _, _ = train_eq.loss_of(Fixed(birds), torch.zeros(2, 5, 128), y, mask)
        self.assertAlmostEqual(base.item(), same.item(), places=6)
        self.assertGreater(base.item(), 0.0)
        birds[1, :, 120] = 50.0  # the full-band voice's top counts
        more, _, _ = train_eq.loss_of(Fixed(birds), torch.zeros(2, 5, 128), y, mask)
        self.assertGreater(more.item(), base.item())


class PluginCurve(unittest.TestCase):
    def test_characters_scale_bins_as_the_plugin(self):
        # (mode, bin, input, expected) as the plug-in's shaping test has them.
        for mode, b, value, expected in ((0, 42, 1.0, 0.98), (0, 393, -2.0, -1.9), (1, 37, 1.0, 0.8),
                                         (1, 38, 1.0, 0.82), (1, 56, 1.0, 1.0), (2, 84, 0.0, 0.01),
                                         (2, 140, 1.0, 1.35), (7, 393, 0.0, 0.15)):
            scale, offset = E.shape_factors(mode)
            self.assertAlmostEqual(value * scale[b] + offset[b], expected, places=6, msg=(mode, b))

    def test_raises_pass_unbounded_and_cuts_stop_at_the_amount(self):
        curve = E.applied_curve(np.full((1, 128), -2.0, np.float32))
        self.assertAlmostEqual(float(curve[0, 200]), -2.0, places=5)
        curve = E.applied_curve(np.full((1, 128), 3.0, np.float32))
        self.assertAlmostEqual(float(curve[0, 200]), 1.2, places=5)


if __name__ == "__main__":
    unittest.main()
