"""Build the fixed, seeded evaluation set from held-out material only.

Speech: the voice files of hedgewars-data and of 0ad-data (never seen by the
training data pipeline). Noise: bucklespring-data key clicks (typed), hedgewars
machine sounds (looped), and the 0ad ambient families the training split keeps
for validation. Writes 48 kHz mono float WAVs and set.json into
training/cache/eval/set/.

    /usr/bin/python3 training/eval/make_testset.py fetch   # apt-get download + dpkg -x
    /usr/bin/python3 training/eval/make_testset.py build
"""
import csv
import glob
import json
import os
import subprocess
import sys
import time
import zipfile

import numpy as np
import soundfile as sf
from scipy.signal import sosfilt, butter

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data"))
from fetch_data import decode_48k  # noqa: E402  (the same decoding as the training data)

HERE = os.path.dirname(os.path.abspath(__file__))
TRAINING = os.path.dirname(HERE)
CACHE = os.path.join(TRAINING, "cache")
EVAL = os.path.join(CACHE, "eval")
DEBS = os.path.join(EVAL, "debs")
UNPACKED = os.path.join(EVAL, "x")
VOICES_0AD = os.path.join(EVAL, "x0ad")
OUT = os.path.join(EVAL, "set")
RATE = 48000
SEED = 20261213

HEDGEWARS = os.path.join(UNPACKED, "usr/share/games/hedgewars/Data/Sounds")
BUCKLE = os.path.join(UNPACKED, "usr/share/buckle/wav")
# Character voices only: "Robot" is vocoded and "Singer" sings.
HEDGEWARS_SPEAKERS = ["British", "Classic", "Default", "Default_es", "Default_pl",
                      "Default_uk", "HillBilly", "Mobster", "Pirate", "Russian", "Surfer"]
HEDGEWARS_MACHINES = ["plane", "bee", "rcplane", "ufo", "flamethrower"]
SNRS_DB = [0, 5, 10, 15, 20]
SPEECH_CLIPS = 10
ACTIVE_LEVEL_DBFS = -24.0
LEAD_NOISE_ONLY_S = 0.5  # the first 0.3 s give sox its noise profile


def run(cmd):
    for attempt in range(10):
        if subprocess.call(cmd) == 0:
            return
        time.sleep(5)  # the dpkg lock may be busy
    sys.exit("failed: %s" % " ".join(cmd))


def fetch():
    os.makedirs(DEBS, exist_ok=True)
    for pkg in ["hedgewars-data", "bucklespring-data"]:
        if not glob.glob(os.path.join(DEBS, pkg + "_*.deb")):
            subprocess.check_call(["apt-get", "download", pkg], cwd=DEBS)
        if not os.path.isdir(UNPACKED) or not glob.glob(os.path.join(UNPACKED, "usr/share/doc", pkg)):
            run(["dpkg", "-x", glob.glob(os.path.join(DEBS, pkg + "_*.deb"))[0], UNPACKED])
    if not os.path.isdir(os.path.join(VOICES_0AD, "audio", "voice")):
        deb = glob.glob(os.path.join(DEBS, "0ad-data_*.deb")) + glob.glob(os.path.join(CACHE, "debs", "0ad-data_*.deb"))
        if not deb:
            subprocess.check_call(["apt-get", "download", "0ad-data"], cwd=DEBS)
            deb = glob.glob(os.path.join(DEBS, "0ad-data_*.deb"))
        member = "./usr/share/games/0ad/mods/public/public.zip"
        tmp = os.path.join(EVAL, "zad")
        zpath = os.path.join(tmp, member)
        if not os.path.exists(zpath):
            os.makedirs(tmp, exist_ok=True)
            subprocess.check_call(["sh", "-c", "dpkg-deb --fsys-tarfile '%s' | tar -x -C '%s' '%s'" % (deb[0], tmp, member)])
        with zipfile.ZipFile(zpath) as z:
            for name in z.namelist():
                if name.startswith("audio/voice/") or name == "audio/LICENSE.txt":
                    z.extract(name, VOICES_0AD)
        os.remove(zpath)


def load_mono_48k(path):
    return decode_48k(path)[0]


def frame_db(x, frame=480):
    n = len(x) // frame
    p = np.mean(np.reshape(x[:n * frame], (n, frame)) ** 2, axis=1)
    return 10 * np.log10(p + 1e-20)


def usable_utterance(x):
    """Clean enough to serve as a reference: 35 dB between the active level
    and the floor, not clipped, at least 0.4 s long."""
    if len(x) < 0.4 * RATE:
        return False
    db = frame_db(x)
    floor, active = np.percentile(db, 3), np.percentile(db, 95)
    clipped = np.mean(np.abs(x) > 0.98 * np.max(np.abs(x))) if np.max(np.abs(x)) >= 0.98 else 0.0
    return active - floor >= 35.0 and clipped < 2e-4


