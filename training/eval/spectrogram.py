"""Before/after spectrogram of one evaluation clip.

    /usr/bin/python3 training/eval/spectrogram.py TAG ITEM [SYSTEM_FOLDER]

Draws the noisy input, the tool's output (strong/100 unless SYSTEM_FOLDER
names another folder under training/cache/eval/out/TAG/) and the clean
reference into docs/spectrogram-before-after.png.
"""
import json
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import soundfile as sf  # noqa: E402
from scipy.signal import stft  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
EVAL = os.path.join(ROOT, "training", "cache", "eval")
SET = os.path.join(EVAL, "set")


def spectrogram_db(x, rate):
    f, t, z = stft(x, rate, window="hann", nperseg=2048, noverlap=1536)
    return f, t, 20 * np.log10(np.abs(z) + 1e-9)


def main():
    tag, item = sys.argv[1], sys.argv[2]
    folder = sys.argv[3] if len(sys.argv) > 3 else "vb_strong_100"
    with open(os.path.join(SET, "set.json")) as f:
        it = next(i for i in json.load(f)["items"] if i["id"] == item)
    noisy, rate = sf.read(os.path.join(SET, it["input"]))
    clean, _ = sf.read(os.path.join(SET, it["clean"]))
    out, _ = sf.read(os.path.join(EVAL, "out", tag, folder, item + ".wav"))
    panels = [("input: %s at %d dB SNR" % (it["noise"], it["snr_db"]), noisy),
              ("output: strong, 100 %%, EQ/compressor/loudness off (%s models)" % tag, out),
              ("clean reference", clean)]
    fig, axes = plt.subplots(3, 1, figsize=(10, 8), sharex=True, constrained_layout=True)
    top = max(spectrogram_db(x, rate)[2].max() for _, x in panels)
    for ax, (title, x) in zip(axes, panels):
        f, t, db = spectrogram_db(x, rate)
        image = ax.pcolormesh(t, f / 1000.0, db, vmin=top - 90, vmax=top, shading="auto", cmap="magma")
        ax.set_title(title, fontsize=10)
        ax.set_ylabel("kHz")
        ax.set_ylim(0, 16)
    axes[-1].set_xlabel("seconds")
    fig.colorbar(image, ax=axes, label="dB")
    dst = os.path.join(ROOT, "docs", "spectrogram-before-after.png")
    fig.savefig(dst, dpi=90)
    print("wrote", dst)


if __name__ == "__main__":
    main()
