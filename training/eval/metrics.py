"""Objective speech-enhancement measures, numpy/scipy only.

All functions take mono float arrays at the same rate and length (the caller
aligns them). Levels are in dB; nothing here depends on absolute scale except
the pause measure, which compares the same noise before and after.
"""
import numpy as np
from scipy.signal import resample_poly

EPS = 1e-12


def si_sdr(reference, estimate):
    """Scale-invariant signal-to-distortion ratio in dB (both made zero-mean)."""
    s = np.asarray(reference, np.float64) - np.mean(reference)
    y = np.asarray(estimate, np.float64) - np.mean(estimate)
    alpha = np.dot(y, s) / (np.dot(s, s) + EPS)
    target = alpha * s
    error = y - target
    return 10.0 * np.log10((np.dot(target, target) + EPS) / (np.dot(error, error) + EPS))


def frame_powers(x, frame):
    n = len(x) // frame
    return np.mean(np.reshape(np.asarray(x[:n * frame], np.float64), (n, frame)) ** 2, axis=1)


def pause_mask(clean, rate, frame_s=0.02, below_active_db=50.0):
    """Frames where the clean reference is silent: below its active level
    (95th percentile of frame power) by more than below_active_db, with one
    frame of margin either side so word edges never count as pause."""
    frame = int(round(frame_s * rate))
    p = frame_powers(clean, frame)
    active = np.percentile(p, 95)
    quiet = p < active * 10.0 ** (-below_active_db / 10.0)
    mask = quiet.copy()
    mask[1:] &= quiet[:-1]
    mask[:-1] &= quiet[1:]
    return mask, frame


def pause_noise_reduction(clean, noisy, processed, rate):
    """dB of noise energy removed where the clean reference is silent:
    energy of the input in the pauses over energy of the output there."""
    mask, frame = pause_mask(clean, rate)
    if not np.any(mask):
        return float("nan")
    e_in = np.sum(frame_powers(noisy, frame)[mask])
    e_out = np.sum(frame_powers(processed, frame)[mask])
    return 10.0 * np.log10((e_in + EPS) / (e_out + EPS))


# --- Short-time objective intelligibility ---------------------------------
# Taal, Hendriks, Heusdens, Jensen (2011): 10 kHz, 256-sample Hann frames with
# half overlap, 512-point FFT, 15 third-octave bands from 150 Hz, 30-frame
# (384 ms) segments, clipping of the scaled degraded envelope at -15 dB SDR,
# silent frames (40 dB under the loudest clean frame) removed first.
STOI_RATE = 10000
STOI_FRAME = 256
STOI_FFT = 512
STOI_BANDS = 15
STOI_LOWEST_CENTRE_HZ = 150.0
STOI_SEGMENT = 30
STOI_BETA_DB = -15.0
STOI_DYN_RANGE_DB = 40.0


