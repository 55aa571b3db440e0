#!/usr/bin/python3
"""Checks of the noise-reduction training that a wrong number would slip past:
the pause target, the gain path's fixture, and exact resumption.

  /usr/bin/python3 training/test_train_noise.py
"""
import json
import os
import sys
import tempfile
import unittest

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "data"))
import features as F  # noqa: E402
import gain_path  # noqa: E402
import train_noise as TN  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(HERE), "tests", "fixtures", "gain_path_parity.json")


class PauseTarget(unittest.TestCase):
    def test_noise_alone_targets_the_bound_at_any_level(self):
        rng = np.random.default_rng(3)
        noise = rng.standard_normal(F.FRAME * 2).astype(np.float32)
        for level_db in (-120, -100, -80, -60, -30, -6):
            n = noise * np.float32(10 ** (level_db / 20))
            by = F.band_values(F.magnitudes(F.frame_signal(n)))
            bs = np.zeros_like(by)
            ideal = F.ideal_attenuation(by, bs)
            for bound in (2.5, 2.0, 1.5):
                np.testing.assert_array_equal(np.minimum(ideal, bound), bound, err_msg="noise at %d dBFS" % level_db)

    def test_faint_speech_under_noise_still_targets_the_bound(self):
        # The old target floored speech at e^-13 and so asked for less than
        # the bound whenever the noise itself was quiet.
        noisy = np.full(F.NUM_BANDS, np.exp(-11.0), np.float32)
        speech = np.full(F.NUM_BANDS, np.exp(-16.0), np.float32)
        self.assertTrue(np.all(F.ideal_attenuation(noisy, speech) >= 2.5))

    def test_speech_alone_needs_no_attenuation(self):
        bands = np.linspace(1e-5, 1e-2, F.NUM_BANDS).astype(np.float32)
        np.testing.assert_array_equal(F.ideal_attenuation(bands, bands), 0.0)


class PauseExcess(unittest.TestCase):
    def excess(self, out, noise_db, bound=2.5):
        birds = torch.full((1, 4, 128), 0.0)
        birds[..., 2:] = out
        ps = torch.zeros(1, 4, 395, dtype=torch.float64)
        pn = torch.full((1, 4, 395), 10 ** (noise_db / 10), dtype=torch.float64)
        pn[..., :16] = 0.0  # clear of bands 0 and 1, which are never attenuated, and their smoothing
        a = torch.exp(-gain_path.gains(birds, torch.tensor([[[bound]]]))[..., :gain_path.NETWORK_BINS + 1])
        return TN.pause_excess_db(ps, pn, a.double(), torch.tensor([bound]), torch.ones(1, 4))

    def test_at_the_bound_nothing_is_in_excess_at_any_level(self):
        for noise_db in (-110, -60, -10):
            excess, has = self.excess(2.5, noise_db)
            self.assertTrue(bool(has[0]))
            self.assertAlmostEqual(float(excess[0]), 0.0, places=6)

    def test_short_of_the_bound_the_excess_is_the_shortfall_in_db(self):
        excess, _ = self.excess(2.0, -40)
        self.assertAlmostEqual(float(excess[0]), 20 * 0.5 / np.log(10), places=3)


class GainPathFixture(unittest.TestCase):
    def test_fixture_is_what_the_torch_path_computes(self):
        # The C++ test compares the plug-in with this file; it must follow the code.
        with open(FIXTURE) as f:
            cases = json.load(f)["cases"]
        self.assertEqual([c["name"] for c in cases], [name for name, _, _ in gain_path.fixture_cases()])
        for c in cases:
            g = gain_path.gains(torch.tensor(c["birds"]), torch.tensor(c["bound"])).numpy()
            np.testing.assert_allclose(g[:gain_path.NETWORK_BINS], c["gains"], atol=1e-8, err_msg=c["name"])
            np.testing.assert_allclose(g[gain_path.NETWORK_BINS:], c["gain_above_393"], atol=1e-8)

    def test_gradient_reaches_every_band_below_the_bound(self):
        birds = torch.full((128,), 1.0, requires_grad=True)
        gain_path.gains(birds, torch.tensor(2.5)).sum().backward()
        self.assertTrue(torch.all(birds.grad[2:] != 0))
        self.assertGreater(birds.grad[127], 100 * birds.grad[126].abs())  # band 127 also sets bins 394..1024
        self.assertTrue(torch.all(birds.grad[:2] == 0))  # the plug-in ignores bands 0 and 1


