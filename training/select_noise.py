#!/usr/bin/python3
"""Choose between noise-reduction networks on the long validation sequences.

  /usr/bin/python3 training/select_noise.py resources/models/noise_reduction.json training/runs/noise-r5/best.pt ...

Each candidate (a model file or a saved state_dict) runs over every
validation sequence as the plug-in runs it (train_noise.evaluate: whole
sequences from a reset, the gain path of each mode at full amount) and gets,
per strength, the SI-SDR improvement of the resynthesised spectrum on noisy
sequences, the noise removed where only noise is left, the noise removed
overall and clean speech's SI-SDR.

The rule, fixed before any fifth-round result was seen: the first candidate
is the shipped network.  Another candidate qualifies when, at strong, its
SI-SDR improvement and its pause noise reduction both exceed the shipped
network's, its clean-speech SI-SDR is no more than 0.5 dB below, and it
removes more noise at strong than at medium and at medium than at subtle.
Of those that qualify, the highest train_noise.selection_score wins.
"""
import argparse
import os
import sys

import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import train_noise as TN  # noqa: E402
from export_model import load_model_file  # noqa: E402
from networks import NoiseReductionNet  # noqa: E402


def load_candidate(path):
    if path.endswith(".json"):
        return load_model_file(path)
    net = NoiseReductionNet()
    net.load_state_dict(torch.load(path))
    return net.eval()


def qualifies(ev, shipped):
    s, b = ev[0.9], shipped[0.9]
    ordered = ev[0.9]["noise_removed_db"] > ev[0.7]["noise_removed_db"] > ev[0.5]["noise_removed_db"]
    return (s["sdr_gain_db"] > b["sdr_gain_db"] and s["pause_nr_db"] > b["pause_nr_db"]
            and s["clean_sdr_db"] >= b["clean_sdr_db"] - 0.5 and ordered)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("candidates", nargs="+", help="the shipped network first")
    ap.add_argument("--val-shards", default="noise_long_val")
    ap.add_argument("--count", type=int, default=600)
    args = ap.parse_args()
    torch.set_num_threads(1)
    val = TN.load(args.val_shards, "val")
    results = []
    print("| candidate | strength | SI-SDR gain dB | pause NR dB (mean per sequence) | noise removed dB "
          "| clean SI-SDR dB |")
    print("|---|---|---:|---:|---:|---:|")
    for path in args.candidates:
        ev = TN.evaluate(load_candidate(path), val, args.count, strengths=TN.STRENGTHS)
        results.append((path, ev))
        for s, r in ev.items():
            print("| %s | %.1f | %+.2f | %.1f (%.1f) | %.1f | %.1f |" % (
                path, s, r["sdr_gain_db"], r["pause_nr_db"], r["pause_nr_mean_db"], r["noise_removed_db"],
                r["clean_sdr_db"]), flush=True)
    shipped = results[0][1]
    passing = [(TN.selection_score(ev), path) for path, ev in results[1:] if qualifies(ev, shipped)]
    for path, ev in results[1:]:
        print("%s: %s, score %.3f" % (path, "qualifies" if qualifies(ev, shipped) else "does not qualify",
                                      TN.selection_score(ev)))
    print("chosen:", max(passing)[1] if passing else "%s (the shipped network stays)" % args.candidates[0])


if __name__ == "__main__":
    main()