def trim(x, below_peak_db=50.0):
    db = frame_db(x)
    on = np.where(db > db.max() - below_peak_db)[0]
    return x[on[0] * 480:(on[-1] + 1) * 480]


def fade(x, ms=5.0):
    n = int(RATE * ms / 1000)
    ramp = np.sin(0.5 * np.pi * np.arange(n) / n) ** 2
    x = x.copy()
    x[:n] *= ramp
    x[-n:] *= ramp[::-1]
    return x


def speakers():
    """(speaker name, [utterance paths]) for every held-out voice."""
    out = []
    for name in HEDGEWARS_SPEAKERS:
        files = sorted(glob.glob(os.path.join(HEDGEWARS, "voices", name, "*.ogg")))
        if files:
            out.append(("hedgewars/" + name, files))
    # 0ad names no speakers either; civilisation and sex stand in for one.
    for civ in sorted(glob.glob(os.path.join(VOICES_0AD, "audio", "voice", "*", "civ"))):
        for sex in ["male", "female"]:
            files = sorted(glob.glob(os.path.join(civ, "civ_%s_*.ogg" % sex)))
            if len(files) >= 6:
                out.append(("0ad/%s/%s" % (os.path.basename(os.path.dirname(civ)), sex), files))
    return out


def build_speech(rng, files):
    """3-8 s: noise-only lead, utterances of one speaker with pauses."""
    target = rng.uniform(3.0, 8.0)
    parts = [np.zeros(int(LEAD_NOISE_ONLY_S * RATE))]
    used = []
    # Small sets may need a second pass (a repeated word) to reach 3 s.
    order = np.concatenate([rng.permutation(len(files)) for _ in range(3)])
    length = len(parts[0])
    for i in order:
        u = load_mono_48k(files[i])
        u = trim(u)
        if not usable_utterance(u):
            continue
        if length + len(u) > 8.0 * RATE:
            continue
        if length + len(u) > target * RATE and length >= 3.0 * RATE:
            break
        parts.append(fade(u))
        used.append(os.path.relpath(files[i], EVAL))
        gap = np.zeros(int(rng.uniform(0.25, 0.7) * RATE))
        parts.append(gap)
        length += len(u) + len(gap)
    x = np.concatenate(parts)
    db = frame_db(x)
    active = 10 * np.log10(np.mean(10 ** (db[db > db.max() - 40] / 10)))
    return x * 10 ** ((ACTIVE_LEVEL_DBFS - active) / 20), used


def active_power(x):
    db = frame_db(x)
    return np.mean(10 ** (db[db > db.max() - 40] / 10))


def loop_to(x, n, rng, xfade=2400):
    start = int(rng.integers(0, max(1, len(x) - xfade)))
    out = [x[start:]]
    total = len(out[0])
    ramp = np.linspace(0, 1, xfade)
    while total < n:
        prev = out[-1]
        nxt = x.copy()
        prev_tail = prev[-xfade:] * (1 - ramp) + nxt[:xfade] * ramp
        out[-1] = np.concatenate([prev[:-xfade], prev_tail])
        out.append(nxt[xfade:])
        total += len(nxt) - xfade
    return np.concatenate(out)[:n]


def noise_keyboard(rng, n):
    presses = [p for p in sorted(glob.glob(os.path.join(BUCKLE, "*-0.wav")))
               if os.path.exists(p.replace("-0.wav", "-1.wav"))]
    out = np.zeros(n + RATE)
    t = int(rng.uniform(0.0, 0.05) * RATE)
    while t < n:
        key = presses[int(rng.integers(len(presses)))]
        gain = 10 ** (rng.uniform(-4, 2) / 20)
        down = load_mono_48k(key)
        up = load_mono_48k(key.replace("-0.wav", "-1.wav"))
        out[t:t + len(down)] += gain * down[:len(out) - t]
        t_up = t + int(rng.uniform(0.06, 0.12) * RATE)
        out[t_up:t_up + len(up)] += gain * up[:max(0, len(out) - t_up)]
        t += int(rng.gamma(4.0, 0.05) * RATE) + 1200
    return out[:n], "bucklespring typing"


def noise_machine(rng, n):
    name = HEDGEWARS_MACHINES[int(rng.integers(len(HEDGEWARS_MACHINES)))]
    x = load_mono_48k(os.path.join(HEDGEWARS, name + ".ogg"))
    return loop_to(x, n, rng), "hedgewars " + name


