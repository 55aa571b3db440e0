#!/usr/bin/python3
"""Fetch, screen and split the training audio.

Steps (each can be re-run; results land in training/cache/, which git ignores):
  fetch   apt-get download the source packages and unpack them with dpkg -x
          (nothing is installed); from the ambient-sound package only
          audio/ambient/*.ogg is taken out of its archive.
  screen  decode every candidate file, resample to 48 kHz mono, measure noise
          floor, clipping and bandwidth, and keep the clean ones.
  pack    write the kept audio per split as float16 arrays plus an index, and
          write training/manifest_speech.csv / manifest_noise.csv (file,
          package, version, sha256, speaker, split, screening figures).

A fresh machine reproduces the same data with
  /usr/bin/python3 training/data/fetch_data.py all
and can check the unpacked files against the committed manifests with
  /usr/bin/python3 training/data/fetch_data.py verify
"""
import csv
import glob
import hashlib
import json
import multiprocessing
import os
import re
import subprocess
import sys
import zipfile
from math import gcd

import numpy as np
import soundfile as sf
from scipy.signal import resample_poly, welch

HERE = os.path.dirname(os.path.abspath(__file__))
TRAINING = os.path.dirname(HERE)
CACHE = os.path.join(TRAINING, "cache")
DEBS = os.path.join(CACHE, "debs")
UNPACKED = os.path.join(CACHE, "x")
AUDIO = os.path.join(CACHE, "audio")
RATE = 48000

SPEECH_PACKAGES = ["klettres-data", "ktuberling-data", "tuxpaint-stamps-default",
                   "fillets-ng-data-cs", "fillets-ng-data-nl"]
NOISE_PACKAGE = "0ad-data"
# Only the ambient recordings of the game data; its voice files are kept for
# evaluation and must never reach training.
NOISE_MEMBER = re.compile(r"^audio/ambient/.*\.ogg$")

# Fraction of speakers (whole speakers) held out for validation.
VALIDATION_EVERY = 7
# Ambient recording families held out for validation; there are only 19
# families, too few for the hashed split to give a useful share.
VALIDATION_NOISE_FAMILIES = {"0ad/amb_trade", "0ad/day_tropical", "0ad/river_med", "0ad/windleaves"}


def run(cmd, cwd=None):
    print("+", " ".join(cmd), flush=True)
    subprocess.run(cmd, cwd=cwd, check=True)


def package_version(pkg):
    out = subprocess.run(["dpkg-deb", "-f", deb_path(pkg), "Version"], capture_output=True, text=True, check=True)
    return out.stdout.strip()


def deb_path(pkg):
    hits = sorted(glob.glob(os.path.join(DEBS, pkg + "_*.deb")))
    if not hits:
        raise FileNotFoundError(pkg)
    return hits[-1]


def download(pkg):
    os.makedirs(DEBS, exist_ok=True)
    if not glob.glob(os.path.join(DEBS, pkg + "_*.deb")):
        run(["apt-get", "download", pkg], cwd=DEBS)


def unpack(pkg):
    """The package's files under UNPACKED/pkg (downloaded first if need be)."""
    dest = os.path.join(UNPACKED, pkg)
    if not os.path.isdir(dest):
        download(pkg)
        # dpkg -x makes only the last folder; unpack beside the final
        # name so that an interrupted unpack is never taken for a whole one
        os.makedirs(UNPACKED, exist_ok=True)
        partial = dest + ".partial"
        subprocess.run(["rm", "-rf", partial], check=True)
        run(["dpkg", "-x", deb_path(pkg), partial])
        os.rename(partial, dest)
    return dest


def fetch():
    for pkg in SPEECH_PACKAGES + [NOISE_PACKAGE]:
        download(pkg)
    for pkg in SPEECH_PACKAGES:
        unpack(pkg)
    dest = os.path.join(UNPACKED, NOISE_PACKAGE)
    if not os.path.isdir(os.path.join(dest, "audio", "ambient")):
        os.makedirs(dest, exist_ok=True)
        # The game data is one large zip inside the package; take out only
        # the archive, the licence notes and the ambient recordings.
        zip_member = "./usr/share/games/0ad/mods/public/public.zip"
        run(["sh", "-c", "dpkg-deb --fsys-tarfile '%s' | tar -x -C '%s' '%s' ./usr/share/doc/0ad-data/copyright"
             % (deb_path(NOISE_PACKAGE), dest, zip_member)])
        zpath = os.path.join(dest, zip_member)
        with zipfile.ZipFile(zpath) as z:
            for name in z.namelist():
                if NOISE_MEMBER.match(name) or name == "audio/LICENSE.txt":
                    z.extract(name, dest)
        os.remove(zpath)