def tiny_dataset(count=6, steps=24, seed=0):
    """Random long-form arrays, small enough to train on in a test."""
    rng = np.random.default_rng(seed)
    feats = rng.uniform(-13, -2, (count, steps + 2, 128)).astype(np.float16)
    feats[1, 5:18] = -13.0  # a silence run long enough to stop the network
    speech = rng.uniform(-12, -4, (count, steps, 395)).astype(np.float16)
    noise = rng.uniform(-14, -6, (count, steps, 395)).astype(np.float16)
    noise[0] = -30.0                 # one clean sequence
    speech[2, :8] = -30.0            # noise alone at the start
    atten = rng.uniform(0, 4, (count, steps, 128)).astype(np.float16)
    presence = rng.uniform(0, 1, (count, steps, 128)).astype(np.float16)
    reset = np.zeros((count, 2), np.float16)
    reset[1, 0] = 12
    reset[3, 1] = 341  # a 16 kHz voice at 48 kHz
    return feats, atten, presence, speech, noise, reset


class Resumption(unittest.TestCase):
    def setUp(self):
        torch.set_num_threads(1)
        self.data = tiny_dataset()
        self.args = TN.parse_arguments(["--batch", "3", "--chunk", "12", "--steps", "50", "--warmup", "2"])

    def trainer(self):
        torch.manual_seed(1)
        t = TN.Trainer(self.args, len(self.data[0]))
        t.start_from_weights(TN.NoiseReductionNet().state_dict())
        return t

    def test_resuming_reproduces_the_next_step(self):
        weights = TN.loss_weights(self.args)
        straight = self.trainer()
        for _ in range(3):
            straight.train_step(self.data, weights)

        first = self.trainer()
        for _ in range(2):
            first.train_step(self.data, weights)
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "state.pt")
            torch.save(first.state(), path)
            resumed = TN.Trainer(self.args, len(self.data[0]))
            resumed.load_state(torch.load(path))
        resumed.train_step(self.data, weights)

        for (name, a), b in zip(straight.net.state_dict().items(), resumed.net.state_dict().values()):
            self.assertTrue(torch.equal(a, b), name)
        for a, b in zip(straight.ema.state_dict().values(), resumed.ema.state_dict().values()):
            self.assertTrue(torch.equal(a, b))

    def test_warm_up_restarts_when_moments_are_lost(self):
        t = self.trainer()
        t.start_from_weights(t.net.state_dict(), step=40)
        self.assertAlmostEqual(t.learning_rate() / self.args.lr, 0.5 * (0.1 + 0.9 * 0.5 * (1 + np.cos(np.pi * 0.8))))


class BandLimit(unittest.TestCase):
    def test_nothing_above_a_band_limited_voice_counts(self):
        bins, bands = TN.band_limit_masks([0, 341, 394])
        self.assertTrue(bins[0].all() and bands[0].all())
        self.assertEqual(bins[1].sum(), 341)  # bins 0..340 (8 kHz at 48 kHz is bin 341.3)
        self.assertEqual(bands[1].sum(), 121)  # band 121 (bins 338..345) reaches past the limit
        self.assertEqual(bins[2].sum(), 394)  # only the top bins drop
        self.assertEqual(bands[2].sum(), 128)


class SilenceRule(unittest.TestCase):
    def test_network_stops_from_the_tenth_silent_row(self):
        feats = np.full((1, 30, 128), -5.0, np.float32)
        feats[0, 8:22] = -13.0  # rows 8..21 silent
        stopped = TN.stopped_steps(feats)[0]
        # step t's newest row is t+2; the tenth silent row is row 17
        self.assertEqual(list(np.flatnonzero(stopped)), list(range(15, 20)))