def noise_ambient(rng, n):
    with open(os.path.join(TRAINING, "manifest_noise.csv")) as f:
        rows = [r for r in csv.DictReader(f) if r["split"] == "val" and r["verdict"] == "ok"]
    row = rows[int(rng.integers(len(rows)))]
    x = load_mono_48k(os.path.join(CACHE, "x", row["file"]))
    return loop_to(x, n, rng), "0ad validation " + row["speaker"].split("/")[-1]


NOISES = [noise_keyboard, noise_machine, noise_ambient]

# Fixed colourings for the equaliser check (gains in dB).
COLOURS = {
    "boomy": ("lowshelf", 250.0, +8.0),
    "muffled": ("highshelf", 3000.0, -10.0),
    "harsh": ("peak", 3500.0, +9.0),
    "thin": ("highpass", 300.0, None),
}


def shelf_sos(kind, f0, gain_db, q=0.707):
    """RBJ biquads as a second-order section."""
    a = 10 ** (gain_db / 40)
    w0 = 2 * np.pi * f0 / RATE
    alpha = np.sin(w0) / (2 * q)
    c = np.cos(w0)
    if kind == "peak":
        b = [1 + alpha * a, -2 * c, 1 - alpha * a]
        den = [1 + alpha / a, -2 * c, 1 - alpha / a]
    else:
        sq = 2 * np.sqrt(a) * alpha
        if kind == "lowshelf":
            b = [a * ((a + 1) - (a - 1) * c + sq), 2 * a * ((a - 1) - (a + 1) * c), a * ((a + 1) - (a - 1) * c - sq)]
            den = [(a + 1) + (a - 1) * c + sq, -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - sq]
        else:
            b = [a * ((a + 1) + (a - 1) * c + sq), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - sq)]
            den = [(a + 1) - (a - 1) * c + sq, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - sq]
    return np.array([b + den]) / den[0]


def colour(x, name):
    kind, f0, gain = COLOURS[name]
    if kind == "highpass":
        sos = butter(2, f0, "highpass", fs=RATE, output="sos")
    else:
        sos = shelf_sos(kind, f0, gain)
    y = sosfilt(sos, x)
    return y * np.sqrt(active_power(x) / active_power(y))


def write(name, x):
    path = os.path.join(OUT, name + ".wav")
    sf.write(path, x.astype(np.float32), RATE, subtype="FLOAT")
    return os.path.relpath(path, OUT)


def build():
    rng = np.random.default_rng(SEED)
    os.makedirs(OUT, exist_ok=True)
    pool = speakers()
    picks = rng.choice(len(pool), size=min(SPEECH_CLIPS, len(pool)), replace=False)
    items = []
    for ci, p in enumerate(sorted(picks)):
        speaker, files = pool[p]
        clean, used = build_speech(rng, files)
        cid = "c%02d" % ci
        clean_path = write(cid + "_clean", clean)
        items.append({"id": cid + "_clean", "kind": "clean", "input": clean_path, "clean": clean_path,
                      "speaker": speaker, "utterances": used})
        for si, snr in enumerate(SNRS_DB):
            make = NOISES[(ci + si) % len(NOISES)]
            noise, family = make(rng, len(clean))
            noise *= np.sqrt(active_power(clean) / np.mean(noise ** 2) / 10 ** (snr / 10))
            mix = clean + noise
            peak = np.max(np.abs(mix))
            scale = min(1.0, 0.89 / peak)  # keep -1 dBFS headroom; scales all three alike
            mid = "%s_snr%02d" % (cid, snr)
            items.append({"id": mid, "kind": "mix", "snr_db": snr, "noise": family, "speaker": speaker,
                          "input": write(mid, mix * scale), "clean": write(mid + "_ref", clean * scale),
                          "noise_only": write(mid + "_noise", noise * scale)})
        for name in COLOURS:
            kid = "%s_%s" % (cid, name)
            items.append({"id": kid, "kind": "coloured", "colour": name, "speaker": speaker,
                          "input": write(kid, colour(clean, name)), "clean": clean_path})
    with open(os.path.join(OUT, "set.json"), "w") as f:
        json.dump({"rate": RATE, "seed": SEED, "items": items}, f, indent=1)
    kinds = {}
    for it in items:
        kinds[it["kind"]] = kinds.get(it["kind"], 0) + 1
    print("speakers available:", len(pool), "picked:", [pool[p][0] for p in sorted(picks)])
    print("items:", kinds)


if __name__ == "__main__":
    {"fetch": fetch, "build": build}[sys.argv[1] if len(sys.argv) > 1 else "build"]()
