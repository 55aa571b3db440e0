#!/usr/bin/python3
"""Precompute training sequences (band features and targets) into training/cache/.

  make_dataset.py noise --split train --count 12000 --seed 1
  make_dataset.py eq    --split val   --count 600   --seed 2

Every sequence is T network steps (T = 100 frames, about 2.1 s at 48 kHz).
A quarter of the sequences are rendered at 44.1 kHz instead of 48 kHz (the
plug-in uses the same frame size at either rate).

noise: inputs  feats    [N, T+2, 128] band features of the noisy mix (step t sees rows t..t+2)
       targets atten    [N, T, 128]  ideal log attenuation of row t+1 = ln(noisy band / speech band), 0..8
               presence [N, T, 128]  speech presence of row t+1, 0..1
       with --long also
               speech_levels, noise_levels [N, T, 395]  ln magnitude of bins 0..393 of row t+1 and
                                     ln root power of its bins 394..1024, for each part alone
               reset_step [N, 2]    the step that starts from a silence reset (0: none), and the
                                     first bin above a band-limited voice's limit (0: full band)
eq:    inputs  feats    [N, T, 128]  band features of the coloured speech
       targets eq       [N, 128]     ln(coloured / clean) of the band levels summed over the sequence
       with --more-voices also
               limit    [N]          first band without a target (128: all bands have one)

  make_dataset.py eq --more-voices --speaker-variation --frames 500 --split train --count 800 \
      --seed 701 --out training/cache/datasets/eq_mv_train_0

eq --more-voices draws voices from many speakers (see EqVoicePool and eq_role):
the equaliser's "neutral" is then the long-term balance of hundreds of voices
rather than of the few Debian speaker groups.
"""
import argparse
import hashlib
import json
import os
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
import features as F  # noqa: E402
import mixing as M  # noqa: E402

T = 100
CACHE = os.path.join(os.path.dirname(HERE), "cache", "datasets")
LN_FLOOR = F.FEATURE_FLOOR


def render_length(rows):
    return (rows - 1) * F.HOP + F.FRAME


def rate_variant(rng, signals, rows):
    """At 48 kHz as generated, or a quarter of the time resampled to 44.1 kHz."""
    n = render_length(rows)
    if rng.random() < 0.25:
        return [M.to_44k1(s)[:n] for s in signals], 44100
    return [s[:n] for s in signals], 48000


class VoicePool:
    """Where a sequence's voice comes from, beside the Debian speech: volunteer
    recordings at full band, 16 kHz read speech (band-limited: the loss
    ignores what lies above 8 kHz), and Debian speech whose own floor is
    25-35 dB down (mixed only 15 dB or more above that floor, so its own
    noise stays negligible against the added one).  Extra background
    recordings join the ambient noises."""

    SHARES = (("speech", 0.35), ("voices", 0.30), ("voices16k", 0.25), ("speech_floor", 0.10))
    EXTRA_AMBIENT_SHARE = 0.4

    def __init__(self, split, speech, city_share=0.0, unseen=False):
        self.corpora = {"speech": speech}
        for kind, _ in self.SHARES[1:]:
            self.corpora[kind] = M.Corpus(kind, split)
        self.extra_noise = M.Corpus("noises_extra", split)
        # City loops are training material only; the unseen effects replace
        # every other noise, so that a set of them measures nothing else.
        self.city = M.Corpus("noises_city", "train") if city_share else None
        self.city_share = city_share
        self.unseen = M.Corpus("noises_unseen", "val") if unseen else None

    def draw(self, rng):
        kinds = [k for k, _ in self.SHARES]
        kind = kinds[rng.choice(len(kinds), p=[w for _, w in self.SHARES])]
        return kind, self.corpora[kind]

    def ambient(self, rng, noises):
        if self.unseen is not None:
            return self.unseen
        if self.city is not None and rng.random() < self.city_share:
            return self.city
        return self.extra_noise if rng.random() < self.EXTRA_AMBIENT_SHARE else noises

    def noise_kind(self):
        """The one noise kind every sequence draws, or None for the usual mix."""
        return "ambient" if self.unseen is not None else None


def band_limit_bin(rate, limit_hz):
    """First bin above a source's band limit at the plug-in's frame size."""
    return int(np.ceil(limit_hz * F.FRAME / rate))


