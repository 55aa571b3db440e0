#!/usr/bin/python3
"""More training voices and noises from public git repositories and the
Debian speech set's noisier part.

Each repository is read from a local git clone (bare or not; no work tree is
needed) at a pinned commit: files come out of the object store with
`git cat-file`, so nothing is checked out. Every file is decoded, mixed to
mono, resampled to 48 kHz and screened with the rules of fetch_data.py, then
packed beside the Debian corpus in training/cache/audio/ as new kinds:

  voices        full-band speech (44.1 kHz sources)
  voices16k     16 kHz speech; every item carries band_limited_hz = 8000, so
                the trainer can leave the bands above it out of the loss
  noises_extra  background noise (environmental clips, recorded room noise)
  speech_floor  Debian speech turned down by fetch_data.py for a 25-35 dB
                noise floor only; every item carries its own SNR and the
                highest SNR it may be mixed at (15 dB below its own)

and writes training/manifest_voices.csv (every candidate file with its
repository, commit, licence, SHA-256, speaker group, split, screening figures
and verdict) and training/manifest_voices_summary.json.

    /usr/bin/python3 training/data/fetch_voices.py \\
        [--mirror OWNER/NAME=PATH ...] [--mirrors DIR] [--kinds voices,...]

PATH is a clone of the repository; by default DIR/OWNER+NAME/repo is tried.
The commits pinned in SOURCES below must be present in the clone.
"""
import argparse
import csv
import hashlib
import io
import json
import os
import re
import subprocess
import sys
import tarfile
import time
from math import gcd

import numpy as np
import soundfile as sf
from scipy.signal import resample_poly

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fetch_data as fd  # noqa: E402  (the screening rules are shared)

RATE = fd.RATE
TRAINING = fd.TRAINING
AUDIO = fd.AUDIO
MANIFEST = os.path.join(TRAINING, "manifest_voices.csv")
SUMMARY = os.path.join(TRAINING, "manifest_voices_summary.json")
DEBIAN_MANIFEST = os.path.join(TRAINING, "manifest_speech.csv")

GCOMPRIS = "gcompris/GCompris-voices"
SPEECHOCEAN = "jimbozhang/speechocean762"
DSPSPEECH = "zhongyuchen/DSPSpeech-20"
COMMANDS = "thegtagamer/PICO-tinyML-benchmark"
ESC50 = "caitlinnguyen0/ESC-50"
SOURCES = {
    GCOMPRIS: "c0e8a743b7b4633af06b8dc15bc2b397e456dd6f",
    SPEECHOCEAN: "613968e3b0b789fc33936fb5eba1973176ba7d11",
    DSPSPEECH: "8165959c2567190524898e8187021c8ffb19b262",
    COMMANDS: "c66f6b0d78fe9218f6de9d07189691cfae077bee",
    ESC50: "7085beb71d02eb515b8bad56ad2a29e8fa0dcd08",
}
KINDS = ("voices", "voices16k", "noises_extra", "speech_floor")
COMMANDS_ROOT = "MLTK_keyworkSpotting/dataset/"

# Environmental sound classes left out of the noises: sounds of the human
# body, and animal calls whose harmonic, vowel-like voicing is closest to a
# voice. Removing them under a voice would teach the network to remove voices.
ESC50_EXCLUDED = {"crying_baby", "sneezing", "breathing", "coughing", "laughing", "snoring",
                  "drinking_sipping", "brushing_teeth", "cat", "cow", "sheep", "pig", "rooster"}
ESC50_LICENCES = {"CC0", "CC-BY"}

DEBIAN_LICENCES = {"klettres-data": "GPL-2+", "ktuberling-data": "GPL-2+", "tuxpaint-stamps-default": "GPL-2",
                   "fillets-ng-data-cs": "GPL-2", "fillets-ng-data-nl": "GPL-2"}
