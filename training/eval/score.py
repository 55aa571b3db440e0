"""Score processed outputs against the clean references; print markdown tables.

    /usr/bin/python3 training/eval/score.py TAG [TAG ...]

Each TAG is a folder under training/cache/eval/out/ written by
run_systems.py (for example "peers" and "trained"). Per-item figures go to
training/cache/eval/out/scores.json.
"""
import json
import os
import sys

import numpy as np
import soundfile as sf

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import metrics  # noqa: E402
import run_systems  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
EVAL = os.path.join(ROOT, "training", "cache", "eval")
SET = os.path.join(EVAL, "set")
MAX_LAG = 4800  # samples; larger shifts would mean a broken system, not latency


def read(path):
    x, rate = sf.read(path, dtype="float64", always_2d=True)
    return x.mean(axis=1), rate


def lag_of(output, reference):
    """Delay of output against reference, from the cross-correlation peak."""
    n = len(reference) + len(output)
    size = 1 << int(np.ceil(np.log2(n)))
    xc = np.fft.irfft(np.fft.rfft(output, size) * np.conj(np.fft.rfft(reference, size)), size)
    lags = np.concatenate([xc[:MAX_LAG + 1], xc[-MAX_LAG:]])
    i = int(np.argmax(lags))
    return i if i <= MAX_LAG else i - len(lags)


def align(output, length, lag):
    y = output[lag:] if lag >= 0 else np.concatenate([np.zeros(-lag), output])
    y = y[:length]
    return np.pad(y, (0, length - len(y)))


def mean(values):
    v = [x for x in values if np.isfinite(x)]
    return float(np.mean(v)) if v else float("nan")


def main():
    tags = sys.argv[1:]
    with open(os.path.join(SET, "set.json")) as f:
        items = json.load(f)["items"]
    snrs = sorted({it["snr_db"] for it in items if it["kind"] == "mix"})
    systems = [("input (unprocessed)", None)]
    for tag in tags:
        for name, (kind, _, _) in run_systems.SYSTEMS.items():
            if (kind == "vb") == (tag == "peers"):
                continue
            label = name if tag == "peers" else "%s [%s]" % (name, tag)
            systems.append((label, os.path.join(EVAL, "out", tag, run_systems.slug(name))))

    cache = {}

    def load(rel):
        if rel not in cache:
            cache[rel] = read(os.path.join(SET, rel))[0]
        return cache[rel]

    scores = {}
    for label, folder in systems:
        rows, lags = [], []
        for it in items:
            path = None if folder is None else os.path.join(folder, it["id"] + ".wav")
            if path is not None and not os.path.exists(path):
                continue
            x = load(it["input"])
            clean = load(it["clean"])
            if path is None:
                y = x
            else:
                y, _ = read(path)
                lag = lag_of(y, x)
                lags.append(lag)
                y = align(y, len(x), lag)
            r = {"id": it["id"], "kind": it["kind"]}
            if it["kind"] == "mix":
                r.update(snr_db=it["snr_db"], noise=it["noise"],
                         si_sdr_in=metrics.si_sdr(clean, x), si_sdr_out=metrics.si_sdr(clean, y),
                         pause_nr_db=metrics.pause_noise_reduction(clean, x, y, 48000),
                         stoi_in=metrics.stoi(clean, x, 48000), stoi_out=metrics.stoi(clean, y, 48000))
            elif it["kind"] == "clean":
                r.update(si_sdr_vs_input=metrics.si_sdr(x, y),
                         band_dist_in=metrics.band_spectrum_distance_db(x, clean, 48000),
                         band_dist_out=metrics.band_spectrum_distance_db(y, clean, 48000))
            else:
                r.update(colour=it["colour"],
                         band_dist_in=metrics.band_spectrum_distance_db(x, clean, 48000),
                         band_dist_out=metrics.band_spectrum_distance_db(y, clean, 48000))
            rows.append(r)
        if rows:
            scores[label] = {"rows": rows, "lags": sorted(set(lags))}
    with open(os.path.join(EVAL, "out", "scores.json"), "w") as f:
        json.dump(scores, f, indent=1)

    print("| system | " + " | ".join("ΔSI-SDR %d dB" % s for s in snrs)
          + " | ΔSI-SDR mean | pause NR dB mean (median) | STOI | ΔSTOI | clean-input SI-SDR dB | lag |")
    print("|---|" + "---:|" * (len(snrs) + 6))
    for label, s in scores.items():
        mix = [r for r in s["rows"] if r["kind"] == "mix"]
        clean = [r for r in s["rows"] if r["kind"] == "clean"]
        if not mix:
            continue
        per_snr = [mean([r["si_sdr_out"] - r["si_sdr_in"] for r in mix if r["snr_db"] == snr]) for snr in snrs]
        d = mean([r["si_sdr_out"] - r["si_sdr_in"] for r in mix])
        pnr = mean([r["pause_nr_db"] for r in mix])
        pnr_median = float(np.median([r["pause_nr_db"] for r in mix]))
        st = mean([r["stoi_out"] for r in mix])
        dst = mean([r["stoi_out"] - r["stoi_in"] for r in mix])
        cl = mean([r["si_sdr_vs_input"] for r in clean]) if clean else float("nan")
        cl_text = "∞" if label.startswith("input") else "%.1f" % cl
        print("| %s | %s | %+.2f | %.1f (%.1f) | %.3f | %+.3f | %s | %s |" % (
            label, " | ".join("%+.2f" % v for v in per_snr), d, pnr, pnr_median, st, dst, cl_text,
            ",".join(str(v) for v in s["lags"]) or "-"))

    print()
    colours = sorted({it["colour"] for it in items if it["kind"] == "coloured"})
    print("| system | " + " | ".join(colours) + " | mean coloured | clean input |")
    print("|---|" + "---:|" * (len(colours) + 2))
    for label, s in scores.items():
        col = [r for r in s["rows"] if r["kind"] == "coloured"]
        if not col:
            continue
        clean = [r for r in s["rows"] if r["kind"] == "clean"]
        key = "band_dist_in" if label.startswith("input") else "band_dist_out"
        cells = ["%.2f" % mean([r[key] for r in col if r["colour"] == c]) for c in colours]
        print("| %s | %s | %.2f | %.2f |" % (label, " | ".join(cells), mean([r[key] for r in col]),
                                            mean([r[key] for r in clean])))

    print()
    print("Per noise family, ΔSI-SDR dB / pause NR dB:")
    families = sorted({it["noise"].split(" ")[0] for it in items if it["kind"] == "mix"})
    print("| system | " + " | ".join(families) + " |")
    print("|---|" + "---:|" * len(families))
    for label, s in scores.items():
        mix = [r for r in s["rows"] if r["kind"] == "mix"]
        if not mix or label.startswith("input"):
            continue
        cells = []
        for fam in families:
            sel = [r for r in mix if r["noise"].split(" ")[0] == fam]
            cells.append("%+.1f / %.1f" % (mean([r["si_sdr_out"] - r["si_sdr_in"] for r in sel]),
                                           mean([r["pause_nr_db"] for r in sel])))
        print("| %s | %s |" % (label, " | ".join(cells)))


if __name__ == "__main__":
    main()
