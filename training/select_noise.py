#!/usr/bin/python3
"""Choose between noise-reduction networks on long held-out sequences.

  /usr/bin/python3 training/select_noise.py resources/models/noise_reduction.json training/runs/noise-r8/best.pt ...

Each candidate (a model file or a saved state_dict) runs over every
selection sequence as the plug-in runs it (train_noise.evaluate: whole
sequences from a reset, the gain path of each mode at full amount) and gets,
per strength, the SI-SDR improvement of the resynthesised spectrum on noisy
sequences, the noise removed where only noise is left (pooled, and per
sequence), the noise removed overall and clean speech's SI-SDR.

The selection set (`noise_long_sel`, 600 sequences, seed 603; TRAINING.md
has the command) holds only voice groups no network trained on, from every
corpus, and character voices up to 2.2 times higher: the earlier validation
set, Debian voices only, kept passing networks that cut high voices the test
set holds.

The rule, fixed before any result on this set was seen: the first candidate
is the shipped network.  At strong, another candidate qualifies when
  - its mean SI-SDR improvement exceeds the shipped network's;
  - its pause noise reduction, as the mean over sequences, exceeds the
    shipped network's (per sequence, as the test set counts per clip);
  - its clean-speech SI-SDR is no more than 0.5 dB below the shipped one's;
  - on the character voices (played 1.25 times faster or more, or 0.85
    times or less) its mean SI-SDR improvement is no lower;
  - the worst tenth of its SI-SDR improvements at 15 dB input SNR or more
    (where a voice taken for noise shows) averages no more than 0.5 dB
    below the shipped network's;
  - it removes more noise at strong than at medium and at medium than at
    subtle;
  - on the unseen-noise set, its mean SI-SDR improvement is no lower, and
    its mean improvement at 15 dB input SNR or more is no lower.
Of those that qualify, the highest `score` wins.

The unseen-noise set (`noise_long_sel_unseen`, 300 sequences, seed 604) has
the selection set's voices under sound effects of kinds no network trains
on (fetch_sfx.py: trains, horns, planes, machinery, crashes).  Its clause
came after a network that did better on the selection set with every step
did worse on the test set's unfamiliar noises, above all at high SNR: the
selection set's noises are unseen recordings, but of kinds training has.
"""
import argparse
import json
import os
import sys

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import train_noise as TN  # noqa: E402
from export_model import load_model_file  # noqa: E402
from networks import NoiseReductionNet  # noqa: E402
from run_support import dataset_dirs  # noqa: E402


def load_candidate(path):
    if path.endswith(".json"):
        return load_model_file(path)
    net = NoiseReductionNet()
    net.load_state_dict(torch.load(path))
    return net.eval()


CHARACTER_FACTORS = (0.85, 1.25)
HIGH_SNR_DB = 15.0


def noisy_rows(ev):
    """Per-sequence figures at strong of the sequences that had noise."""
    return [r for r in ev[0.9]["each"] if "sdr_gain_db" in r]