class SelectionSubgroups(unittest.TestCase):
    """The rule's two subgroup figures pick the right sequences: character
    voices by their speed (both sides), the worst tenth only among loud
    inputs, clean sequences in neither."""

    def test_character_and_worst_high_snr_tenth(self):
        import select_noise as S
        examples = [{"speed": v} for v in (1.0, 1.3, 0.8, 1.1, 2.2)] + [{} for _ in range(20)] + [{"speed": 1.9}]
        each = [{"index": 0, "sdr_gain_db": 1.0, "in_db": 20.0},
                {"index": 1, "sdr_gain_db": 4.0, "in_db": 5.0},
                {"index": 2, "sdr_gain_db": 2.0, "in_db": 25.0},
                {"index": 3, "sdr_gain_db": -50.0, "in_db": 0.0},   # worst, but not loud
                {"index": 4, "clean_sdr_db": 30.0}]                 # clean: counted nowhere
        each += [{"index": 5 + i, "sdr_gain_db": float(i), "in_db": 16.0} for i in range(20)]
        figures = S.subgroup_figures({0.9: {"each": each}}, examples)
        self.assertAlmostEqual(figures["character_gain_db"], 3.0)  # indices 1 and 2
        # 22 loud sequences: the worst two are 0 and 1 dB
        self.assertAlmostEqual(figures["high_snr_worst_db"], 0.5)

    def test_shortfalls_name_each_missed_clause(self):
        import select_noise as S

        def figures(gain, pause, clean, removed=(9.0, 8.0, 7.0)):
            ev = {k: {"noise_removed_db": r} for k, r in zip((0.9, 0.7, 0.5), removed)}
            ev[0.9].update(sdr_gain_db=gain, pause_nr_mean_db=pause, clean_sdr_db=clean,
                           character_gain_db=3.0, high_snr_worst_db=-9.0)
            return ev

        shipped = figures(3.6, 18.70, 36.0)
        self.assertEqual(S.shortfalls(figures(3.8, 18.71, 35.6), shipped), [])
        missed = S.shortfalls(figures(3.8, 18.69, 35.4, removed=(8.0, 8.0, 7.0)), shipped)
        self.assertEqual(len(missed), 3)
        self.assertTrue(missed[0].startswith("pause NR per sequence 18.690 against 18.700"))
        self.assertTrue(missed[1].startswith("clean SI-SDR"))
        self.assertIn("strong > medium > subtle", missed[2])

    def test_unseen_noise_clause(self):
        import select_noise as S
        each = [{"index": 0, "sdr_gain_db": 6.0, "in_db": 0.0},
                {"index": 1, "sdr_gain_db": 1.0, "in_db": 20.0},
                {"index": 2, "sdr_gain_db": -1.0, "in_db": 15.0},
                {"index": 3, "clean_sdr_db": 30.0}]                 # clean: counted nowhere
        self.assertEqual(S.unseen_figures({0.9: {"each": each}}),
                         {"unseen_gain_db": 2.0, "unseen_high_snr_gain_db": 0.0})

        def figures(unseen, unseen_loud, gain=3.8):
            ev = {k: {"noise_removed_db": r} for k, r in zip((0.9, 0.7, 0.5), (9.0, 8.0, 7.0))}
            ev[0.9].update(sdr_gain_db=gain, pause_nr_mean_db=gain + 15, clean_sdr_db=36.0, character_gain_db=3.0,
                           high_snr_worst_db=-9.0, unseen_gain_db=unseen, unseen_high_snr_gain_db=unseen_loud)
            return ev

        shipped = figures(2.0, 0.5, gain=3.6)
        self.assertEqual(S.shortfalls(figures(2.0, 0.5), shipped), [])
        missed = S.shortfalls(figures(2.1, 0.4), shipped)
        self.assertEqual(len(missed), 1)
        self.assertTrue(missed[0].startswith("unseen noises at high SNR 0.400 against 0.500"))


if __name__ == "__main__":
    unittest.main()
