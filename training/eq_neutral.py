#!/usr/bin/python3
"""How much an equaliser moves clean voices it has never heard.

  /usr/bin/python3 training/eq_neutral.py resources/models/equalisation.json [training/runs/eq-x/best.pt ...] [zero]

Each model (a model file, or a state_dict saved by train_eq.py) runs over
10.7 s of clean speech per held-out speaker of the fetched corpora
(make_dataset.eq_role "heldout": never trained on, never used to select):
two sequences for each full-band volunteer group, one for each 16 kHz
speaker, each at a random level with a pink floor 60 dB under the speech.
The output goes through what the plug-in does at the neutral character and
full amount: the silent-frame rule, the band-to-bin expansion with lowering
bounded at 1.2 (bins 0 and 1 cut by 1.2 whatever the network says), the
neutral character's per-bin scaling, the two-pass smoothing, the curve of
frame t applied to frame t-1, bins above 393 taking bin 393's value.

The move of a band is the change of that voice's long-term band power,
in dB (positive = louder).  Reported over bands 2..127 (the bins the
network drives; 16 kHz voices only below 7 kHz, where they hold speech):
per band the mean over voices of |move| (the target: at most 1 dB in every
band), its mean over bands, the mean per voice of the RMS move over bands,
and the signed mean move at a few frequencies.

The same voices are also coloured as the training data colours them (one
random response each, 30-100 % strength).  The distance the test set's EQ
check uses, RMS over third octaves (100 Hz - 12.7 kHz; to 5 kHz for the
16 kHz voices) of the level-normalised long-term spectrum difference to the
clean input, is reported for the clean output and for the coloured input
and output.  "zero" measures what the plug-in's curve does by itself.
"""
import argparse
import json
import os
import sys
import warnings

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "data"))
import features as F  # noqa: E402
import make_dataset as D  # noqa: E402
import mixing as M  # noqa: E402
from networks import EqualisationNet  # noqa: E402

FULL_AMOUNT_BOUND = 1.2  # eqAmount 1 x 1.2
NEUTRAL = 1
FIRST_DRIVEN_BAND = 2
SILENT_FRAME_LIMIT = 10
ROWS = 502  # 500 network steps of the training sequences, plus the two history rows
DB = 20.0 / np.log(10.0)

# The plug-in's per-bin scaling of the equalisation curve: last bin of each
# row, then the factor of the bright, neutral and mellow characters and the
# offset the mellow one adds.
SHAPE_ROWS = (
    (29, 1.0, 0.8, 0.5, 0.0), (33, 1.0, 0.8, 0.54, 0.0), (37, 1.0, 0.8, 0.6, 0.0),
    (39, 1.0, 0.82, 0.64, 0.0), (41, 1.0, 0.84, 0.68, 0.0), (43, 0.98, 0.86, 0.68, 0.0),
    (45, 0.96, 0.88, 0.72, 0.0), (47, 0.95, 0.9, 0.72, 0.0), (49, 0.95, 0.92, 0.76, 0.0),
    (51, 0.95, 0.94, 0.76, 0.0), (53, 0.95, 0.96, 0.8, 0.0), (55, 0.95, 0.98, 0.8, 0.0),
    (59, 0.95, 1.0, 0.84, 0.0), (63, 0.95, 1.0, 0.88, 0.0), (67, 0.95, 1.0, 0.92, 0.0),
    (71, 0.95, 1.0, 0.94, 0.0), (75, 0.95, 1.0, 0.96, 0.0), (79, 0.95, 1.0, 0.98, 0.0),
    (83, 0.95, 1.0, 1.1, 0.0), (87, 0.95, 1.0, 1.1, 0.01), (119, 0.95, 1.0, 1.15, 0.05),
    (139, 0.95, 1.0, 1.2, 0.1), (393, 0.95, 1.0, 1.2, 0.15))


def shape_factors(mode):
    """Per-bin (scale, offset) of a character, bins 0..393."""
    column = mode if mode in (0, 1) else 2  # any other mode shapes as mellow
    scale, offset = np.empty(F.NETWORK_BINS), np.zeros(F.NETWORK_BINS)
    first = 0
    for last, bright, neutral, mellow, mellow_offset in SHAPE_ROWS:
        scale[first:last + 1] = (bright, neutral, mellow)[column]
        if column == 2:
            offset[first:last + 1] = mellow_offset
        first = last + 1
    return scale, offset