def subgroup_figures(ev, examples):
    """At strong: mean SI-SDR improvement on the character voices, and the
    mean of the worst tenth of improvements at high input SNR."""
    rows = noisy_rows(ev)
    low, high = CHARACTER_FACTORS
    character = [r["sdr_gain_db"] for r in rows
                 if not low < examples[r["index"]].get("speed", 1.0) < high]
    loud = np.sort([r["sdr_gain_db"] for r in rows if r["in_db"] >= HIGH_SNR_DB])
    worst = loud[:max(1, len(loud) // 10)]
    return {"character_gain_db": float(np.mean(character)) if character else 0.0,
            "high_snr_worst_db": float(np.mean(worst)) if len(loud) else 0.0}


def unseen_figures(ev):
    """At strong, on the unseen-noise set: the mean SI-SDR improvement of the
    noisy sequences, and its mean over those at high input SNR."""
    rows = noisy_rows(ev)
    loud = [r["sdr_gain_db"] for r in rows if r["in_db"] >= HIGH_SNR_DB]
    return {"unseen_gain_db": float(np.mean([r["sdr_gain_db"] for r in rows])) if rows else 0.0,
            "unseen_high_snr_gain_db": float(np.mean(loud)) if loud else 0.0}


def shortfalls(ev, shipped):
    """The rule's clauses a candidate misses against the shipped network, as
    text with the unrounded figures (empty: it qualifies)."""
    s, b = ev[0.9], shipped[0.9]
    missed = []

    def need(ok, what, mine, theirs):
        if not ok:
            missed.append("%s %.3f against %.3f" % (what, mine, theirs))

    need(s["sdr_gain_db"] > b["sdr_gain_db"], "SI-SDR gain", s["sdr_gain_db"], b["sdr_gain_db"])
    need(s["pause_nr_mean_db"] > b["pause_nr_mean_db"], "pause NR per sequence", s["pause_nr_mean_db"],
         b["pause_nr_mean_db"])
    need(s["clean_sdr_db"] >= b["clean_sdr_db"] - 0.5, "clean SI-SDR", s["clean_sdr_db"], b["clean_sdr_db"])
    need(s["character_gain_db"] >= b["character_gain_db"], "character voices", s["character_gain_db"],
         b["character_gain_db"])
    need(s["high_snr_worst_db"] >= b["high_snr_worst_db"] - 0.5, "worst tenth at high SNR", s["high_snr_worst_db"],
         b["high_snr_worst_db"])
    removed = [ev[k]["noise_removed_db"] for k in (0.9, 0.7, 0.5)]
    if not removed[0] > removed[1] > removed[2]:
        missed.append("noise removed not strong > medium > subtle (%.2f, %.2f, %.2f)" % tuple(removed))
    if "unseen_gain_db" in b:
        need(s["unseen_gain_db"] >= b["unseen_gain_db"], "unseen noises", s["unseen_gain_db"], b["unseen_gain_db"])
        need(s["unseen_high_snr_gain_db"] >= b["unseen_high_snr_gain_db"], "unseen noises at high SNR",
             s["unseen_high_snr_gain_db"], b["unseen_high_snr_gain_db"])
    return missed


def qualifies(ev, shipped):
    return not shortfalls(ev, shipped)


def score(ev):
    """Higher is better: SI-SDR improvement first, pause depth per sequence second."""
    r = ev[0.9]
    return r["sdr_gain_db"] + 0.1 * r["pause_nr_mean_db"]


def examples_of(patterns):
    examples = []
    for d in dataset_dirs("noise", "val", patterns):
        with open(os.path.join(d, "meta.json")) as f:
            examples += json.load(f)["examples"]
    return examples


def stored_figures(path):
    """An earlier --json file's figures, per candidate, with the strengths as numbers again."""
    with open(path) as f:
        stored = json.load(f)
    return {candidate: {(k if k == "unseen" else float(k)): v for k, v in ev.items()}
            for candidate, ev in stored.items()}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("candidates", nargs="+", help="the shipped network first")
    ap.add_argument("--val-shards", default="noise_long_sel")
    ap.add_argument("--count", type=int, default=600)
    ap.add_argument("--unseen-shards", default="noise_long_sel_unseen", help="empty: leave the clause out")
    ap.add_argument("--unseen-count", type=int, default=300)
    ap.add_argument("--json", default=None, help="also write every figure here, per sequence included")
    ap.add_argument("--reuse", default=None, metavar="JSON",
                    help="take the figures of candidates (by path) that an earlier --json file holds, "
                         "rather than measuring them again; only for files that have not changed since")
    args = ap.parse_args()
    torch.set_num_threads(1)
    val = TN.load(args.val_shards, "val")
    examples = examples_of(args.val_shards)
    unseen = TN.load(args.unseen_shards, "val") if args.unseen_shards else None
    results = []
    earlier = stored_figures(args.reuse) if args.reuse else {}
    print("| candidate | strength | SI-SDR gain dB | pause NR dB (mean per sequence) | noise removed dB "
          "| clean SI-SDR dB | character voices dB | worst tenth at high SNR dB | unseen noises dB (high SNR) |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    for path in args.candidates:
        if path in earlier:
            ev = earlier[path]
        else:
            net = load_candidate(path)
            ev = TN.evaluate(net, val, args.count, strengths=TN.STRENGTHS)
            ev[0.9].update(subgroup_figures(ev, examples))
            if unseen is not None:
                ev_unseen = TN.evaluate(net, unseen, args.unseen_count)
                ev[0.9].update(unseen_figures(ev_unseen))
                ev["unseen"] = ev_unseen[0.9]
        results.append((path, ev))
        for s, r in ev.items():
            if s == "unseen":
                continue
            strong = s == 0.9
            print("| %s | %.1f | %+.2f | %.1f (%.1f) | %.1f | %.1f | %s | %s | %s |" % (
                path, s, r["sdr_gain_db"], r["pause_nr_db"], r["pause_nr_mean_db"], r["noise_removed_db"],
                r["clean_sdr_db"], "%+.2f" % r["character_gain_db"] if strong else "",
                "%+.2f" % r["high_snr_worst_db"] if strong else "",
                "%+.2f (%+.2f)" % (r["unseen_gain_db"], r["unseen_high_snr_gain_db"])
                if strong and "unseen_gain_db" in r else ""), flush=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({path: ev for path, ev in results}, f, default=float)
    shipped = results[0][1]
    passing = [(score(ev), path) for path, ev in results[1:] if qualifies(ev, shipped)]
    for path, ev in results[1:]:
        missed = shortfalls(ev, shipped)
        print("%s: %s, score %.3f" % (path, "does not qualify (%s)" % "; ".join(missed) if missed else "qualifies",
                                      score(ev)))
    print("chosen:", max(passing)[1] if passing else "%s (the shipped network stays)" % args.candidates[0])


if __name__ == "__main__":
    main()