def speech_candidates():
    """(path, package, speaker) for every recorded-voice file we consider."""
    out = []
    for pkg in SPEECH_PACKAGES:
        root = os.path.join(UNPACKED, pkg)
        for path in sorted(glob.glob(os.path.join(root, "**", "*"), recursive=True)):
            if not re.search(r"\.(ogg|wav|opus)$", path):
                continue
            rel = os.path.relpath(path, root)
            speaker = speaker_of(pkg, rel)
            if speaker:
                out.append((path, pkg, speaker))
    return out


def speaker_of(pkg, rel):
    """A speaker key, or None when the file is not a recorded voice.

    The packages do not name their speakers; a language folder (and in the
    dialogue package the character) is the closest stand-in, and splitting on
    it keeps every voice of a language/character on one side of the split."""
    parts = rel.split("/")
    if pkg == "klettres-data":
        # usr/share/klettres/<lang>/<alpha|syllab>/x.ogg
        return "klettres/" + parts[3] if len(parts) >= 6 else None
    if pkg == "ktuberling-data":
        # usr/share/ktuberling/sounds/<lang>/word.ogg
        if len(parts) == 6 and parts[3] == "sounds":
            return "ktuberling/" + parts[4]
        return None
    if pkg == "tuxpaint-stamps-default":
        m = re.search(r"_desc_([A-Za-z@]+(?:_[A-Z]{2})?)\.ogg$", parts[-1])
        return "tuxpaint/" + m.group(1) if m else None
    if pkg.startswith("fillets-ng-data-"):
        # usr/share/games/fillets-ng/sound/<level>/<lang>/<level>-<character>-<line>.ogg
        bits = parts[-1].split("-")
        if len(bits) >= 3:
            return "fillets/%s/%s" % (parts[-2], bits[1])
        return None
    return None


def noise_candidates():
    root = os.path.join(UNPACKED, NOISE_PACKAGE)
    out = []
    for path in sorted(glob.glob(os.path.join(root, "audio", "ambient", "**", "*.ogg"), recursive=True)):
        rel = os.path.relpath(path, root)
        # Group by recording family (rain_11, rain_12 -> rain) so related
        # takes stay on one side of the split.
        family = re.sub(r"_(gen_)?\d+\.ogg$", "", os.path.basename(path))
        out.append((path, NOISE_PACKAGE, "0ad/" + family))
    return out