VALIDATION_EVERY = fd.VALIDATION_EVERY
NOISE_VALIDATION_EVERY = 5
BAND_LIMIT_16K = 8000
FLOOR_MIN_SNR_DB = 25.0  # the Debian files taken back: own SNR 25-35 dB
FLOOR_MIX_MARGIN_DB = 15.0  # ...mixed only this far below their own SNR
SILENCE_LSB = 1.0 / 32768  # a 10 ms frame with no sample above 1 LSB is digital silence
GATED_LIMIT = 0.2  # noise clips: interior digital silence above this share is rejected
# Unlabelled background clips: rejected as voice-like when this share of their
# loud frames is pitched (one-word speech clips score 0.14-1, steady noise 0).
VOICED_LIMIT = 0.1

FIELDS = ["file", "repository", "commit", "licence", "attribution", "sha256", "kind", "speaker", "split",
          "verdict", "duration_s", "source_rate", "active_dbfs", "floor_dbfs", "snr_db", "peak",
          "clipped_fraction", "high_to_mid_db", "silent_fraction", "voiced_share", "band_limited_hz"]


# ---------------------------------------------------------------------------
# Reading a clone without a work tree


class Repo:
    def __init__(self, name, path, commit):
        self.name = name
        self.git = path if not os.path.isdir(os.path.join(path, ".git")) else os.path.join(path, ".git")
        try:
            self.commit = self._git("rev-parse", "--verify", commit + "^{commit}").strip()
        except subprocess.CalledProcessError:
            raise SystemExit("%s: commit %s is not in %s" % (name, commit, path))
        self._cat = None

    def _git(self, *args):
        return subprocess.run(["git", "--git-dir", self.git] + list(args), capture_output=True, check=True,
                              text=True).stdout

    def files(self):
        """{path: blob id} of the regular files at the pinned commit."""
        out = {}
        raw = subprocess.run(["git", "--git-dir", self.git, "ls-tree", "-r", "-z", self.commit],
                             capture_output=True, check=True).stdout.decode("utf-8", "surrogateescape")
        for entry in raw.split("\0"):
            if not entry:
                continue
            meta, path = entry.split("\t", 1)
            mode, typ, blob = meta.split()
            if typ == "blob" and mode in ("100644", "100755"):
                out[path] = blob
        return out

    def text(self, path):
        return self._git("show", "%s:%s" % (self.commit, path))

    def blob(self, blob_id):
        if self._cat is None:
            self._cat = subprocess.Popen(["git", "--git-dir", self.git, "cat-file", "--batch"],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self._cat.stdin.write(blob_id.encode() + b"\n")
        self._cat.stdin.flush()
        header = self._cat.stdout.readline().split()
        if len(header) != 3:
            raise IOError("%s: object %s missing" % (self.name, blob_id))
        data = self._cat.stdout.read(int(header[2]))
        self._cat.stdout.read(1)
        return data

    def close(self):
        if self._cat is not None:
            self._cat.stdin.close()
            self._cat.wait()


def default_mirror(mirrors, name):
    return os.path.join(mirrors, name.replace("/", "+"), "repo")


# ---------------------------------------------------------------------------
# Candidates: (path, blob, kind, speaker group, licence, attribution, reason
# to leave it out or None)


def candidate(path, blob, kind, speaker, licence, attribution="", excluded=None, **extra):
    return dict(file=path, blob=blob, kind=kind, speaker=speaker, licence=licence, attribution=attribution,
                excluded=excluded, **extra)


def parse_gcompris_licence(text):
    """{path: (attribution, licence)} from the LICENSE's per-folder lists:
    a line './<lang>/<folder>:' and then '<file>  <who and year> / <licence>'."""
    entries, folder = {}, None
    for line in text.splitlines():
        line = line.strip()
        if not line:
            continue
        m = re.match(r"^\./(.+):$", line)
        if m:
            folder = m.group(1)
            continue
        if folder is None:
            continue
        bits = line.split(None, 1)
        if len(bits) < 2:
            continue  # a file listed with nothing after it has no licence
        name, rest = bits
        if " / " in rest:
            who, licence = rest.rsplit(" / ", 1)
        else:
            who, licence = "", rest
        entries[folder + "/" + name] = (who.strip(), licence.strip())
    return entries


def gcompris_licence_verdict(who, licence):
    """None when the file may be used, else why not."""
    if "art4apps" in who + licence:
        return "reserved for evaluation (art4apps)"
    if "FDL" in licence:
        return "licence FDL"
    if "Creative Common" in who + licence:
        return "licence CC BY-SA, not GPL"
    if re.search(r"\bGPL", licence) or licence == "Public Domain":
        return None
    return "licence unclear"


def gcompris_speaker(path, who):
    """The person the LICENSE credits for the voice (one group across all
    the languages they recorded), or the language when nobody is named."""
    if not who or "Creative Common" in who:
        return "gcompris/%s-unnamed" % path.split("/")[0]
    who = re.sub(r"<[^>]*>|\S+@\S+|\(\d{4}\)|\b\d{4}\b|\(voice\).*$|Ophavsret", " ", who)
    words = [w for w in re.split(r"[^\w]+", who.lower()) if len(w) > 1]
    return "gcompris/" + "-".join(words)


def gcompris_candidates(repo):
    licences = parse_gcompris_licence(repo.text("LICENSE"))
    out = []
    for path, blob in sorted(repo.files().items()):
        if not path.endswith(".ogg"):
            continue
        who, licence = licences.get(path, ("", ""))
        excluded = gcompris_licence_verdict(who, licence) if licence else "no licence entry"
        out.append(candidate(path, blob, "voices", gcompris_speaker(path, who), licence, who, excluded))
    return out


def speakers_by_folder(pattern, group, licence, attribution):
    """Candidates of a 16 kHz speech set whose folder names the speaker:
    `pattern` matches a file's path and captures the speaker id."""
    def candidates(repo):
        out = []
        for path, blob in sorted(repo.files().items()):
            m = re.match(pattern, path)
            if m:
                out.append(candidate(path, blob, "voices16k", group + m.group(1), licence, attribution))
        return out
    return candidates


speechocean_candidates = speakers_by_folder(r"^WAVE/SPEAKER(\d+)/[^/]+\.WAV$", "so762/", "CC BY 4.0", "speechocean762")
dspspeech_candidates = speakers_by_folder(r"^speech_data/(\d+)/[^/]+\.wav$", "dsp20/", "MIT", "DSPSpeech-20")


def commands_candidates(repo):
    out = []
    for path, blob in sorted(repo.files().items()):
        m = re.match(r"^%s([^/]+)/([^/]+)\.wav$" % re.escape(COMMANDS_ROOT), path)
        if not m:
            continue
        word, name = m.groups()
        if word == "_silence_":
            # Cut from longer background recordings that the set does not
            # name; each clip is its own group.
            out.append(candidate(path, blob, "noises_extra", "sc-noise/" + name, "CC BY 4.0",
                                 "Speech Commands v0.02 test set", check_voicing=True))
            continue
        # The unknown-word folder names its files <word>_<speaker>_nohash_<n>.wav.wav
        speaker = re.match(r"^(?:[a-z]+_)?([0-9a-f]{8})_nohash_\d+(?:\.wav)?$", name)
        if speaker:
            out.append(candidate(path, blob, "voices16k", "sc/" + speaker.group(1), "CC BY 4.0",
                                 "Speech Commands v0.02 test set"))
    return out


def parse_esc50_licence(text):
    """{clip name without extension: (licence, attribution)} from lines
    '- [1-100032-A.ogg]: clip derived from <what> (<url>) by <who> [CC0]'."""
    out = {}
    for line in text.splitlines():
        m = re.match(r"^- \[([^\]]+)\.ogg\]: clip derived from (.*) by (.*) \[([^\]]+)\]\s*$", line)
        if m:
            url = re.search(r"\((https?://[^)]*)\)\s*$", m.group(2))
            out[m.group(1)] = (m.group(4), "%s%s" % (m.group(3), " " + url.group(1) if url else ""))
    return out


def esc50_candidates(repo):
    licences = parse_esc50_licence(repo.text("LICENSE"))
    category = {}
    for row in csv.DictReader(io.StringIO(repo.text("meta/esc50.csv"))):
        category[row["filename"]] = (row["category"], row["src_file"])
    out = []
    for path, blob in sorted(repo.files().items()):
        m = re.match(r"^audio/((\d+-[0-9A-Za-z]+-[A-Z])-\d+)\.wav$", path)
        if not m:
            continue
        licence, who = licences.get(m.group(2), ("", ""))
        cat, src = category.get(m.group(1) + ".wav", ("", ""))
        if not licence:
            excluded = "no licence entry"
        elif licence not in ESC50_LICENCES:
            excluded = "licence " + licence
        elif cat in ESC50_EXCLUDED or not cat:
            excluded = "class left out (%s)" % (cat or "unknown")
        else:
            excluded = None
        # Clips cut from one source recording stay on one side of the split.
        out.append(candidate(path, blob, "noises_extra", "esc50/%s/%s" % (cat, src), licence, who, excluded))
    return out


CANDIDATES = {GCOMPRIS: gcompris_candidates, SPEECHOCEAN: speechocean_candidates,
              DSPSPEECH: dspspeech_candidates, COMMANDS: commands_candidates, ESC50: esc50_candidates}
KINDS_OF = {GCOMPRIS: {"voices"}, SPEECHOCEAN: {"voices16k"}, DSPSPEECH: {"voices16k"},
            COMMANDS: {"voices16k", "noises_extra"}, ESC50: {"noises_extra"}}


# ---------------------------------------------------------------------------
# Screening


def digital_silence(x, sr):
    """Boolean per 10 ms frame (at the source rate): no sample above 1 LSB."""
    frame = max(1, sr // 100)
    n = len(x) // frame * frame
    if n == 0:
        return np.zeros(0, bool)
    return np.max(np.abs(x[:n].reshape(-1, frame)), axis=1) <= SILENCE_LSB


def strip_digital_silence(x, sr):
    """(audio without its silent frames, audio trimmed of leading and trailing
    silent frames, share of silent frames between the first and last sound).

    Frames of digital silence are a gate or padding, not the recording's
    noise floor: the floor is measured on the rest, so a gate cannot hide it."""
    silent = digital_silence(x, sr)
    frame = max(1, sr // 100)
    if len(silent) == 0 or silent.all():
        return x[:0], x[:0], 1.0
    sound = np.nonzero(~silent)[0]
    first, last = sound[0], sound[-1]
    inner = silent[first:last + 1]
    keep = np.repeat(~silent, frame)
    keep = np.concatenate([keep, np.ones(len(x) - len(keep), bool)]) if len(keep) < len(x) else keep
    tail = len(x) if last == len(silent) - 1 else (last + 1) * frame
    return x[keep], x[first * frame:tail], float(np.mean(inner))


def voiced_share(x, sr):
    """Share of the loud 40 ms frames (within 15 dB of the loudest) whose
    autocorrelation, past its first zero crossing, peaks above 0.6 at a lag
    of a 70-800 Hz pitch: mewing or a voice in a clip sold as background."""
    n = int(0.04 * sr)
    lo, hi = int(sr / 800), int(sr / 70)
    peaks, levels = [], []
    for i in range(0, len(x) - n, n // 2):
        f = x[i:i + n] - np.mean(x[i:i + n])
        e = float(np.dot(f, f))
        if e <= 0:
            continue
        ac = np.correlate(f, f, "full")[n - 1:n - 1 + hi] / e
        negative = np.nonzero(ac < 0)[0]
        start = max(lo, negative[0]) if len(negative) else hi
        peaks.append(ac[start:hi].max() if start < hi else 0.0)
        levels.append(10 * np.log10(e / n))
    if not peaks:
        return 0.0
    loud = np.array(levels) > max(levels) - 15
    return float(np.mean(np.array(peaks)[loud] > 0.6))


def to_48k(x, sr):
    if sr == RATE:
        return x
    g = gcd(sr, RATE)
    return resample_poly(x, RATE // g, sr // g)


def decode(data):
    x, sr = sf.read(io.BytesIO(data), dtype="float64", always_2d=True)
    return x.mean(axis=1), sr


def verdict_for(kind, s):
    """fetch_data.py's speech rules; 16 kHz sources pass its sample-rate rule
    by design (they are packed apart and marked band-limited)."""
    if kind == "voices":
        return fd.speech_verdict(s)
    if kind == "voices16k":
        return fd.speech_verdict(dict(s, source_rate=max(s["source_rate"], 22050)))
    if kind == "speech_floor":
        v = fd.speech_verdict(s)
        if v == "noise floor" and s["snr_db"] >= FLOOR_MIN_SNR_DB:
            return "ok"
        return v if v != "ok" else "floor below 35 dB now"
    # noises: at least a second of sound, not clipped, not near-silent
    if s["duration_s"] < 1.0:
        return "duration"
    if s["active_dbfs"] < -60:
        return "too quiet"
    if s["clipped_fraction"] > 2e-4:
        return "clipping"
    return "ok"


def examine(kind, data, check_voicing=False):
    """Screening figures, verdict and the audio to keep (float32 at 48 kHz or
    None) of one encoded file."""
    x, sr = decode(data)
    sound, trimmed, silent_fraction = strip_digital_silence(x, sr)
    if len(sound) < sr // 10:
        return {"source_rate": sr, "silent_fraction": round(silent_fraction, 4)}, "digital silence", None
    s = fd.screen_stats(to_48k(sound, sr), sr)
    s["silent_fraction"] = silent_fraction
    verdict = verdict_for(kind, s)
    if verdict == "ok" and kind.startswith("noise") and silent_fraction > GATED_LIMIT:
        verdict = "gated (digital silence)"
    if check_voicing:
        s["voiced_share"] = voiced_share(sound, sr)
        if verdict == "ok" and s["voiced_share"] > VOICED_LIMIT:
            verdict = "voice-like"
    figures = {k: round(v, 4) if isinstance(v, float) else v for k, v in s.items()}
    if verdict != "ok":
        return figures, verdict, None
    y = to_48k(trimmed, sr)
    if not kind.startswith("noise"):
        y = fd.trim_silence(y)
    return figures, verdict, y


# ---------------------------------------------------------------------------
# Packing: one float16 array and one item list per kind and split, in the
# layout mixing.Corpus reads


class Packer:
    def __init__(self, kind):
        self.kind = kind
        self.items = {"train": [], "val": []}
        self.pos = {"train": 0, "val": 0}
        self.raw = {}
        for split in self.items:
            path = os.path.join(AUDIO, ".%s_%s.raw" % (kind, split))
            self.raw[split] = open(path, "wb")

    def add(self, split, item, x):
        x16 = np.clip(x, -65504, 65504).astype(np.float16)
        self.raw[split].write(x16.tobytes())
        self.items[split].append(dict(item, start=self.pos[split], length=len(x16)))
        self.pos[split] += len(x16)

    def finish(self):
        summary = {}
        for split, f in self.raw.items():
            f.close()
            raw = f.name
            final = os.path.join(AUDIO, "%s_%s" % (self.kind, split))
            arr = np.lib.format.open_memmap(final + ".npy.tmp", mode="w+", dtype=np.float16,
                                            shape=(self.pos[split],))
            src = np.memmap(raw, dtype=np.float16, mode="r") if self.pos[split] else np.zeros(0, np.float16)
            step = 1 << 24
            for i in range(0, self.pos[split], step):
                arr[i:i + step] = src[i:i + step]
            arr.flush()
            del arr, src
            os.replace(final + ".npy.tmp", final + ".npy")
            with open(final + ".json.tmp", "w") as j:
                json.dump(self.items[split], j)
            os.replace(final + ".json.tmp", final + ".json")
            os.remove(raw)
            summary[split] = {"files": len(self.items[split]), "hours": round(self.pos[split] / RATE / 3600, 3),
                              "speakers": len({it["speaker"] for it in self.items[split]})}
        return summary


# ---------------------------------------------------------------------------
# The Debian files rejected only for their noise floor


def debian_floor_rows():
    """Rows of manifest_speech.csv whose only fault was a 25-35 dB floor
    (fetch_data.py checks the floor before the bandwidth, so the bandwidth
    is checked here)."""
    with open(DEBIAN_MANIFEST) as f:
        rows = list(csv.DictReader(f))
    return [r for r in rows if r["verdict"] == "noise floor" and float(r["snr_db"]) >= FLOOR_MIN_SNR_DB
            and float(r["high_to_mid_db"]) >= -50]


def debian_files(rows):
    """{manifest file name: bytes}, streamed out of the downloaded packages
    (nothing is unpacked to disk), each checked against its SHA-256."""
    wanted = {}
    for r in rows:
        wanted.setdefault(r["package"], {})["./" + r["file"].split("/", 1)[1]] = r
    out = {}
    for pkg, members in sorted(wanted.items()):
        deb = debian_package(pkg, next(iter(members.values()))["version"])
        proc = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE)
        with tarfile.open(fileobj=proc.stdout, mode="r|") as tar:
            for member in tar:
                r = members.get(member.name)
                if r is None or not member.isfile():
                    continue
                data = tar.extractfile(member).read()
                if hashlib.sha256(data).hexdigest() != r["sha256"]:
                    raise SystemExit("%s: SHA-256 differs from manifest_speech.csv" % r["file"])
                out[r["file"]] = data
        proc.wait()
    missing = [r["file"] for r in rows if r["file"] not in out]
    if missing:
        raise SystemExit("%d files of manifest_speech.csv not found in the packages, e.g. %s"
                         % (len(missing), missing[0]))
    return out


def debian_package(pkg, version):
    """The package file fetch_data.py downloaded, or a fresh download of the
    same version into our own cache."""
    for folder in (fd.DEBS, os.path.join(fd.CACHE, "voices-debs")):
        if os.path.isdir(folder):
            for name in sorted(os.listdir(folder)):
                if name.startswith(pkg + "_") and name.endswith(".deb"):
                    path = os.path.join(folder, name)
                    got = subprocess.run(["dpkg-deb", "-f", path, "Version"], capture_output=True, text=True,
                                         check=True).stdout.strip()
                    if got == version:
                        return path
    folder = os.path.join(fd.CACHE, "voices-debs")
    os.makedirs(folder, exist_ok=True)
    fd.run(["apt-get", "download", "%s=%s" % (pkg, version)], cwd=folder)
    return debian_package(pkg, version)


# ---------------------------------------------------------------------------


def item_figures(kind, figures, row):
    item = {"file": row["file"], "speaker": row["speaker"], "source": row["repository"],
            "snr_db": figures["snr_db"], "high_to_mid_db": figures["high_to_mid_db"]}
    if kind == "voices16k":
        item["band_limited_hz"] = BAND_LIMIT_16K
    if kind == "speech_floor":
        item["floor_dbfs"] = figures["floor_dbfs"]
        item["max_mix_snr_db"] = round(figures["snr_db"] - FLOOR_MIX_MARGIN_DB, 2)
    return item


def process(kind_jobs, kinds, packers, rows, progress_every=1000):
    """kind_jobs: iterable of (candidate, repository, commit, read bytes)."""
    done = 0
    for cand, repo_name, commit, read in kind_jobs:
        kind = cand["kind"]
        if kind not in kinds:
            continue
        split = cand.get("split") or fd.split_of(
            cand["speaker"], NOISE_VALIDATION_EVERY if kind.startswith("noise") else VALIDATION_EVERY)
        row = dict(file=cand["file"], repository=repo_name, commit=commit, licence=cand["licence"],
                   attribution=cand["attribution"], kind=kind, speaker=cand["speaker"], split=split)
        if cand["excluded"]:
            row["verdict"] = cand["excluded"]  # never read: licence, reservation or class
            rows.append(row)
            continue
        data = read()
        row["sha256"] = hashlib.sha256(data).hexdigest()
        try:
            figures, verdict, x = examine(kind, data, cand.get("check_voicing", False))
        except Exception as e:  # a file we cannot decode or measure is left out
            figures, verdict, x = {}, "unusable: %s" % e, None
        row.update(figures, verdict=verdict)
        if kind == "voices16k":
            row["band_limited_hz"] = BAND_LIMIT_16K
        rows.append(row)
        if x is not None:
            packers[kind].add(split, item_figures(kind, figures, row), x)
        done += 1
        if done % progress_every == 0:
            print(kind, repo_name, done, flush=True)


def repo_jobs(repo):
    files = CANDIDATES[repo.name](repo)
    print("%s @ %s: %d candidates" % (repo.name, repo.commit[:12], len(files)), flush=True)
    for cand in files:
        yield cand, repo.name, repo.commit, (lambda b=cand["blob"]: repo.blob(b))


def floor_jobs():
    rows = debian_floor_rows()
    data = debian_files(rows)
    print("debian floor: %d candidates" % len(rows), flush=True)
    for r in rows:
        cand = candidate(r["file"], None, "speech_floor", r["speaker"], DEBIAN_LICENCES[r["package"]],
                         r["package"], None, split=r["split"])
        yield cand, "debian:" + r["package"], r["version"], (lambda f=r["file"]: data[f])


def summarise(rows, packed, earlier):
    """Hours, files and groups per kind and split, and the verdicts; kinds
    not run this time keep their earlier entries."""
    summary = {k: v for k, v in earlier.items() if k in KINDS and k not in packed}
    summary["sources"] = {}
    for r in rows:
        summary["sources"].setdefault(r["repository"], r["commit"])
    for kind, splits in packed.items():
        verdicts, per_repo = {}, {}
        for r in rows:
            if r["kind"] == kind:
                verdicts[r["verdict"]] = verdicts.get(r["verdict"], 0) + 1
                rep = per_repo.setdefault(r["repository"], {"candidates": 0, "ok": 0})
                rep["candidates"] += 1
                rep["ok"] += r["verdict"] == "ok"
        summary[kind] = dict(splits, verdicts=verdicts, repositories=per_repo)
    return summary


def earlier_results(kinds):
    """Manifest rows and summary entries of the kinds not run this time."""
    rows, summary = [], {}
    if os.path.exists(MANIFEST):
        with open(MANIFEST) as f:
            rows = [r for r in csv.DictReader(f) if r["kind"] not in kinds]
    if os.path.exists(SUMMARY):
        with open(SUMMARY) as f:
            summary = json.load(f)
    return rows, summary


def write_atomically(path, write):
    with open(path + ".tmp", "w", newline="") as f:
        write(f)
    os.replace(path + ".tmp", path)


def write_manifest(rows):
    def write(f):
        w = csv.DictWriter(f, fieldnames=FIELDS, extrasaction="ignore")
        w.writeheader()
        for r in rows:
            w.writerow(r)
    write_atomically(MANIFEST, write)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--mirrors", default=os.environ.get("VOICE_MIRRORS", "/work/.mirror"),
                    help="folder holding OWNER+NAME/repo clones")
    ap.add_argument("--mirror", action="append", default=[], metavar="OWNER/NAME=PATH",
                    help="clone of one repository (overrides --mirrors)")
    ap.add_argument("--kinds", default=",".join(KINDS), help="comma-separated subset of " + ", ".join(KINDS))
    args = ap.parse_args(argv)
    kinds = set(args.kinds.split(","))
    if not kinds <= set(KINDS):
        ap.error("unknown kind in --kinds")
    paths = {name: default_mirror(args.mirrors, name) for name in SOURCES}
    for spec in args.mirror:
        name, _, path = spec.partition("=")
        if name not in SOURCES or not path:
            ap.error("--mirror takes OWNER/NAME=PATH for one of: " + ", ".join(SOURCES))
        paths[name] = path

    t0 = time.time()
    os.makedirs(AUDIO, exist_ok=True)
    kept_rows, earlier = earlier_results(kinds)
    packers = {k: Packer(k) for k in kinds}
    rows = []
    for name, commit in SOURCES.items():
        if KINDS_OF[name] & kinds:
            repo = Repo(name, paths[name], commit)
            try:
                process(repo_jobs(repo), kinds, packers, rows)
            finally:
                repo.close()
    if "speech_floor" in kinds:
        process(floor_jobs(), kinds, packers, rows)
    packed = {k: p.finish() for k, p in packers.items()}
    rows = kept_rows + rows
    rows.sort(key=lambda r: (KINDS.index(r["kind"]), r["repository"], r["file"]))
    write_manifest(rows)
    summary = summarise(rows, packed, earlier)
    write_atomically(SUMMARY, lambda f: json.dump(summary, f, indent=1, sort_keys=True))
    print(json.dumps({k: v for k, v in summary.items() if k in packed}, indent=1))
    print("took %.0f s" % (time.time() - t0))


if __name__ == "__main__":
    main()
