#!/usr/bin/python3
"""What a perfect noise network could reach through the plug-in's gain path.

  /usr/bin/python3 training/eval/oracle_ceiling.py

For every noisy clip of the test set, the network's output is replaced by the
ideal per-band attenuation it is trained towards, ln(noisy band / speech band)
computed from the known speech, for the very frame it applies to.  That
curve then goes through the plug-in's band-to-bin expansion, attenuation
bound and lag-window smoothing, the frame is resynthesised with the analysis
phase, and the output is scored as `score.py` scores the real outputs.

It measures the ceiling of the design, not of a checkpoint: nothing is
trained or selected on these clips.  Variants: the strong/100 bound (2.5,
about 21.7 dB), no bound short of the target's own clip at 8 (about 69 dB),
and the latter without the smoothing.
"""
import json
import os
import sys

import numpy as np
import soundfile as sf

HERE = os.path.dirname(os.path.abspath(__file__))
TRAINING = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, TRAINING)
import features as F  # noqa: E402
import metrics  # noqa: E402
from evaluate_noise import smooth_curve  # noqa: E402

SET = os.path.join(TRAINING, "cache", "eval", "set")
TARGET_CLIP = F.IDEAL_CLIP  # the training target's own upper clip


def spectra(x):
    frames = F.frame_signal(x).astype(np.float64) * F.WINDOW
    return np.fft.rfft(frames, axis=1)


def oracle_output(mix, clean, limit, smooth=True):
    """The mix with each frame attenuated by the ideal curve, overlap-added.

    The Hann analysis frames at half overlap sum to one, so unit gains give
    back the mix."""
    pad = np.zeros(F.FRAME, np.float32)
    x = np.concatenate([pad, mix, pad])
    s = np.concatenate([pad, clean, pad])
    spec_x = spectra(x)
    scale = F.MAGNITUDE_SCALE
    band_x = F.band_values((np.abs(spec_x) * scale).astype(np.float32)).astype(np.float64)
    band_s = F.band_values((np.abs(spectra(s)) * scale).astype(np.float32)).astype(np.float64)
    ideal = F.ideal_attenuation(band_x, band_s)
    raw = F.expand_bands_to_bins(ideal, limit).astype(np.float64)
    if smooth:
        gain = smooth_curve(raw)
    else:
        gain = np.concatenate([raw, np.repeat(raw[:, -1:], F.NUM_BINS - F.NETWORK_BINS, axis=1)], axis=1)
    frames = np.fft.irfft(spec_x * np.exp(-gain), F.FRAME, axis=1)
    y = np.zeros(len(x))
    for j, frame in enumerate(frames):
        y[j * F.HOP:j * F.HOP + F.FRAME] += frame
    return y[F.FRAME:F.FRAME + len(mix)]


VARIANTS = (("bound 2.5 (strong/100), smoothed", 2.5, True),
            ("bound 8, smoothed", TARGET_CLIP, True),
            ("bound 8, unsmoothed", TARGET_CLIP, False))


def main():
    with open(os.path.join(SET, "set.json")) as f:
        items = [it for it in json.load(f)["items"] if it["kind"] == "mix"]
    snrs = sorted({it["snr_db"] for it in items})
    print("| oracle | " + " | ".join("ΔSI-SDR %d dB" % s for s in snrs) + " | ΔSI-SDR mean | pause NR dB mean (median) |")
    print("|---|" + "---:|" * (len(snrs) + 2))
    for label, limit, smooth in VARIANTS:
        rows = []
        for it in items:
            x, rate = sf.read(os.path.join(SET, it["input"]), dtype="float32")
            c, _ = sf.read(os.path.join(SET, it["clean"]), dtype="float32")
            y = oracle_output(x, c, limit, smooth)
            rows.append((it["snr_db"], metrics.si_sdr(c, y) - metrics.si_sdr(c, x),
                         metrics.pause_noise_reduction(c, x, y, rate)))
        per_snr = [np.mean([d for s, d, _ in rows if s == snr]) for snr in snrs]
        pauses = [p for _, _, p in rows]
        print("| %s | %s | %+.2f | %.1f (%.1f) |" % (label, " | ".join("%+.2f" % v for v in per_snr),
                                                      np.mean([d for _, d, _ in rows]), np.mean(pauses),
                                                      np.median(pauses)), flush=True)


if __name__ == "__main__":
    main()