def first_band_without_target(rate, limit_hz):
    """First band any of whose bins lies at or above a source's band limit:
    the colouration there acts on nothing the source holds, so from this band
    up the equaliser's target means nothing (128: every band has one)."""
    limit_bin = band_limit_bin(rate, limit_hz)
    return int(F.BIN_TO_BAND[limit_bin]) if limit_bin < F.NETWORK_BINS else F.NUM_BANDS


EQ_ROLE_MODULUS = 8


def eq_role(kind, split, group):
    """The equaliser's use of a speaker group: "train", "val" (checkpoint
    selection) or "heldout" (only for measuring, never trained on or selected
    on).  A function of the group alone, so the three never share a voice.
    The Debian speech keeps its split (the shipped equaliser heard its
    training groups, so they cannot measure it); of the fetched corpora every
    validation group is held out, and of their training groups one in eight
    (by hash) is held out and one in eight selects checkpoints."""
    if kind == "speech":
        return "train" if split == "train" else "val"
    if split != "train":
        return "heldout"
    h = int(hashlib.sha256(("eq/" + group).encode("utf-8")).hexdigest(), 16) % EQ_ROLE_MODULUS
    return {0: "heldout", 1: "val"}.get(h, "train")


class EqVoicePool:
    """Clean voices for the equaliser from many speakers: the strict Debian
    subset, the full-band volunteer recordings and the 16 kHz read speech
    (band-limited: bands from `first_band_without_target` of 7 kHz up carry no
    target, and train_eq.py leaves them out of the loss).
    A kind is drawn by its share, then a corpus of that kind by its number
    of speakers, then a speaker."""

    SHARES = (("speech", 0.30), ("voices", 0.35), ("voices16k", 0.35))
    # Not 8 kHz: the resampling from 16 kHz rolls these voices off from about
    # 7.3 kHz, a steep cut the equaliser must not learn to take as natural.
    LIMIT_HZ = {"voices16k": 7000.0}

    def __init__(self, role):
        self.by_kind = {}
        for kind, _ in self.SHARES:
            for split in ("train", "val"):
                if kind == "speech" and eq_role(kind, split, "") != role:
                    continue
                corpus = M.Corpus(kind, split, keep=lambda it, k=kind, s=split: (
                    eq_quality(it) and eq_role(k, s, it["speaker"]) == role))
                if corpus.groups:
                    self.by_kind.setdefault(kind, []).append(corpus)

    def draw(self, rng):
        kinds = [k for k, _ in self.SHARES if k in self.by_kind]
        shares = np.array([w for k, w in self.SHARES if k in self.by_kind])
        kind = kinds[rng.choice(len(kinds), p=shares / shares.sum())]
        corpora = self.by_kind[kind]
        sizes = np.array([len(c.groups) for c in corpora], np.float64)
        return kind, corpora[rng.choice(len(corpora), p=sizes / sizes.sum())]

    def speakers(self):
        """(kind, corpus, group) of every speaker in the pool."""
        return [(kind, c, g) for kind, corpora in self.by_kind.items() for c in corpora for g in c.groups]


def character_factors(rng, higher):
    """A character voice's speed range: mostly the higher ones, else very deep."""
    return tuple(higher) if rng.random() < 0.7 else (0.75, 0.85)


