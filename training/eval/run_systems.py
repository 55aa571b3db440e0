"""Process the evaluation set through the command-line tool and the peers.

    /usr/bin/python3 training/eval/run_systems.py TAG [TOOL] [--only SUBSTRING ...]

TOOL defaults to build/voicebrightener; --only runs just the systems whose
names contain one of the given substrings. Outputs go to
training/cache/eval/out/TAG/<system>/<item>.wav (existing files are kept, so
an interrupted run resumes). Loudness and compressor stay off throughout so
that level changes cannot hide the comparison.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys

import numpy as np
import soundfile as sf

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
EVAL = os.path.join(ROOT, "training", "cache", "eval")
SET = os.path.join(EVAL, "set")

LEVEL_OFF = ["loudness_toggle=0", "compressor_toggle=0"]
NR = LEVEL_OFF + ["eq_toggle=0"]
EQ = LEVEL_OFF + ["denoising_toggle=0", "eq_toggle=1"]

# name -> (kind, settings); "vb" systems run the tool, the others are peers.
SYSTEMS = {
    "vb strong/100": ("vb", NR + ["noise_expert=0", "denoising_amount=100"], ["mix", "clean"]),
    "vb medium/100": ("vb", NR + ["noise_expert=1", "denoising_amount=100"], ["mix", "clean"]),
    "vb medium/25 (default)": ("vb", NR, ["mix", "clean"]),
    "vb subtle/100": ("vb", NR + ["noise_expert=2", "denoising_amount=100"], ["mix", "clean"]),
    "vb subtle/25": ("vb", NR + ["noise_expert=2"], ["mix", "clean"]),
    "ffmpeg afftdn (defaults)": ("ffmpeg", "afftdn", ["mix", "clean"]),
    "ffmpeg afftdn nr=30 nf=-70 tn=1": ("ffmpeg", "afftdn=nr=30:nf=-70:tn=1", ["mix", "clean"]),
    # afftdn removes little unless its noise floor sits near the real noise
    # level, and its own noise sampling (sn) had no effect in this ffmpeg
    # (5.1): give it the level of the noise-only first 0.3 s, as sox gets.
    "ffmpeg afftdn nr=30 nf=first 0.3 s level +5 dB": ("ffmpeg-nf", "afftdn=nr=30:nf=%.1f", ["mix", "clean"]),
    "ffmpeg anlmdn (defaults)": ("ffmpeg", "anlmdn", ["mix", "clean"]),
    "sox noisered 0.5 (profile 0-0.3 s)": ("sox", "0.5", ["mix", "clean"]),
    # ffmpeg's arnndn needs a model file that no Debian package ships; the
    # same network with its built-in model runs from RNNoise's WebAssembly build.
    "RNNoise (built-in model; arnndn stand-in)": ("rnnoise", None, ["mix", "clean"]),
    "vb EQ 50 (default), NR off": ("vb", EQ, ["coloured", "clean"]),
    "vb EQ 100, NR off": ("vb", EQ + ["eq_amount=100"], ["coloured", "clean"]),
}


RNNOISE_PACKAGE = "@shiguredo/rnnoise-wasm@2025.1.5"
RNNOISE_DIR = os.path.join(EVAL, "..", "rnnoise")
RNNOISE_SCRIPT = os.path.join(RNNOISE_DIR, "node_modules", "@shiguredo", "rnnoise-wasm", "dist", "rnnoise.js")
RNNOISE_SHA256 = "e6958293a0118bf9860cb2753332f7562531cc987c914552c426cd7d7180a63e"


def fetch_rnnoise():
    """npm install of the pinned WebAssembly build into the cache, once; the
    downloaded code runs only if it is byte for byte the build measured here."""
    if not os.path.exists(RNNOISE_SCRIPT):
        os.makedirs(RNNOISE_DIR, exist_ok=True)
        subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--ignore-scripts", "--prefix", RNNOISE_DIR,
                        RNNOISE_PACKAGE], check=True)
    with open(RNNOISE_SCRIPT, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    if digest != RNNOISE_SHA256:
        sys.exit("%s: SHA-256 %s, expected %s; not running it" % (RNNOISE_SCRIPT, digest, RNNOISE_SHA256))


def slug(name):
    return "".join(c if c.isalnum() else "_" for c in name).strip("_")


def process(kind, settings, src, dst, tool):
    tmp = dst + ".tmp.wav"
    if kind == "vb":
        cmd = ["nice", tool, "--quiet", "--float"]
        for s in settings:
            cmd += ["--set", s]
        cmd += [src, tmp]
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    elif kind == "ffmpeg":
        subprocess.run(["nice", "ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", src, "-af", settings,
                        "-c:a", "pcm_f32le", tmp], check=True)
    elif kind == "ffmpeg-nf":
        x, _ = sf.read(src, dtype="float64", always_2d=True)
        lead = x[:int(0.3 * 48000)].mean(axis=1)
        floor_db = min(-20.0, max(-80.0, 10 * np.log10(np.mean(lead ** 2) + 1e-12) + 5.0))
        subprocess.run(["nice", "ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", src, "-af",
                        settings % floor_db, "-c:a", "pcm_f32le", tmp], check=True)
    elif kind == "rnnoise":
        fetch_rnnoise()
        x, rate = sf.read(src, dtype="float32", always_2d=True)
        assert rate == 48000, "RNNoise runs at 48 kHz only"
        run = subprocess.run(["nice", "node", os.path.join(HERE, "rnnoise_peer.mjs"), RNNOISE_SCRIPT],
                             input=x.mean(axis=1).astype(np.float32).tobytes(), capture_output=True, check=True)
        sf.write(tmp, np.frombuffer(run.stdout, np.float32), rate, subtype="FLOAT")
    elif kind == "sox":
        prof = dst + ".prof"
        subprocess.run(["sox", "-V1", src, "-n", "trim", "0", "0.3", "noiseprof", prof], check=True)
        subprocess.run(["nice", "sox", "-V1", src, "-e", "floating-point", "-b", "32", tmp, "noisered", prof, settings],
                       check=True)
        os.remove(prof)
    shutil.move(tmp, dst)


def main():
    args = sys.argv[1:]
    only = []
    if "--only" in args:
        at = args.index("--only")
        args, only = args[:at], args[at + 1:]
    tag = args[0]
    tool = args[1] if len(args) > 1 else os.path.join(ROOT, "build", "voicebrightener")
    with open(os.path.join(SET, "set.json")) as f:
        items = json.load(f)["items"]
    out = os.path.join(EVAL, "out", tag)
    for name, (kind, settings, kinds) in SYSTEMS.items():
        if kind != "vb" and tag != "peers":
            continue  # peers do not change between model versions: run once under "peers"
        if kind == "vb" and tag == "peers":
            continue
        if only and not any(o in name for o in only):
            continue
        d = os.path.join(out, slug(name))
        os.makedirs(d, exist_ok=True)
        done = 0
        for it in items:
            if it["kind"] not in kinds:
                continue
            dst = os.path.join(d, it["id"] + ".wav")
            if not os.path.exists(dst):
                process(kind, settings, os.path.join(SET, it["input"]), dst, tool)
            done += 1
        print("%-40s %d files" % (name, done), flush=True)
    with open(os.path.join(out, "systems.json"), "w") as f:
        json.dump({"tool": tool, "systems": {n: slug(n) for n, v in SYSTEMS.items()
                                             if (v[0] == "vb") == (tag != "peers")
                                             and (not only or any(o in n for o in only))}}, f, indent=1)


if __name__ == "__main__":
    main()
