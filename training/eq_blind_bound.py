#!/usr/bin/python3
"""How much colouration a blind equaliser can take away, measured without a network.

  /usr/bin/python3 training/eq_blind_bound.py

An equaliser hears only the coloured voice. What it can remove depends on
how far voices differ from each other compared with how far colourations
do: a naturally bright voice and a brightened one look alike. This script
measures both spreads and three estimators through the plug-in's curve
(eq_neutral.applied_curve, neutral character, full amount) on the held-out
voices and their colourations of eq_neutral.py:

  - the oracle: the true colouration of each voice (the ceiling of the
    plug-in's path);
  - a linear blind estimator: the minimum-mean-square-error estimate of the
    colouration from the coloured voice's long-term band levels, treating
    voices and colourations as Gaussian (means and covariances from one
    10.7 s sequence of each training speaker and from 4,000 random
    colourations drawn as make_dataset draws them);
  - the same without shrinkage (the coloured voice minus the mean voice).

Bands 2..111 only (every voice holds them; the 16 kHz voices stop at band
112), and third octaves to 5 kHz for every voice.
"""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "data"))
import eq_neutral as E  # noqa: E402
import features as F  # noqa: E402
import make_dataset as D  # noqa: E402
import mixing as M  # noqa: E402

FIRST_BAND, END_BAND = 2, 112
DB = 20.0 / np.log(10.0)


def long_term_power(x):
    return (F.magnitudes(F.frame_signal(x)).astype(np.float64) ** 2).sum(0)


def band_shape(power):
    """Long-term ln band magnitudes of bands 2..111, their mean removed (levels do not count)."""
    bands, _ = E.band_powers(power[None])
    b = 0.5 * np.log(bands[0, FIRST_BAND:END_BAND])
    return b - b.mean()


def as_curve(shape):
    """Bands 2..111 -> the network's 128 outputs (edges held)."""
    out = np.empty(F.NUM_BANDS)
    out[FIRST_BAND:END_BAND] = shape
    out[:FIRST_BAND], out[END_BAND:] = shape[0], shape[-1]
    return out


def through_plugin(power, birds):
    return power * np.exp(-2.0 * E.applied_bin_curve(birds[None])[0].astype(np.float64))


def main():
    rng = np.random.default_rng(77)
    length = D.render_length(E.ROWS)
    voices = np.array([band_shape(long_term_power(M.speech_sequence(rng, corpus, length, speaker=group)[0]))
                       for _, corpus, group in D.EqVoicePool("train").speakers()])
    centres = np.array([E.band_centre_hz(b) for b in range(FIRST_BAND, END_BAND)])
    colourations = []
    for _ in range(4000):
        response, _ = M.random_colouration(rng, strength=rng.uniform(0.3, 1.0))
        c = response(centres)
        colourations.append(c - c.mean())
    colourations = np.array(colourations)
    mean_voice, voice_cov, colour_cov = voices.mean(0), np.cov(voices.T), np.cov(colourations.T)
    gain = colour_cov @ np.linalg.inv(colour_cov + voice_cov + 1e-6 * np.eye(len(mean_voice)))
    bands = len(mean_voice)
    print("training voices: %d; spread of voices %.2f dB RMS per band, of colourations %.2f dB" % (
        len(voices), DB * np.sqrt(np.trace(voice_cov) / bands), DB * np.sqrt(np.trace(colour_cov) / bands)))

    estimators = {
        "none": lambda coloured, clean: np.zeros(F.NUM_BANDS),
        "oracle": lambda coloured, clean: as_curve(band_shape(coloured) - band_shape(clean)),
        "linear blind": lambda coloured, clean: as_curve(gain @ (band_shape(coloured) - mean_voice)),
        "without shrinkage": lambda coloured, clean: as_curve(band_shape(coloured) - mean_voice),
    }
    coloured_db = {name: [] for name in estimators}
    clean_db = {name: [] for name in estimators}
    for _, _, clean, coloured in E.held_out_voices():
        pc, pk = long_term_power(clean), long_term_power(coloured)
        reference = through_plugin(pc, np.zeros(F.NUM_BANDS))

        def distance(p):
            return E.third_octave_distance(p[None], reference[None], E.THIRD_OCTAVES_16K)[0]

        for name, estimate in estimators.items():
            coloured_db[name].append(distance(through_plugin(pk, estimate(pk, pc))))
            clean_db[name].append(distance(through_plugin(pc, estimate(pc, pc))))
    before = np.mean(coloured_db["none"])
    print("| estimator | coloured voices, third octaves | clean voices, third octaves |")
    print("|---|---|---:|")
    for name in estimators:
        after = np.mean(coloured_db[name])
        change = round(100 * (after / before - 1)) + 0  # + 0 turns -0 into 0
        print("| %s | %.2f → %.2f dB (%+d %%) | %.2f dB |" % (name, before, after, change, np.mean(clean_db[name])))


if __name__ == "__main__":
    main()