def applied_curve(birds, bound=FULL_AMOUNT_BOUND, mode=NEUTRAL):
    """Network outputs [B,128] -> the curve the plug-in applies, [B,394]
    natural-log attenuations (positive lowers), in single precision as there."""
    raw = np.minimum(np.float32(bound), np.asarray(birds, np.float32)[..., F.BIN_TO_BAND])
    raw[..., :2] = min(bound, 13.0)
    scale, offset = shape_factors(mode)
    c = (raw.astype(np.float64) * scale + offset).astype(np.float32)
    keep, blend, step = np.float32(0.85), np.float32(1.0) - np.float32(0.85), np.float32(0.8)
    for i in range(F.NETWORK_BINS - 3, -1, -1):
        nxt = c[..., i + 1]
        c[..., i] = np.clip(keep * c[..., i] + blend * nxt, nxt - step, nxt + step)
    for i in range(1, F.NETWORK_BINS - 1):
        prev = c[..., i - 1]
        c[..., i] = np.clip(keep * c[..., i] + blend * prev, prev - step, prev + step)
    return c


def applied_bin_curve(birds, bound=FULL_AMOUNT_BOUND, mode=NEUTRAL):
    """applied_curve over all 1025 bins: those above 393 take bin 393's value."""
    c = applied_curve(birds, bound, mode)
    return np.concatenate([c, np.repeat(c[..., -1:], F.NUM_BINS - F.NETWORK_BINS, axis=-1)], axis=-1)


def load_equaliser(path):
    """A model file, a state_dict, or "zero": a network whose output is zero,
    leaving only what the plug-in's curve does by itself (bins 0 and 1 are
    cut by 1.2 x 0.8, and the smoothing carries part of that cut into bin 2)."""
    if path == "zero":
        net = EqualisationNet()
        with torch.no_grad():
            net.ConvOut4.weight.zero_()
            net.ConvOut4.bias.zero_()
        return net.eval()
    if path.endswith(".json"):
        from export_model import load_model_file
        return load_model_file(path)
    net = EqualisationNet()
    state = torch.load(path, map_location="cpu")
    net.load_state_dict(state.get("model", state) if isinstance(state, dict) and "model" in state else state)
    return net.eval()


@torch.no_grad()
def applied_powers(net, signals, bound=FULL_AMOUNT_BOUND, mode=NEUTRAL):
    """signals [B, samples] at 48 kHz -> per-bin power summed over frames
    [B,1025] before and after the curve the plug-in would apply."""
    mag = np.stack([F.magnitudes(F.frame_signal(x)) for x in signals]).astype(np.float64)  # [B, R, 1025]
    feats = F.band_features(mag)
    b, rows = feats.shape[:2]
    h1, h2 = torch.zeros(b, EqualisationNet.GRU1_UNITS), torch.zeros(b, EqualisationNet.GRU2_UNITS)
    silent = np.full(b, SILENT_FRAME_LIMIT)
    out_power = np.zeros((b, F.NUM_BINS))
    in_power = np.zeros((b, F.NUM_BINS))
    for t in range(rows):
        floor = np.all(feats[:, t] == F.FEATURE_FLOOR, axis=1)
        silent = np.where(floor, silent + 1, 0)
        reset = silent >= SILENT_FRAME_LIMIT  # the plug-in clears the state and the curve
        silent = np.minimum(silent, SILENT_FRAME_LIMIT)
        birds, n1, n2 = net(torch.from_numpy(feats[:, t:t + 1].astype(np.float32)), h1, h2)
        keep = torch.from_numpy(~reset).float().unsqueeze(1)
        h1, h2 = n1 * keep, n2 * keep
        if t == 0:
            continue  # the first curve applies to the frame before the first
        curve = np.where(reset[:, None], 0.0, applied_bin_curve(birds.numpy(), bound, mode))
        p = mag[:, t - 1] ** 2
        in_power += p
        out_power += p * np.exp(-2.0 * curve)
    return in_power, out_power


def band_powers(power):
    """Per-bin powers [B,1025] -> the network's bands [B,128] and, last, bins 394.. [B]."""
    bands = np.stack([power[:, a:a + w].sum(1) for a, w in F.BAND_EDGES], axis=1)
    return bands, power[:, F.NETWORK_BINS:].sum(1)


