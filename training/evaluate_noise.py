#!/usr/bin/python3
"""Objective check of a noise-reduction checkpoint on validation voices and noises.

  /usr/bin/python3 training/evaluate_noise.py training/runs/noise/best.pt [--count 40]

Mixes validation-split speech and noise at fixed SNRs, runs the network frame
by frame as the plug-in does (three feature rows, strength input, carried
state, zero history after a reset), turns its output into per-bin gains with
the plug-in's bounding and lag-window smoothing, and applies the same gains
to the speech and the noise separately ("shadow" filtering).  Reports, per
noise mode at full amount, the SNR gain and the speech attenuation (power
ratios over frames and bins 0..1024, on the frame the gain applies to), the
scale-invariant SDR gain on the spectra, and for clean input the speech
attenuation and that SDR alone.
"""
import argparse
import math
import os
import sys

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "data"))
import features as F  # noqa: E402
import mixing as M  # noqa: E402
from networks import NoiseReductionNet, scale_output  # noqa: E402

MODES = ((0, 2.5, 0.9), (1, 2.0, 0.7), (2, 1.5, 0.5))  # mode, maxAttenuation at amount 1, strength input


def smooth_curve(raw):
    """Raw per-bin log attenuations [F, 394] -> smoothed gains [F, 1025] as the plug-in smooths them."""
    v = np.exp(-raw.astype(np.float64))
    v = np.concatenate([v, np.repeat(v[:, -1:], F.NUM_BINS - F.NETWORK_BINS, axis=1)], axis=1)
    h = np.fft.irfft(v, F.FRAME, axis=1)
    n = np.arange(64, 256)
    taper = (256 - n) / 192.0
    h[:, n] *= taper
    h[:, F.FRAME - n] *= taper
    h[:, 256:1024] = 0.0
    h[:, 1025:1793] = 0.0
    mag = np.abs(np.fft.rfft(h, axis=1))
    with np.errstate(divide="ignore"):
        g = -np.log(mag[:, :F.NETWORK_BINS])
    g = np.where(np.isfinite(g), g, 5.0)
    return np.concatenate([g, np.repeat(g[:, -1:], F.NUM_BINS - F.NETWORK_BINS, axis=1)], axis=1)


@torch.no_grad()
def run_network(net, feats, strength):
    rows = torch.from_numpy(F.network_rows(feats, reset_history=True))[None]
    t = rows.shape[1]
    birds, _, _, speech = net.forward_sequence(rows, torch.full((1, t, 1), strength))
    return birds[0].numpy(), speech[0].numpy()


def evaluate(net, count, seed, wider=False, held=False):
    rng = np.random.default_rng(seed)
    speech = M.Corpus("speech", "val")
    noises = M.Corpus("noise", "val")
    length = 10 * M.RATE
    results = {}
    for snr in (0.0, 10.0, 20.0, None):
        acc = {m: [0.0] * 7 for m, _, _ in MODES}
        activity = []
        for _ in range(count):
            if held:
                s, _ = M.sequence_with_held_vowel(rng, speech, length)
            else:
                s, _ = M.speech_sequence(rng, speech, length)
            if snr is None:
                n = np.zeros_like(s)
            else:
                n, _ = M.random_noise(rng, length, noises, speech, wider or held, steady_motors=held)
                n = n * np.sqrt(M.active_power(s) / M.active_power(n) / 10 ** (snr / 10))
            g = M.db_to_gain(rng.uniform(-40, -15)) / np.sqrt(M.active_power(s))
            s, n = s * g, n * g
            ms = F.magnitudes(F.frame_signal(s)).astype(np.float64)
            mn = F.magnitudes(F.frame_signal(n)).astype(np.float64)
            my = F.magnitudes(F.frame_signal(s + n))
            # Pauses: frames whose speech is 40 dB under the loudest frame.
            frame_db = 10 * np.log10((ms[:-1] ** 2).sum(axis=1) + 1e-30)
            pause = frame_db < frame_db.max() - 40.0
            feats = F.band_features(my)
            for mode, limit, strength in MODES:
                birds, speech_p = run_network(net, feats, strength)
                raw = F.expand_bands_to_bins(birds, limit)
                gain = smooth_curve(raw)[1:]        # output of step t applies to frame t-1
                ps, pn = ms[:-1] ** 2, mn[:-1] ** 2
                amp = np.exp(-gain)
                att = amp * amp
                a = acc[mode]
                a[0] += ps.sum(); a[1] += pn.sum(); a[2] += (ps * att).sum(); a[3] += (pn * att).sum()
                a[4] += (ps * amp).sum()
                a[5] += pn[pause].sum(); a[6] += (pn * att)[pause].sum()
                if mode == 0:
                    activity.append(float(np.mean(speech_p[:, 5:100].max(axis=1))))
        res = {}
        for mode, _, _ in MODES:
            s_in, n_in, s_out, n_out, s_amp, pause_in, pause_out = acc[mode]
            # Scale-invariant SDR on the spectra, as SI-SDR counts it: the
            # best-scaled input speech is the target, and both the gain's
            # uneven effect on speech and the remaining noise are error.
            scale = s_amp / s_in
            distortion = s_out - 2 * scale * s_amp + scale * scale * s_in
            sdr_out = 10 * math.log10(scale * scale * s_in / (distortion + n_out + 1e-30))
            r = {"speech_change_db": 10 * math.log10(s_out / s_in)}
            if snr is not None:
                r["snr_gain_db"] = 10 * math.log10((s_out / n_out) / (s_in / n_in))
                r["noise_change_db"] = 10 * math.log10(n_out / n_in)
                r["sdr_gain_db"] = sdr_out - 10 * math.log10(s_in / n_in)
                if pause_in > 0:
                    r["pause_noise_change_db"] = 10 * math.log10(pause_out / pause_in)
            else:
                r["sdr_db"] = sdr_out
            res["mode%d" % mode] = {k: round(v, 2) for k, v in r.items()}
        res["mean_speech_activity"] = round(float(np.mean(activity)), 3)
        results["clean" if snr is None else "snr%+d" % snr] = res
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("checkpoint")
    ap.add_argument("--count", type=int, default=40)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--output-scale", type=float, default=1.0, help="multiply the per-band output by this factor (more or less attenuation everywhere)")
    ap.add_argument("--wider", action="store_true", help="draw noises from the wider palette (keyboards, motors)")
    ap.add_argument("--held-vowels", action="store_true", help="voices with a held vowel, motors of steady pitch")
    args = ap.parse_args()
    torch.set_num_threads(1)
    net = NoiseReductionNet()
    net.load_state_dict(torch.load(args.checkpoint))
    scale_output(net, args.output_scale)
    net.eval()
    for k, v in evaluate(net, args.count, args.seed, args.wider, args.held_vowels).items():
        print(k, v)


if __name__ == "__main__":
    main()