def decode_48k(path):
    x, sr = sf.read(path, dtype="float64", always_2d=True)
    x = x.mean(axis=1)
    if sr != RATE:
        g = gcd(sr, RATE)
        x = resample_poly(x, RATE // g, sr // g)
    return x, sr


def screen_stats(x, source_rate):
    """Noise floor, clipping and bandwidth figures of one recording (48 kHz)."""
    n = len(x)
    frame = 480  # 10 ms
    frames = x[: n // frame * frame].reshape(-1, frame)
    rms = np.sqrt(np.mean(frames ** 2, axis=1) + 1e-20)
    db = 20 * np.log10(rms + 1e-12)
    active_db = np.percentile(db, 95)
    floor_db = np.percentile(db, 3)
    peak = float(np.max(np.abs(x))) if n else 0.0
    clipped = float(np.mean(np.abs(x) >= 0.99 * max(peak, 1e-9))) if peak >= 0.98 else 0.0
    freqs, spec = welch(x, fs=RATE, nperseg=min(4096, max(256, n)))
    mid = spec[(freqs >= 300) & (freqs < 4000)].sum() + 1e-20
    high = spec[(freqs >= 5000) & (freqs < 9000)].sum() + 1e-20
    return {
        "duration_s": n / RATE,
        "source_rate": source_rate,
        "active_dbfs": float(active_db),
        "floor_dbfs": float(floor_db),
        "snr_db": float(active_db - floor_db),
        "peak": peak,
        "clipped_fraction": clipped,
        "high_to_mid_db": float(10 * np.log10(high / mid)),
    }


def speech_verdict(s):
    if s["source_rate"] < 22050:
        return "low sample rate"
    if s["duration_s"] < 0.3 or s["duration_s"] > 30:
        return "duration"
    if s["active_dbfs"] < -45:
        return "too quiet"
    if s["clipped_fraction"] > 2e-4:
        return "clipping"
    if s["snr_db"] < 35:
        return "noise floor"
    if s["high_to_mid_db"] < -50:
        return "band limited"
    return "ok"


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def split_of(key, every):
    # Deterministic, independent of listing order: hash of the speaker key.
    if key.startswith("0ad/"):
        return "val" if key in VALIDATION_NOISE_FAMILIES else "train"
    return "val" if int(hashlib.sha256(key.encode()).hexdigest(), 16) % every == 0 else "train"


def examine(job):
    """Decode and screen one file: (manifest row, kept audio as float16 or None)."""
    (path, pkg, speaker), kind, every, versions = job
    try:
        x, sr = decode_48k(path)
        if len(x) < 4800:
            raise ValueError("shorter than 0.1 s")
        s = screen_stats(x, sr)
    except Exception as e:  # a file we cannot read or measure is simply left out
        return dict(file=os.path.relpath(path, UNPACKED), package=pkg, speaker=speaker,
                    split=split_of(speaker, every), verdict="unusable: %s" % e), None
    verdict = speech_verdict(s) if kind == "speech" else ("ok" if s["duration_s"] >= 1.0 else "duration")
    row = dict(file=os.path.relpath(path, UNPACKED), package=pkg, version=versions[pkg],
               sha256=sha256(path), speaker=speaker, split=split_of(speaker, every), verdict=verdict,
               **{k: round(v, 4) if isinstance(v, float) else v for k, v in s.items()})
    if verdict != "ok":
        return row, None
    if kind == "speech":
        x = trim_silence(x)
    return row, x.astype(np.float16)


def screen_and_pack(kinds=None):
    os.makedirs(AUDIO, exist_ok=True)
    versions = {p: package_version(p) for p in SPEECH_PACKAGES + [NOISE_PACKAGE]}
    for kind, cands, every in (("speech", speech_candidates(), VALIDATION_EVERY), ("noise", noise_candidates(), 5)):
        if kinds and kind not in kinds:
            continue
        rows, chunks, stats = [], {"train": [], "val": []}, {}
        with multiprocessing.Pool(2) as pool:
            results = pool.imap(examine, [(c, kind, every, versions) for c in cands], chunksize=8)
            for i, (row, x) in enumerate(results):
                if i % 500 == 0:
                    print(kind, i, "/", len(cands), flush=True)
                rows.append(row)
                if x is not None:
                    chunks[row["split"]].append((row["file"], row["speaker"], x))
                    stats[row["file"]] = {"snr_db": row["snr_db"], "high_to_mid_db": row["high_to_mid_db"]}
        fields = ["file", "package", "version", "sha256", "speaker", "split", "verdict", "duration_s", "source_rate",
                  "active_dbfs", "floor_dbfs", "snr_db", "peak", "clipped_fraction", "high_to_mid_db"]
        with open(os.path.join(TRAINING, "manifest_%s.csv" % kind), "w", newline="") as f:
            w = csv.DictWriter(f, fieldnames=fields, extrasaction="ignore")
            w.writeheader()
            for r in rows:
                w.writerow(r)
        summary = {}
        for split, items in chunks.items():
            offsets, pos = [], 0
            for name, speaker, x in items:
                offsets.append({"file": name, "speaker": speaker, "start": pos, "length": len(x), **stats[name]})
                pos += len(x)
            data = np.concatenate([x for _, _, x in items]) if items else np.zeros(0, np.float16)
            np.save(os.path.join(AUDIO, "%s_%s.npy" % (kind, split)), data)
            with open(os.path.join(AUDIO, "%s_%s.json" % (kind, split)), "w") as f:
                json.dump(offsets, f)
            summary[split] = {"files": len(items), "hours": round(pos / RATE / 3600, 3),
                              "speakers": len({s for _, s, _ in items})}
        verdicts = {}
        for r in rows:
            verdicts[r["verdict"]] = verdicts.get(r["verdict"], 0) + 1
        summary["verdicts"] = verdicts
        print(kind, json.dumps(summary, indent=1), flush=True)
        with open(os.path.join(TRAINING, "manifest_%s_summary.json" % kind), "w") as f:
            json.dump(summary, f, indent=1, sort_keys=True)


def trim_silence(x, margin=2400):
    """Drops leading and trailing stretches more than 50 dB below the peak."""
    env = np.abs(x)
    thr = env.max() * 10 ** (-50 / 20)
    idx = np.nonzero(env > thr)[0]
    if len(idx) == 0:
        return x
    return x[max(0, idx[0] - margin): idx[-1] + margin]


def verify():
    bad = 0
    for kind in ("speech", "noise"):
        with open(os.path.join(TRAINING, "manifest_%s.csv" % kind)) as f:
            for r in csv.DictReader(f):
                if not r.get("sha256"):
                    continue
                p = os.path.join(UNPACKED, r["file"])
                if not os.path.exists(p) or sha256(p) != r["sha256"]:
                    print("mismatch:", r["file"])
                    bad += 1
    print("verify:", "ok" if bad == 0 else "%d mismatches" % bad)
    return bad == 0


if __name__ == "__main__":
    step = sys.argv[1] if len(sys.argv) > 1 else "all"
    if step in ("fetch", "all"):
        fetch()
    if step in ("screen", "pack", "all"):
        screen_and_pack()
    if step == "screen-noise":
        screen_and_pack(kinds=("noise",))
    if step == "verify":
        sys.exit(0 if verify() else 1)