def ratio_db(a, b):
    return 10 * np.log10(np.maximum(a, 1e-300) / np.maximum(b, 1e-300))


# Third octaves from 100 Hz, as the test set's EQ distance counts them (up to
# 12.7 kHz; only up to 5 kHz for the 16 kHz voices).
THIRD_OCTAVE_CENTRES = 100.0 * 2.0 ** (np.arange(22) / 3.0)
THIRD_OCTAVES_16K = 18
BIN_HZ = np.arange(F.NUM_BINS) * 48000.0 / F.FRAME


def third_octave_db(power, bands):
    """Level-normalised long-term spectrum in dB over the first `bands` third octaves."""
    db = np.stack([10 * np.log10(np.maximum(power[:, (BIN_HZ >= c * 2 ** (-1 / 6)) & (BIN_HZ < c * 2 ** (1 / 6))]
                                            .sum(1), 1e-300)) for c in THIRD_OCTAVE_CENTRES[:bands]], axis=1)
    return db - db.mean(axis=1, keepdims=True)


def third_octave_distance(power, reference, bands):
    """RMS over third octaves of the level-normalised long-term spectrum difference, dB, per voice."""
    return np.sqrt(np.mean((third_octave_db(power, bands) - third_octave_db(reference, bands)) ** 2, axis=1))


def held_out_voices(seed=1401, full_band_takes=2):
    """[(kind, speaker, clean signal, coloured signal)] at 48 kHz for every
    held-out speaker; the colourations are the training data's kind
    (make_dataset's, at 30-100 % strength), drawn from a generator of their
    own so that the clean signals do not depend on them."""
    rng, colour_rng = np.random.default_rng(seed), np.random.default_rng(seed + 1)
    n = D.render_length(ROWS)
    out = []
    for kind, corpus, group in D.EqVoicePool("heldout").speakers():
        for _ in range(full_band_takes if kind == "voices" else 1):
            s, _ = M.speech_sequence(rng, corpus, n, speaker=group)
            s = s / np.sqrt(M.active_power(s)) * M.db_to_gain(rng.uniform(-45, -12))
            floor = M.shaped_noise(rng, n, -3.0)
            s = s + floor * np.sqrt(M.active_power(s) / M.active_power(floor)) * M.db_to_gain(-60)
            response, _ = M.random_colouration(colour_rng, strength=colour_rng.uniform(0.3, 1.0))
            c = M.apply_response(s, response)
            c *= 0.5 / max(0.5, float(np.max(np.abs(c))))
            out.append((kind, group, s.astype(np.float32), c.astype(np.float32)))
    return out


def band_centre_hz(band):
    start, width = F.BAND_EDGES[band]
    return (start + width / 2 - 0.5) * 48000 / F.FRAME


def summarise(moves, valid):
    """moves, valid [V,128] -> figures over the driven bands."""
    m = np.where(valid, moves, np.nan)[:, FIRST_DRIVEN_BAND:]
    with np.errstate(all="ignore"), warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)  # bands no voice of the kind holds
        per_band_abs = np.nanmean(np.abs(m), axis=0)
        per_band = np.nanmean(m, axis=0)
    worst = int(np.nanargmax(per_band_abs))
    return {"voices": int(len(moves)),
            "worst_band_mean_abs_db": float(per_band_abs[worst]),
            "worst_band": worst + FIRST_DRIVEN_BAND,
            "worst_band_hz": round(band_centre_hz(worst + FIRST_DRIVEN_BAND)),
            "bands_over_1db": int(np.sum(per_band_abs > 1.0)),
            "mean_abs_db": float(np.nanmean(per_band_abs)),
            "mean_rms_db": float(np.mean(np.sqrt(np.nanmean(m * m, axis=1)))),
            "per_band_mean_abs_db": [round(float(v), 3) for v in per_band_abs],
            "per_band_mean_db": [round(float(v), 3) for v in per_band]}


