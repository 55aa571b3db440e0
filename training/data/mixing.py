"""Building blocks for training examples: speech sequences, noises, colouration
and reverberation.  All randomness comes from the numpy Generator passed in,
so a seed fixes every example."""

import json
import os

import numpy as np
from scipy.signal import fftconvolve, resample_poly

RATE = 48000
AUDIO = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "cache", "audio")


class Corpus:
    """Screened audio of one kind and split, as one float16 array plus an index."""

    def __init__(self, kind, split, keep=None):
        self.data = np.load(os.path.join(AUDIO, "%s_%s.npy" % (kind, split)), mmap_mode="r")
        with open(os.path.join(AUDIO, "%s_%s.json" % (kind, split))) as f:
            items = json.load(f)
        if keep is not None:
            items = [it for it in items if keep(it)]
        self.items = items
        self.by_group = {}
        for it in items:
            self.by_group.setdefault(it["speaker"], []).append(it)
        self.groups = sorted(self.by_group)

    def clip(self, item):
        s = item["start"]
        return np.asarray(self.data[s:s + item["length"]], dtype=np.float32)

    def hours(self):
        return sum(it["length"] for it in self.items) / RATE / 3600


def db_to_gain(db):
    return 10.0 ** (db / 20.0)


def active_power(x, frame=480):
    """Mean power over the louder half of 10 ms frames (speech level without pauses)."""
    n = len(x) // frame * frame
    if n == 0:
        return 1e-12
    p = np.mean(x[:n].reshape(-1, frame) ** 2, axis=1)
    p = np.sort(p)[len(p) // 2:]
    return float(np.mean(p)) + 1e-12


def at_snr(noise, reference, snr_db):
    """noise scaled to lie snr_db under the reference's active power."""
    return noise * np.sqrt(active_power(reference) / active_power(noise) / 10 ** (snr_db / 10))


def speech_sequence(rng, corpus, length, speaker=None):
    """One speaker's utterances strung together with pauses, `length` samples."""
    speaker = speaker or corpus.groups[rng.integers(len(corpus.groups))]
    items = corpus.by_group[speaker]
    out = np.zeros(length, np.float32)
    pos = int(rng.uniform(0, 0.6) * RATE) if rng.random() < 0.5 else 0
    while pos < length:
        u = corpus.clip(items[rng.integers(len(items))])
        u = u / np.sqrt(active_power(u)) * db_to_gain(rng.uniform(-4, 4))
        take = min(len(u), length - pos)
        out[pos:pos + take] = u[:take]
        pos += take + int(rng.uniform(0.05, 0.7) * RATE)
    return out, speaker


def shaped_noise(rng, length, slope_db_per_octave):
    """Gaussian noise with a power-law spectrum (0 white, -3 pink, -6 brown)."""
    spec = np.fft.rfft(rng.standard_normal(length))
    f = np.fft.rfftfreq(length, 1.0 / RATE)
    f[0] = f[1]
    spec *= (f / 1000.0) ** (slope_db_per_octave / 6.0206)
    return np.fft.irfft(spec, length).astype(np.float32)


def smooth_random_response(rng, freqs, points=12, spread_db=12.0):
    """A random smooth log-magnitude curve (natural log) over freqs, drawn on
    a log-frequency grid."""
    lf = np.log(np.maximum(freqs, 20.0))
    knots = np.linspace(np.log(20.0), np.log(24000.0), points)
    vals = rng.normal(0, spread_db / 3, points)
    return np.interp(lf, knots, vals) * np.log(10) / 20


def fan_noise(rng, length):
    spec = np.fft.rfft(rng.standard_normal(length))
    f = np.fft.rfftfreq(length, 1.0 / RATE)
    curve = smooth_random_response(rng, f, points=10, spread_db=18) - np.log(np.maximum(f, 50) / 50) * rng.uniform(0.2, 1.0)
    x = np.fft.irfft(spec * np.exp(curve), length)
    # blade tone and its harmonics
    t = np.arange(length) / RATE
    f0 = rng.uniform(80, 400)
    for h in range(1, 4):
        x += rng.uniform(0, 0.3) / h * np.std(x) * np.sin(2 * np.pi * f0 * h * t + rng.uniform(0, 6.28))
    return x.astype(np.float32)


def hum(rng, length):
    t = np.arange(length) / RATE
    f0 = rng.choice([50.0, 60.0]) * rng.uniform(0.995, 1.005)
    x = np.zeros(length)
    tilt = rng.uniform(0.3, 1.2)
    for h in range(1, 40):
        if h * f0 > 20000:
            break
        amp = h ** -tilt * (rng.uniform(0.2, 1.0) if h > 1 else 1.0)
        if h % 2 == 0 and rng.random() < 0.5:
            amp *= 0.2
        x += amp * np.sin(2 * np.pi * f0 * h * t + rng.uniform(0, 6.28))
    x += shaped_noise(rng, length, -3) * np.std(x) * db_to_gain(rng.uniform(-50, -20))
    return x.astype(np.float32)


def clicks(rng, length):
    x = shaped_noise(rng, length, -3) * db_to_gain(rng.uniform(-40, -20))
    n = int(rng.uniform(2, 40) * length / RATE)
    for p in rng.integers(0, length - 64, n):
        w = rng.integers(1, 48)
        x[p:p + w] += rng.uniform(-1, 1) * np.exp(-np.arange(w) / max(w / 4, 1))
    return x.astype(np.float32)


def typing(rng, length):
    """Keyboard-like noise: a press and a quieter release per key, each a short
    resonant burst with a dull low thump, at an uneven typing rate."""
    x = shaped_noise(rng, length, -3) * db_to_gain(rng.uniform(-45, -25))
    rate = rng.uniform(2, 9)  # keys per second while typing
    burst_n = 2048
    f = np.fft.rfftfreq(burst_n, 1.0 / RATE)
    colour = smooth_random_response(rng, f, points=10, spread_db=15) - 0.5 * np.log1p((400 / np.maximum(f, 1)) ** 4)
    t = 0.0
    while True:
        t += rng.exponential(1 / rate) * (4 if rng.random() < 0.05 else 1)  # now and then a pause
        p = int(t * RATE)
        if p >= length:
            break
        for offset, level in ((0, 1.0), (int(rng.uniform(0.06, 0.18) * RATE), rng.uniform(0.2, 0.6))):
            decay = rng.uniform(0.002, 0.02) * RATE
            n = np.arange(burst_n)
            spec = np.fft.rfft(rng.standard_normal(burst_n) * np.exp(-n / decay))
            spec *= np.exp(colour + smooth_random_response(rng, f, points=8, spread_db=6))
            burst = np.fft.irfft(spec, burst_n)
            thump_f = rng.uniform(80, 400)
            burst += 0.5 * np.std(burst) * np.sin(2 * np.pi * thump_f * n / RATE) * np.exp(-n / (decay * 2))
            burst *= level * db_to_gain(rng.uniform(-6, 3)) / (np.max(np.abs(burst)) + 1e-9)
            q = p + offset
            if q < length:
                take = min(burst_n, length - q)
                x[q:q + take] += burst[:take].astype(np.float32)
    return x.astype(np.float32)


def engine(rng, length, steady=False):
    """Motors, propellers, insects: a drifting harmonic drone, often buzzy,
    with rotor-like amplitude modulation and some broadband rush.

    steady: the pitch only creeps (well under 1 % within a second) instead of
    wobbling at vibrato rates, so that a held, wavering pitch stays a cue for
    a voice rather than for a machine."""
    t = np.arange(length) / RATE
    f0 = np.exp(rng.uniform(np.log(60), np.log(500)))
    if steady:
        creep = np.cumsum(rng.standard_normal(length // 24000 + 2)) * rng.uniform(0, 0.004)
        freq = f0 * (1 + np.interp(t, np.arange(len(creep)) * 0.5, creep))
    else:
        drift = np.cumsum(rng.standard_normal(length // 4800 + 2)) * rng.uniform(0, 0.03)
        freq = f0 * (1 + np.interp(t, np.arange(len(drift)) * 0.1, drift)
                     + rng.uniform(0, 0.04) * np.sin(2 * np.pi * rng.uniform(0.2, 6) * t))
    phase = 2 * np.pi * np.cumsum(freq) / RATE
    tilt = rng.uniform(0.3, 1.5)
    x = np.zeros(length)
    for h in range(1, 60):
        if h * f0 > 16000:
            break
        x += h ** -tilt * rng.uniform(0.3, 1.0) * np.sin(h * phase + rng.uniform(0, 6.28))
    if rng.random() < 0.6:
        x *= 1 + rng.uniform(0.1, 0.7) * np.sin(2 * np.pi * rng.uniform(5, 40) * t)
    rush = fan_noise(rng, length)
    x = x / (np.std(x) + 1e-9) + rush / (np.std(rush) + 1e-9) * db_to_gain(rng.uniform(-25, 0))
    return x.astype(np.float32)


def ambient(rng, corpus, length):
    it = corpus.items[rng.integers(len(corpus.items))]
    clip = corpus.clip(it)
    if len(clip) < length:
        clip = np.tile(clip, length // len(clip) + 1)
    start = rng.integers(0, len(clip) - length + 1)
    return clip[start:start + length].copy()


def babble(rng, speech, length):
    talkers = rng.integers(3, 8)
    x = np.zeros(length, np.float32)
    for _ in range(talkers):
        s, _ = speech_sequence(rng, speech, length)
        x += s * db_to_gain(rng.uniform(-6, 0))
    return x


NOISE_KINDS = ["ambient", "white", "pink", "brown", "hum", "fan", "clicks", "babble"]
NOISE_SHARES = [0.42, 0.06, 0.08, 0.05, 0.1, 0.13, 0.05, 0.11]
# The wider palette adds keyboards and motors, common under spoken recordings.
WIDER_NOISE_KINDS = NOISE_KINDS + ["typing", "engine"]
WIDER_NOISE_SHARES = [0.34, 0.05, 0.06, 0.04, 0.08, 0.11, 0.04, 0.10, 0.09, 0.09]


def random_noise(rng, length, ambient_corpus, speech_corpus, wider=False, steady_motors=False, only=None):
    """A noise of a random kind (of `only`, when given), and its kind."""
    if only is not None:
        kind = only
    else:
        kind = rng.choice(WIDER_NOISE_KINDS, p=WIDER_NOISE_SHARES) if wider else rng.choice(NOISE_KINDS, p=NOISE_SHARES)
    if kind == "typing":
        x = typing(rng, length)
    elif kind == "engine":
        x = engine(rng, length, steady_motors)
    elif kind == "ambient":
        x = ambient(rng, ambient_corpus, length)
    elif kind in ("white", "pink", "brown"):
        x = shaped_noise(rng, length, {"white": 0.0, "pink": -3.0, "brown": -6.0}[kind] + rng.uniform(-1, 1))
    elif kind == "hum":
        x = hum(rng, length)
    elif kind == "fan":
        x = fan_noise(rng, length)
    elif kind == "clicks":
        x = clicks(rng, length)
    else:
        x = babble(rng, speech_corpus, length)
    if rng.random() < 0.3:  # slow level changes
        t = np.arange(length) / RATE
        depth = rng.uniform(1, 8)
        x = x * db_to_gain(depth * np.sin(2 * np.pi * rng.uniform(0.05, 0.7) * t + rng.uniform(0, 6.28)))
    return x.astype(np.float32), kind


# ---------------------------------------------------------------------------
# Colouration: a random log-magnitude response (natural log) on a frequency grid


def shelf(f, corner, gain_ln, high):
    r = (f / corner) ** 2
    s = r / (1 + r) if high else 1 / (1 + r)
    return gain_ln * s


def peak(f, centre, gain_ln, q):
    x = np.log2(np.maximum(f, 1.0) / centre) * q * 2
    return gain_ln * np.exp(-0.5 * x * x)


def random_colouration(rng, strength=1.0):
    """Returns a function f -> ln|H(f)| describing a plausible recording
    colouration, and a short description."""
    parts, desc = [], []
    ln = np.log(10) / 20  # dB -> natural log

    if rng.random() < 0.6:
        slope = rng.uniform(-3, 3) * strength
        parts.append(lambda f, s=slope: s * ln * np.log2(np.maximum(f, 20) / 1000.0))
        desc.append("tilt %.1f dB/oct" % slope)
    if rng.random() < 0.4:
        fc, g = rng.uniform(100, 400), rng.uniform(-9, 9) * strength
        parts.append(lambda f, fc=fc, g=g: shelf(f, fc, g * ln, False))
        desc.append("low shelf %.0f Hz %.1f dB" % (fc, g))
    if rng.random() < 0.4:
        fc, g = rng.uniform(2000, 8000), rng.uniform(-9, 9) * strength
        parts.append(lambda f, fc=fc, g=g: shelf(f, fc, g * ln, True))
        desc.append("high shelf %.0f Hz %.1f dB" % (fc, g))
    for _ in range(rng.integers(0, 4)):
        fc, g, q = np.exp(rng.uniform(np.log(150), np.log(6000))), rng.uniform(-10, 10) * strength, rng.uniform(0.7, 5)
        parts.append(lambda f, fc=fc, g=g, q=q: peak(f, fc, g * ln, q))
        desc.append("peak %.0f Hz %.1f dB Q%.1f" % (fc, g, q))
    if rng.random() < 0.25:
        fc, order = rng.uniform(80, 300), rng.choice([2, 4])
        parts.append(lambda f, fc=fc, o=order: -0.5 * np.log1p((fc / np.maximum(f, 1.0)) ** (2 * o)))
        desc.append("low cut %.0f Hz" % fc)
    if rng.random() < 0.2:
        fc, g = rng.uniform(100, 250), rng.uniform(6, 12) * strength
        parts.append(lambda f, fc=fc, g=g: shelf(f, fc * 1.5, g * ln, False))
        desc.append("proximity %.1f dB" % g)
    if rng.random() < 0.12:
        fc, order = rng.uniform(3500, 8000), rng.choice([4, 8])
        parts.append(lambda f, fc=fc, o=order: -0.5 * np.log1p((np.maximum(f, 1.0) / fc) ** (2 * o)))
        desc.append("band limit %.0f Hz" % fc)

    def response(f):
        out = np.zeros_like(np.asarray(f, dtype=np.float64))
        for p in parts:
            out = out + p(np.asarray(f, dtype=np.float64))
        return out

    return response, "; ".join(desc) or "flat"


def low_cut(rng, low_hz=80.0, high_hz=400.0):
    """A high-pass of order 2 or 4 somewhere in [low_hz, high_hz): the lean
    sound of a lavalier, a telephone or a low-cut switch set too high.
    Returns f -> ln|H(f)| and a short description."""
    fc, order = rng.uniform(low_hz, high_hz), int(rng.choice([2, 4]))
    return (lambda f: -0.5 * np.log1p((fc / np.maximum(np.asarray(f, dtype=np.float64), 1.0)) ** (2 * order)),
            "low cut %.0f Hz order %d" % (fc, order))


def natural_variation(rng):
    """A mild random response, f -> ln|H(f)|, standing in for the differences
    between one speaker (or microphone) and the next that an equaliser should
    leave alone: a gentle tilt and up to two broad bumps of a few dB."""
    ln = np.log(10) / 20
    slope = rng.uniform(-1.0, 1.0)
    bumps = [(np.exp(rng.uniform(np.log(150), np.log(5000))), rng.uniform(-3, 3), rng.uniform(0.5, 1.2))
             for _ in range(rng.integers(0, 3))]

    def response(f):
        f = np.asarray(f, dtype=np.float64)
        out = slope * ln * np.log2(np.maximum(f, 20) / 1000.0)
        for fc, g, q in bumps:
            out = out + peak(f, fc, g * ln, q)
        return out

    return response


def varied_voice_sequence(rng, corpus, length, low=0.88, high=1.14):
    """One speaker's sequence played faster or slower by a random factor, so
    pitch and formants move together: a voice the corpus does not have."""
    return played_faster(rng, lambda n: speech_sequence(rng, corpus, n), length, low, high)


def played_faster(rng, make_sequence, length, low, high):
    """make_sequence (samples -> (signal, speaker)) played faster by a random
    factor in [low, high]: (signal, speaker, factor)."""
    factor = rng.uniform(low, high)
    down = int(round(100 * factor))
    s, speaker = make_sequence(length * down // 100 + 64)
    return resample_poly(s, 100, down)[:length].astype(np.float32), speaker, down / 100


def loudest_stretch(x, length):
    """Start of the `length`-sample stretch of x with the most energy: in a
    spoken word, the middle of its strongest vowel."""
    energy = np.convolve(x.astype(np.float64) ** 2, np.ones(length), mode="valid")
    return int(np.argmax(energy))


def sustain(rng, segment, length, fft=2048, hop=256):
    """Phase-vocoder sustain of a short voiced segment to `length` samples.
    The read position wanders slowly back and forth through the segment, so
    the timbre drifts a little as in a held note rather than freezing."""
    win = np.hanning(fft)
    frames = (len(segment) - fft) // hop + 1
    if frames < 2:
        raise ValueError("segment shorter than two analysis frames")
    spec = np.stack([np.fft.rfft(segment[i * hop:i * hop + fft] * win) for i in range(frames)])
    omega = 2 * np.pi * np.arange(fft // 2 + 1) * hop / fft
    out_frames = length // hop + fft // hop + 1
    out = np.zeros(out_frames * hop + fft)
    norm = np.zeros_like(out)
    pos, speed = 0.0, rng.uniform(0.1, 0.4)
    phase = np.angle(spec[0])
    for k in range(out_frames):
        i = int(pos)
        frac = pos - i
        a, b = spec[i], spec[min(i + 1, frames - 1)]
        mag = (1 - frac) * np.abs(a) + frac * np.abs(b)
        out[k * hop:k * hop + fft] += np.fft.irfft(mag * np.exp(1j * phase), fft) * win
        norm[k * hop:k * hop + fft] += win ** 2
        dphi = np.angle(b) - np.angle(a) - omega
        phase = phase + omega + (dphi - 2 * np.pi * np.round(dphi / (2 * np.pi)))
        pos += speed
        if pos >= frames - 1 or pos < 0:
            speed = -speed
            pos = min(max(pos, 0.0), frames - 1.001)
    out = out / np.maximum(norm, 1e-3)
    return out[fft // 2:fft // 2 + length]


def with_vibrato(x, rate_hz, depth):
    """Pitch modulation by reading x along a wavering time axis; depth is the
    peak relative pitch deviation (0.01 = 1 %, about a sixth of a semitone)."""
    t = np.arange(len(x), dtype=np.float64)
    w = 2 * np.pi * rate_hz / RATE
    read = t + depth / w * (1 - np.cos(w * t))
    return np.interp(np.minimum(read, len(x) - 1), t, x)


def held_vowel(rng, corpus, speaker, seconds):
    """A vowel of `speaker` held for `seconds`, as in a called, shouted or sung
    word: the loudest stretch of one of their utterances sustained, with a
    singer's vibrato, a speaker's slower waver or, as a caller shouts, none
    (steady pitch: the network must not take it for a drone), a swell and a
    fade."""
    items = corpus.by_group[speaker]
    for _ in range(8):
        u = corpus.clip(items[rng.integers(len(items))])
        if len(u) >= 9600:
            break
    else:
        return np.zeros(int(seconds * RATE), np.float32)
    seg_len = int(rng.uniform(0.06, 0.14) * RATE)
    seg_len = max(min(seg_len, len(u)), 2048 + 256 * 2)
    start = loudest_stretch(u, seg_len)
    n = int(seconds * RATE)
    x = sustain(rng, u[start:start + seg_len].astype(np.float64), n + 4800)
    kind = rng.random()
    if kind < 0.35:
        x = with_vibrato(x, rng.uniform(4.5, 6.5), rng.uniform(0.01, 0.04))
    elif kind < 0.7:
        x = with_vibrato(x, rng.uniform(0.5, 2.0), rng.uniform(0.003, 0.015))
    x = x[:n]
    t = np.arange(n) / RATE
    attack, release = rng.uniform(0.02, 0.08), rng.uniform(0.05, 0.3)
    env = np.minimum(1.0, np.minimum(t / attack, (seconds - t) / release))
    env = np.clip(env, 0.0, 1.0) * db_to_gain(rng.uniform(-4, 4) * t / seconds)  # swell or sink
    return (x * env).astype(np.float32)


def sequence_with_held_vowel(rng, corpus, length, speaker=None):
    """speech_sequence with one held vowel, 0.4-2.5 s at about the speech's own
    level or louder (up to a shout), let into it at a random point."""
    s, speaker = speech_sequence(rng, corpus, length, speaker)
    seconds = rng.uniform(0.4, 2.5)
    return let_in(rng, s, held_vowel(rng, corpus, speaker, seconds)), speaker


def let_in(rng, s, v):
    """v let into the speech s at a random point, at about the speech's own
    level or up to 9 dB louder; s keeps its length."""
    v = v * (np.sqrt(active_power(s) / active_power(v)) * db_to_gain(rng.uniform(-3, 9)))
    at = int(rng.integers(0, max(1, len(s) - len(v) // 2)))
    return np.concatenate([s[:at], v, s[at:]])[:len(s)].astype(np.float32)


def laugh(rng, corpus, speaker):
    """A laugh of `speaker`: 3-8 voiced bursts of one of their vowels
    ("ha ha ha"), four to six a second, each opened by a breath, the pitch
    and level falling through the laugh.  Read speech holds none, so a
    network trained only on it may take a loud laugh for a pulsing noise
    and remove it whole."""
    bursts = int(rng.integers(3, 9))
    period = rng.uniform(0.16, 0.25)
    seconds = bursts * period + 0.2
    n = int(seconds * RATE)
    # Slightly over-long, then read along a time axis whose rate falls from
    # above to below 1: the pitch glides down through the laugh.
    v = held_vowel(rng, corpus, speaker, seconds * 1.2 + 0.05).astype(np.float64)
    rate = np.linspace(rng.uniform(1.05, 1.2), rng.uniform(0.85, 0.97), n)
    read = np.cumsum(rate) - rate[0]
    v = np.interp(np.minimum(read, len(v) - 1), np.arange(len(v)), v)
    t = np.arange(n) / RATE
    voice_env, breath_env = np.zeros(n), np.zeros(n)
    fall_db = rng.uniform(0.5, 2.0)
    for k in range(bursts):
        on, length = k * period, rng.uniform(0.45, 0.7) * period
        inside = (t >= on) & (t < on + length)
        phase = (t[inside] - on) / length
        # a quick rise (about 15 ms) and a longer decay within each burst
        voice_env[inside] = np.minimum(1.0, (t[inside] - on) / 0.015) * (1 - phase) ** 0.5 * db_to_gain(-fall_db * k)
        breath = (t >= on - 0.03) & (t < on + 0.02)
        breath_env[breath] = db_to_gain(-fall_db * k)
    breath_noise = shaped_noise(rng, n, -1.5).astype(np.float64)
    breath_noise *= np.sqrt(active_power(v) / active_power(breath_noise)) * db_to_gain(rng.uniform(-18, -8))
    return (v * voice_env + breath_noise * breath_env).astype(np.float32)


def sequence_with_laugh(rng, corpus, length, speaker=None):
    """speech_sequence with one laugh at about the speech's level or louder,
    let into it at a random point."""
    s, speaker = speech_sequence(rng, corpus, length, speaker)
    return let_in(rng, s, laugh(rng, corpus, speaker)), speaker


def varied_held_vowel_sequence(rng, corpus, length, low, high):
    """sequence_with_held_vowel played faster or slower, as
    varied_voice_sequence plays speech: a high voice holding a vowel."""
    return played_faster(rng, lambda n: sequence_with_held_vowel(rng, corpus, n), length, low, high)


def apply_response(x, response, rate=RATE):
    """Zero-phase filtering by ln|H(f)| (padded, so no wrap-around)."""
    n = len(x)
    nfft = 1 << int(np.ceil(np.log2(n + 4096)))
    spec = np.fft.rfft(x, nfft)
    spec *= np.exp(response(np.fft.rfftfreq(nfft, 1.0 / rate)))
    return np.fft.irfft(spec, nfft)[:n].astype(np.float32)


def random_room(rng):
    """A synthetic room response: direct path plus exponentially decaying noise."""
    rt60 = rng.uniform(0.1, 0.8)
    n = int(rt60 * RATE)
    t = np.arange(n) / RATE
    tail = rng.standard_normal(n) * np.exp(-6.9 * t / rt60)
    # darker tail: rooms absorb highs first
    tail = np.convolve(tail, np.ones(rng.integers(1, 6)) / 3, mode="same")
    pre = int(rng.uniform(0.002, 0.02) * RATE)
    h = np.zeros(n + pre)
    h[0] = 1.0
    drr = db_to_gain(rng.uniform(-3, 12))  # direct-to-reverberant ratio
    tail_energy = np.sqrt(np.sum(tail ** 2)) + 1e-9
    h[pre:] += tail / tail_energy / drr
    return h.astype(np.float32), rt60


def reverberate(x, h):
    return fftconvolve(x, h)[: len(x)].astype(np.float32)


def to_44k1(x):
    return resample_poly(x, 147, 160).astype(np.float32)