def _third_octave_matrix():
    freqs = np.arange(STOI_FFT // 2 + 1) * STOI_RATE / STOI_FFT
    k = np.arange(STOI_BANDS)
    centres = STOI_LOWEST_CENTRE_HZ * 2.0 ** (k / 3.0)
    lows = STOI_LOWEST_CENTRE_HZ * 2.0 ** ((2 * k - 1) / 6.0)
    highs = STOI_LOWEST_CENTRE_HZ * 2.0 ** ((2 * k + 1) / 6.0)
    matrix = np.zeros((STOI_BANDS, len(freqs)))
    for b in range(STOI_BANDS):
        # Band edges snap to the nearest FFT bin; the band takes [low, high).
        lo = int(np.argmin(np.abs(freqs - lows[b])))
        hi = int(np.argmin(np.abs(freqs - highs[b])))
        matrix[b, lo:hi] = 1.0
    return matrix, centres


_OCTAVE_MATRIX, STOI_CENTRES_HZ = _third_octave_matrix()


def _frames(x, window):
    hop = STOI_FRAME // 2
    n = 1 + (len(x) - STOI_FRAME) // hop if len(x) >= STOI_FRAME else 0
    idx = np.arange(STOI_FRAME)[None, :] + hop * np.arange(n)[:, None]
    return x[idx] * window[None, :]


def _drop_silent_frames(clean, degraded):
    window = np.hanning(STOI_FRAME + 2)[1:-1]
    fc = _frames(clean, window)
    fd = _frames(degraded, window)
    energy_db = 20.0 * np.log10(np.linalg.norm(fc, axis=1) + EPS)
    keep = energy_db > np.max(energy_db) - STOI_DYN_RANGE_DB
    fc, fd = fc[keep], fd[keep]
    hop = STOI_FRAME // 2
    length = (len(fc) - 1) * hop + STOI_FRAME if len(fc) else 0
    out_c = np.zeros(length)
    out_d = np.zeros(length)
    for i in range(len(fc)):
        out_c[i * hop:i * hop + STOI_FRAME] += fc[i]
        out_d[i * hop:i * hop + STOI_FRAME] += fd[i]
    return out_c, out_d


def _band_envelopes(x):
    window = np.hanning(STOI_FRAME + 2)[1:-1]
    spec = np.fft.rfft(_frames(x, window), n=STOI_FFT, axis=1)
    return np.sqrt(_OCTAVE_MATRIX @ (np.abs(spec) ** 2).T)  # [bands, frames]


def stoi(clean, degraded, rate):
    """Short-time objective intelligibility, 0..1 (higher is better)."""
    clean = np.asarray(clean, np.float64)
    degraded = np.asarray(degraded, np.float64)
    if rate != STOI_RATE:
        g = np.gcd(int(rate), STOI_RATE)
        clean = resample_poly(clean, STOI_RATE // g, int(rate) // g)
        degraded = resample_poly(degraded, STOI_RATE // g, int(rate) // g)
    clean, degraded = _drop_silent_frames(clean, degraded)
    X = _band_envelopes(clean)
    Y = _band_envelopes(degraded)
    frames = X.shape[1]
    if frames < STOI_SEGMENT:
        return float("nan")
    clip = 1.0 + 10.0 ** (-STOI_BETA_DB / 20.0)
    scores = []
    for m in range(STOI_SEGMENT, frames + 1):
        x = X[:, m - STOI_SEGMENT:m]
        y = Y[:, m - STOI_SEGMENT:m]
        scale = np.linalg.norm(x, axis=1, keepdims=True) / (np.linalg.norm(y, axis=1, keepdims=True) + EPS)
        y = np.minimum(y * scale, x * clip)
        xc = x - x.mean(axis=1, keepdims=True)
        yc = y - y.mean(axis=1, keepdims=True)
        corr = np.sum(xc * yc, axis=1) / (np.linalg.norm(xc, axis=1) * np.linalg.norm(yc, axis=1) + EPS)
        scores.append(corr)
    return float(np.mean(scores))


# --- Long-term band spectrum (equaliser check) ----------------------------
LTAS_LOWEST_CENTRE_HZ = 100.0
LTAS_BANDS = 22  # third octaves, 100 Hz .. 12.7 kHz


def long_term_band_spectrum_db(x, rate, active_from=None):
    """Third-octave long-term power spectrum in dB, level-normalised (mean
    over bands removed), over the frames where `active_from` (default x)
    is within 40 dB of its loudest frame."""
    frame, hop = 4096, 2048  # 11.7 Hz bins at 48 kHz: the lowest band spans several
    window = np.hanning(frame)
    ref = x if active_from is None else active_from
    n = 1 + (len(x) - frame) // hop
    idx = np.arange(frame)[None, :] + hop * np.arange(n)[:, None]
    ref_db = 10.0 * np.log10(np.mean((ref[idx] * window) ** 2, axis=1) + EPS)
    keep = ref_db > ref_db.max() - 40.0
    power = np.mean(np.abs(np.fft.rfft(x[idx][keep] * window, axis=1)) ** 2, axis=0)
    freqs = np.fft.rfftfreq(frame, 1.0 / rate)
    k = np.arange(LTAS_BANDS)
    lows = LTAS_LOWEST_CENTRE_HZ * 2.0 ** ((2 * k - 1) / 6.0)
    highs = LTAS_LOWEST_CENTRE_HZ * 2.0 ** ((2 * k + 1) / 6.0)
    bands = np.array([power[(freqs >= lo) & (freqs < hi)].sum() for lo, hi in zip(lows, highs)])
    db = 10.0 * np.log10(bands + EPS)
    return db - db.mean()


def band_spectrum_distance_db(x, reference, rate):
    """RMS over third-octave bands of the level-normalised long-term spectrum
    difference; the active frames are those of the reference."""
    a = long_term_band_spectrum_db(x, rate, active_from=reference)
    b = long_term_band_spectrum_db(reference, rate)
    return float(np.sqrt(np.mean((a - b) ** 2)))