def measure(net, voices, batch):
    """Per voice: band moves on clean input [V,128] (dB), the move above bin 393 [V],
    and third-octave distances: clean output to clean input, coloured input and
    output to the clean input [3, V]."""
    moves, tops, distances = [], [], []
    for i in range(0, len(voices), batch):
        part = voices[i:i + batch]
        clean_in, clean_out = applied_powers(net, np.stack([v[2] for v in part]))
        coloured_in, coloured_out = applied_powers(net, np.stack([v[3] for v in part]))
        (b_in, t_in), (b_out, t_out) = band_powers(clean_in), band_powers(clean_out)
        moves.append(ratio_db(b_out, b_in))
        tops.append(ratio_db(t_out, t_in))
        bands = np.array([22 if v[0] == "voices" else THIRD_OCTAVES_16K for v in part])
        d = np.zeros((3, len(part)))
        for k in set(bands.tolist()):
            sel = bands == k
            d[0, sel] = third_octave_distance(clean_out[sel], clean_in[sel], k)
            d[1, sel] = third_octave_distance(coloured_in[sel], clean_in[sel], k)
            d[2, sel] = third_octave_distance(coloured_out[sel], clean_in[sel], k)
        distances.append(d)
    return np.concatenate(moves), np.concatenate(tops), np.concatenate(distances, axis=1)


def distance_figures(d):
    return {"clean_input_db": float(d[0].mean()), "coloured_before_db": float(d[1].mean()),
            "coloured_after_db": float(d[2].mean()), "coloured_reduction": float(1 - d[2].mean() / d[1].mean())}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("models", nargs="+", help="model files (.json) or state_dicts (.pt)")
    ap.add_argument("--batch", type=int, default=24)
    ap.add_argument("--json", default=None, help="also write every figure here")
    args = ap.parse_args()
    torch.set_num_threads(1)
    voices = held_out_voices()
    kinds = np.array([v[0] for v in voices])
    limit = D.first_band_without_target(48000, D.EqVoicePool.LIMIT_HZ["voices16k"])
    valid = np.ones((len(voices), F.NUM_BANDS), bool)
    valid[kinds == "voices16k", limit:] = False
    print("held-out voices: %d full-band sequences (%d groups), %d at 16 kHz (bands %d.. left out)" % (
        np.sum(kinds == "voices"), len({v[1] for v in voices if v[0] == "voices"}), np.sum(kinds == "voices16k"), limit))
    report = {}
    probe_hz = (100, 125, 160, 200, 315, 500, 1000, 2000, 4000, 6300, 8000)
    centres = np.array([band_centre_hz(b) for b in range(FIRST_DRIVEN_BAND, F.NUM_BANDS)])
    for path in args.models:
        net = load_equaliser(path)
        moves, tops, d = measure(net, voices, args.batch)
        figures = {"all": summarise(moves, valid),
                   "full_band": summarise(moves[kinds == "voices"], valid[kinds == "voices"]),
                   "16k": summarise(moves[kinds == "voices16k"], valid[kinds == "voices16k"]),
                   "above_9k2_mean_abs_db_full_band": float(np.mean(np.abs(tops[kinds == "voices"]))),
                   "third_octaves_all": distance_figures(d),
                   "third_octaves_full_band": distance_figures(d[:, kinds == "voices"]),
                   "third_octaves_16k": distance_figures(d[:, kinds == "voices16k"])}
        report[path] = figures
        print(path)
        for name in ("all", "full_band", "16k"):
            f = figures[name]
            print("  %-9s %3d voices: worst band %5.2f dB (band %d, %d Hz), %d bands over 1 dB; "
                  "mean |move| %.2f dB; RMS per voice %.2f dB" % (
                      name, f["voices"], f["worst_band_mean_abs_db"], f["worst_band"], f["worst_band_hz"],
                      f["bands_over_1db"], f["mean_abs_db"], f["mean_rms_db"]))
        print("  above 9.2 kHz (full band): mean |move| %.2f dB" % figures["above_9k2_mean_abs_db_full_band"])
        for name in ("all", "full_band", "16k"):
            f = figures["third_octaves_" + name]
            print("  %-9s third octaves: clean input %.2f dB; coloured %.2f -> %.2f dB (%.0f %% less)" % (
                name, f["clean_input_db"], f["coloured_before_db"], f["coloured_after_db"],
                100 * f["coloured_reduction"]))
        signed = figures["all"]["per_band_mean_db"]
        print("  mean move (all): " + ", ".join(
            "%s %+.2f" % (("%g k" % (hz / 1000)) if hz >= 1000 else hz, signed[int(np.argmin(np.abs(centres - hz)))])
            for hz in probe_hz) + " dB")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(report, f, indent=1)


if __name__ == "__main__":
    main()