def noise_example(rng, speech, noises, wider=False, held=False, frames=T, long_form=False, pool=None,
                  character=0.0, character_high=(1.25, 1.7), held_character=0.0, laughs=0.0):
    """wider: voices varied in speed and timbre, keyboards and motors among
    the noises, and clean speech in 15 % of sequences instead of 10 %.
    held (with wider): a third of the voices hold a vowel, and the motors
    keep a steady pitch, so that a long steady vowel is not taken for one.
    long_form: the plug-in's view of a recording, for long sequences trained
    in chunks: most start with noise alone (as recordings do, and as the
    network must learn the noise before speech begins), some hold a run of
    digital silence that ends on a chunk edge (the plug-in's silence reset),
    and per-bin speech and noise levels are kept for a loss on the
    resynthesised spectrum.
    character (with wider): the share of the varied voices moved much further,
    as a child's, a cartoon's or a very deep voice (pitch and formants
    1.25-1.7 times higher or 0.75-0.85 times), so that a voice unlike any in
    the corpora is still taken for speech.  character_high: the range of the
    higher ones.  held_character: the share of the held vowels held by such a
    voice (a high voice holding a note is the test voices' hardest case).
    laughs: the share of voices that laugh once, the character share of them
    played as character voices (without it no draw is made, so earlier
    shards stay as they were)."""
    rows = frames + 2
    n48 = render_length(rows) * 160 // 147 + 2048
    source, voice = "speech", speech
    if pool is not None:
        source, voice = pool.draw(rng)
    if laughs and rng.random() < laughs:
        if character and rng.random() < character:
            ranges = character_factors(rng, character_high)
            s, speaker, factor = M.played_faster(rng, lambda n: M.sequence_with_laugh(rng, voice, n), n48, *ranges)
            meta = {"speaker": speaker, "laugh": True, "speed": factor}
        else:
            s, speaker = M.sequence_with_laugh(rng, voice, n48)
            meta = {"speaker": speaker, "laugh": True}
    elif held and rng.random() < 0.33:
        if held_character and rng.random() < held_character:
            ranges = character_factors(rng, character_high)
            s, speaker, factor = M.varied_held_vowel_sequence(rng, voice, n48, *ranges)
            meta = {"speaker": speaker, "held_vowel": True, "speed": factor}
        else:
            s, speaker = M.sequence_with_held_vowel(rng, voice, n48)
            meta = {"speaker": speaker, "held_vowel": True}
    elif wider and rng.random() < 0.7:
        ranges = (0.88, 1.14)
        if character and rng.random() < character:
            ranges = character_factors(rng, character_high)
        s, speaker, factor = M.varied_voice_sequence(rng, voice, n48, *ranges)
        meta = {"speaker": speaker, "speed": factor}
    else:
        s, speaker = M.speech_sequence(rng, voice, n48)
        meta = {"speaker": speaker}
    meta["source"] = source
    # A played-faster 16 kHz voice reaches a little higher; the limit follows.
    limit_hz = 8000.0 * meta.get("speed", 1.0) if source == "voices16k" else None
    # The quietest floor among the speaker's files bounds how much noise may go on top.
    snr_cap = 30.0
    if source == "speech_floor":
        snr_cap = min(it["max_mix_snr_db"] for it in voice.by_group[speaker])
    if long_form and rng.random() < LEAD_NOISE_SHARE:
        # Short sequences keep at least half their length for the speech.
        lead = min(int(rng.uniform(0.5, 3.0) * M.RATE), len(s) // 2)
        s[:lead] = 0.0
        fade = min(int(0.02 * M.RATE), len(s) - lead)
        s[lead:lead + fade] *= np.linspace(0.0, 1.0, fade, dtype=np.float32)
        meta["lead_noise_s"] = round(lead / M.RATE, 2)
    if wider and rng.random() < 0.5:
        s = M.apply_response(s, M.natural_variation(rng))
    if rng.random() < 0.3:
        h, rt60 = M.random_room(rng)
        s = M.reverberate(s, h)
        meta["rt60"] = round(rt60, 2)
    if rng.random() < (0.15 if wider else 0.1):
        n = np.zeros_like(s)
        meta["noise"], meta["snr_db"] = "none", None
    else:
        ambient = pool.ambient(rng, noises) if pool is not None else noises
        only = pool.noise_kind() if pool is not None else None
        n, kind = M.random_noise(rng, n48, ambient, speech, wider, steady_motors=held, only=only)
        if rng.random() < 0.2:
            n2, kind2 = M.random_noise(rng, n48, ambient, speech, wider, steady_motors=held, only=only)
            n = n / np.sqrt(M.active_power(n)) + n2 / np.sqrt(M.active_power(n2)) * M.db_to_gain(rng.uniform(-12, 0))
            kind += "+" + kind2
        snr = rng.uniform(-5, snr_cap)
        n = M.at_snr(n, s, snr)
        meta["noise"], meta["snr_db"] = kind, round(snr, 1)
    if rng.random() < 0.5:  # the microphone colours speech and noise alike
        resp, desc = M.random_colouration(rng, strength=0.5)
        s, n = M.apply_response(s, resp), M.apply_response(n, resp)
        meta["colour"] = desc
    level_db = rng.uniform(-50, -12)  # active speech level, dBFS
    g = M.db_to_gain(level_db) / np.sqrt(M.active_power(s))
    s, n = s * g, n * g
    peak = np.max(np.abs(s + n))
    if peak > 0.99:
        s, n = s * 0.99 / peak, n * 0.99 / peak
    (s, n), rate = rate_variant(rng, [s, n], rows)
    meta["rate"] = rate
    reset_step = 0
    if long_form and frames > CHUNK and rng.random() < SILENCE_SHARE:  # a reset needs a chunk edge inside
        reset_step, first, end = silence_before_chunk_edge(rng, frames)
        s[first:end] = 0.0
        n[first:end] = 0.0
        meta["silence_reset_step"] = reset_step
    y = s + n
    mag_y = F.magnitudes(F.frame_signal(y))
    feats = F.band_features(mag_y)
    mag_s = F.magnitudes(F.frame_signal(s))
    mag_n = F.magnitudes(F.frame_signal(n))
    bs = F.band_values(mag_s)
    bn = F.band_values(mag_n)
    by = F.band_values(mag_y)
    atten = F.ideal_attenuation(by, bs)[1:frames + 1]
    ln_s = np.log(np.maximum(bs, 1e-30))
    ln_n = np.log(np.maximum(bn, 1e-30))
    # Speech is present in a band when it is not lost under the noise and is
    # within about 60 dB of the sequence's loudest speech band.
    audible = (ln_s > max(LN_FLOOR + 1.0, np.percentile(ln_s, 99.5) - 7.0)).astype(np.float32)
    presence = audible / (1.0 + np.exp(np.clip(-1.5 * (ln_s - ln_n), -30.0, 30.0)))
    presence = presence[1:frames + 1]
    arrays = [feats, atten.astype(np.float32), presence.astype(np.float32)]
    if long_form:
        limit = band_limit_bin(rate, limit_hz) if limit_hz else 0
        if limit:
            meta["band_limit_bin"] = limit
        arrays += [bin_levels(mag_s)[1:frames + 1], bin_levels(mag_n)[1:frames + 1],
                   np.array([reset_step, limit], np.float32)]
    return (*arrays, meta)


LEAD_NOISE_SHARE = 0.7
SILENCE_SHARE = 0.25
CHUNK = 100  # frames per training chunk: a silence reset falls on a chunk edge


def silence_before_chunk_edge(rng, frames):
    """A run of 10-30 digitally silent frames ending just before a chunk edge k,
    so that the plug-in's silence rule (10 silent frames clear the network's
    state and stop it until sound returns) resets exactly where training
    starts a chunk from a zero state.  Step t sees rows t..t+2; the step k is
    the first whose newest row, k+2, holds sound again.  Returns k and the
    sample range to silence: rows k+2-r .. k+1, whole frames."""
    k = CHUNK * int(rng.integers(1, frames // CHUNK))
    r = int(rng.integers(10, 31))
    first_row, last_row = k + 2 - r, k + 1
    return k, first_row * F.HOP, last_row * F.HOP + F.FRAME


def bin_levels(mag):
    """Per frame, ln magnitude of bins 0..393 and, last, ln of the root summed
    power of bins 394..1024 (which all take bin 393's gain): what a loss on
    the resynthesised spectrum needs, compact enough to keep."""
    mag = np.asarray(mag, np.float64)
    low = mag[:, :F.NETWORK_BINS]
    top = np.sqrt((mag[:, F.NETWORK_BINS:] ** 2).sum(axis=1, keepdims=True))
    with np.errstate(divide="ignore"):
        levels = np.log(np.concatenate([low, top], axis=1))
    return np.maximum(levels, F.BIN_LEVEL_FLOOR).astype(np.float32)


def eq_example(rng, speech, noises, variation=False, flat_share=0.15, rows=T, pool=None, lean_share=0.0,
               coloured_floor=0.0):
    """pool (an EqVoicePool): the voice comes from many speakers, a band-limited
    one gets a `limit` (first band without a target), and a sequence without
    added noise gets a floor 55-75 dB under the speech, as real clean
    recordings have, so that no pause is digital silence."""
    n48 = render_length(rows) * 160 // 147 + 2048
    source, voice = "speech", speech
    if pool is not None:
        source, voice = pool.draw(rng)
    s, speaker = M.speech_sequence(rng, voice, n48)
    meta = {"speaker": speaker, "source": source}
    if variation:
        # Many more "speakers" than the corpus has, so the network cannot
        # learn timbre by heart; a mild variation counts as clean.
        s = M.apply_response(s, M.natural_variation(rng))
    if rng.random() < flat_share:
        resp, desc = (lambda f: np.zeros_like(np.asarray(f, dtype=np.float64))), "flat"
    else:
        resp, desc = M.random_colouration(rng, strength=rng.uniform(0.3, 1.0))
        # No draw without the option, so older shards' commands still make the same data.
        if lean_share > 0 and rng.random() < lean_share:
            cut, cut_desc = M.low_cut(rng)
            resp, desc = (lambda f, a=resp, b=cut: a(f) + b(f)), desc + "; " + cut_desc
    meta["colour"] = desc
    if rng.random() < 0.15:
        h, rt60 = M.random_room(rng)
        s = M.reverberate(s, h)
        meta["rt60"] = round(rt60, 2)
    c = M.apply_response(s, resp)
    level_db = rng.uniform(-45, -12)
    g = M.db_to_gain(level_db) / np.sqrt(M.active_power(c))
    s, c = s * g, c * g
    if rng.random() < 0.5:
        n, kind = M.random_noise(rng, n48, noises, speech)
        snr = rng.uniform(25, 50)
        n = M.at_snr(n, c, snr)
        meta["noise"], meta["snr_db"] = kind, round(snr, 1)
    elif pool is not None:
        n = M.shaped_noise(rng, n48, -3.0)
        snr = rng.uniform(55, 75)
        n = M.at_snr(n, c, snr)
        meta["noise"], meta["snr_db"] = "floor", round(snr, 1)
    else:
        n = np.zeros_like(c)
    # A microphone colours the room and the noise it picks up as it colours
    # the voice; only noise added after it (electrical, a mix) escapes.
    if coloured_floor > 0 and meta.get("noise") and rng.random() < coloured_floor:
        n = M.at_snr(M.apply_response(n, resp), c, meta["snr_db"])
        meta["noise_coloured"] = True
    peak = np.max(np.abs(c + n))
    if peak > 0.99:
        s, c, n = s * 0.99 / peak, c * 0.99 / peak, n * 0.99 / peak
    (s, c, n), rate = rate_variant(rng, [s, c, n], rows)
    meta["rate"] = rate
    feats = F.features_of_signal(c + n)
    bc = F.band_values(F.magnitudes(F.frame_signal(c))).astype(np.float64).sum(axis=0)
    bs = F.band_values(F.magnitudes(F.frame_signal(s))).astype(np.float64).sum(axis=0)
    tiny = rows * np.exp(LN_FLOOR + 1.0)
    target = np.where(bs > tiny, np.log(np.maximum(bc, 1e-30) / np.maximum(bs, 1e-30)), 0.0)
    target = np.clip(target, -1.5, 2.0)
    if pool is None:
        return feats, target.astype(np.float32), meta
    limit_hz = EqVoicePool.LIMIT_HZ.get(source)
    limit = first_band_without_target(rate, limit_hz) if limit_hz else F.NUM_BANDS
    if limit < F.NUM_BANDS:
        target[limit:] = 0.0
        meta["limit_band"] = limit
    return feats, target.astype(np.float32), np.array(limit, np.float32), meta


def eq_quality(item):
    # Timbre targets come only from the cleanest, full-band recordings.
    return item.get("snr_db", 0) >= 40 and item.get("high_to_mid_db", -99) >= -40


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("task", choices=["noise", "eq"])
    ap.add_argument("--split", default="train")
    ap.add_argument("--count", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", default=None)
    ap.add_argument("--speaker-variation", action="store_true",
                    help="eq: vary each clean voice by a mild random response first; a quarter left uncoloured")
    ap.add_argument("--coloured-floor", type=float, default=0.0, metavar="SHARE",
                    help="eq: this share of the sequences with noise or a floor get it through the voice's "
                         "colouration, as a microphone passes the room's noise")
    ap.add_argument("--lean-share", type=float, default=0.0, metavar="SHARE",
                    help="eq: this share of the coloured voices also loses its bass to a low cut at 80-400 Hz")
    ap.add_argument("--wider", action="store_true",
                    help="noise: varied voices, keyboard and motor noises, more clean speech")
    ap.add_argument("--held-vowels", action="store_true",
                    help="noise, with --wider: held vowels in a third of the voices, motors of steady pitch")
    ap.add_argument("--frames", type=int, default=None,
                    help="frames per sequence (default %d); long ones let the network learn to listen longer" % T)
    ap.add_argument("--more-voices", action="store_true",
                    help="noise, with --long: voices also from the fetched repositories and the Debian "
                         "speech with a 25-35 dB floor; extra background recordings. eq: voices of many "
                         "speakers (EqVoicePool), split by eq_role; --split train, val or heldout")
    ap.add_argument("--character-voices", type=float, nargs="?", const=1 / 3, default=0.0, metavar="SHARE",
                    help="noise, with --long or --wider: this share (default a third) of the varied voices far "
                         "higher or deeper than any speaker's")
    ap.add_argument("--character-range", type=float, nargs=2, default=(1.25, 1.7), metavar=("LOW", "HIGH"),
                    help="the factor range of the higher character voices (default 1.25 1.7); 2.2 reaches the "
                         "pitch of a child's voice from an adult woman's")
    ap.add_argument("--held-character", type=float, default=0.0, metavar="SHARE",
                    help="noise: this share of the held vowels sung by a character voice (its range as above)")
    ap.add_argument("--laughs", type=float, default=0.0, metavar="SHARE",
                    help="noise: this share of the voices laughs once (loud voiced bursts, the pitch falling)")
    ap.add_argument("--city-share", type=float, default=0.0, metavar="SHARE",
                    help="noise, with --more-voices (train split): this share of the background recordings "
                         "are city and industry loops")
    ap.add_argument("--unseen-noises", action="store_true",
                    help="noise, with --more-voices (val split): every noise is one of the effects no network "
                         "trains on (fetch_sfx.py), to measure how a network meets a new kind of noise")
    ap.add_argument("--long", action="store_true",
                    help="noise: recordings as the plug-in meets them (implies --held-vowels): most start with "
                         "noise alone, some hold a silence reset on a chunk edge; per-bin levels for the loss")
    args = ap.parse_args()
    rng = np.random.default_rng(args.seed)
    # Babble and the ambient noises of a held-out set come from the validation split.
    corpus_split = args.split if args.split in ("train", "val") else "val"
    speech = M.Corpus("speech", corpus_split, keep=eq_quality if args.task == "eq" else None)
    noises = M.Corpus("noise", corpus_split)
    pool = None
    if args.more_voices:
        pool = (VoicePool(args.split, speech, args.city_share, args.unseen_noises) if args.task == "noise"
                else EqVoicePool(args.split))
        if args.task == "eq":
            print("voices: %s" % {k: sum(len(c.groups) for c in cs) for k, cs in pool.by_kind.items()}, flush=True)
    out = args.out or os.path.join(CACHE, "%s_%s" % (args.task, args.split))
    os.makedirs(out, exist_ok=True)
    print("speech %.2f h, %d speakers; noise %.2f h, %d files" % (
        speech.hours(), len(speech.groups), noises.hours(), len(noises.items)), flush=True)
    metas, cols = [], None
    t0 = time.time()
    for i in range(args.count):
        if args.task == "noise":
            *arrays, meta = noise_example(rng, speech, noises, wider=args.wider or args.held_vowels or args.long,
                                          held=args.held_vowels or args.long, frames=args.frames or T,
                                          long_form=args.long, pool=pool, character=args.character_voices,
                                          character_high=args.character_range,
                                          held_character=args.held_character, laughs=args.laughs)
        else:
            *arrays, meta = eq_example(rng, speech, noises, variation=args.speaker_variation,
                                       flat_share=0.25 if args.speaker_variation else 0.15,
                                       rows=args.frames or T, pool=pool, lean_share=args.lean_share,
                                       coloured_floor=args.coloured_floor)
        if cols is None:
            cols = [np.zeros((args.count,) + a.shape, np.float16) for a in arrays]
        for c, a in zip(cols, arrays):
            c[i] = a
        metas.append(meta)
        if (i + 1) % 500 == 0:
            print("%d/%d %.1f s" % (i + 1, args.count, time.time() - t0), flush=True)
    names = ["feats", "eq", "limit"]
    if args.task == "noise":
        names = ["feats", "atten", "presence"] + (["speech_levels", "noise_levels", "reset_step"] if args.long else [])
    for name, c in zip(names, cols):
        np.save(os.path.join(out, name + ".npy"), c)
    speakers = speech.groups
    if args.task == "eq" and pool is not None:
        speakers = sorted({g for _, _, g in pool.speakers()})
    with open(os.path.join(out, "meta.json"), "w") as f:
        json.dump({"seed": args.seed, "count": args.count, "frames": args.frames or T, "speech_hours": speech.hours(),
                   "speakers": speakers, "seconds": round(time.time() - t0, 1),
                   "cpu_seconds": round(time.process_time(), 1), "examples": metas}, f)
    print("done", out, flush=True)


if __name__ == "__main__":
    main()
