"""The plug-in's noise-reduction gain path in torch, differentiable, so that
training sees what the listener gets.

Band outputs ("birds", natural-log attenuations) become per-bin gains exactly
as the plug-in makes them:
  1. expansion: bins 0 and 1 take min(bound, 13); bins 2..393 take their
     band's value (1, 2, 4 then 8 bins per band), bounded above by `bound`;
     raises (negative values) pass unbounded;
  2. smoothing across frequency: the linear gains (bins above 393 repeat bin
     393) are a zero-phase spectrum; its impulse response is tapered from lag
     64 to 255 and cut from lag 256 (lag 1024 kept); back to -ln|H|, with 5.0
     where the response vanishes;
  3. bins 394..1024 take the smoothed gain of bin 393.

`write_fixture` stores inputs and this module's output for the C++ test that
holds the two paths together.
"""
import json
import os

import numpy as np
import torch

import features as F

FRAME = F.FRAME
NUM_BINS = F.NUM_BINS          # 1025
NETWORK_BINS = F.NETWORK_BINS  # 394
NUM_BANDS = F.NUM_BANDS
# band of each network bin; bins 0 and 1 take the fixed low cut instead
BIN_TO_BAND = torch.as_tensor(F.BIN_TO_BAND, dtype=torch.long)
LOW_CUT_CEILING = 13.0
VANISHED_GAIN = 5.0


def _lag_window():
    w = torch.ones(FRAME, dtype=torch.float64)
    n = torch.arange(64, 256)
    taper = ((256 - n).float() / 192.0).double()  # single-precision taper, as the plug-in has it
    w[n] = taper
    w[FRAME - n] = taper
    w[256:1024] = 0.0
    w[1025:FRAME - 255] = 0.0
    return w


LAG_WINDOW = _lag_window()


def expand(birds, bound):
    """birds [..., 128], bound broadcastable to [..., 1] -> raw curve [..., 394]."""
    bound = torch.as_tensor(bound, dtype=birds.dtype)
    if bound.dim() < birds.dim():
        bound = bound.reshape(bound.shape + (1,) * (birds.dim() - bound.dim()))
    raw = torch.minimum(birds[..., BIN_TO_BAND], bound)
    low = torch.clamp(bound, max=LOW_CUT_CEILING).expand(raw.shape[:-1] + (2,))
    return torch.cat([low, raw[..., 2:]], dim=-1)


def smooth(raw, dtype=torch.float64):
    """raw curve [..., 394] -> smoothed gains [..., 1025] (natural-log attenuations)."""
    v = torch.exp(-raw.to(dtype))
    v = torch.cat([v, v[..., -1:].expand(v.shape[:-1] + (NUM_BINS - NETWORK_BINS,))], dim=-1)
    h = torch.fft.irfft(v, FRAME, dim=-1) * LAG_WINDOW.to(dtype)
    spectrum = torch.fft.rfft(h, dim=-1)[..., :NETWORK_BINS]
    magnitude = torch.sqrt(spectrum.real ** 2 + spectrum.imag ** 2)
    g = -torch.log(magnitude)
    g = torch.where(torch.isfinite(g), g, torch.full_like(g, VANISHED_GAIN))
    return torch.cat([g, g[..., -1:].expand(g.shape[:-1] + (NUM_BINS - NETWORK_BINS,))], dim=-1)


def gains(birds, bound, dtype=torch.float64):
    """Network output [..., 128] and its bound -> per-bin gains [..., 1025]."""
    return smooth(expand(birds, bound), dtype)


def fixture_cases(seed=20261213):
    """Band outputs that exercise every part of the path: deep cuts at and
    beyond the bound, raises, steps between neighbouring bands, the top band
    that feeds bins 394 and above, and an all-zero curve."""
    rng = np.random.default_rng(seed)
    cases = [("zeros", np.zeros(NUM_BANDS), 2.5),
             ("constant beyond the bound", np.full(NUM_BANDS, 3.0), 2.0),
             ("random cuts and raises", rng.uniform(-0.8, 3.0, NUM_BANDS), 2.5),
             ("alternating steps", np.where(np.arange(NUM_BANDS) % 2 == 0, 2.5, 0.0), 2.5),
             ("low half cut, top band raised", np.concatenate([np.full(64, 1.5), np.full(63, 0.2), [-0.5]]), 1.5),
             ("smooth random", np.cumsum(rng.normal(0, 0.15, NUM_BANDS)) + 1.0, 1.25)]
    return [(name, birds.astype(np.float32), bound) for name, birds, bound in cases]


def write_fixture(path):
    cases = []
    for name, birds, bound in fixture_cases():
        g = gains(torch.from_numpy(birds), torch.tensor(bound, dtype=torch.float32))
        cases.append({"name": name, "bound": bound, "birds": [float(v) for v in birds],
                      "gains": [round(float(v), 9) for v in g[:NETWORK_BINS]],
                      "gain_above_393": round(float(g[NETWORK_BINS]), 9)})
    with open(path, "w") as f:
        json.dump({"description": "Noise-reduction gain path: band outputs and bound -> smoothed per-bin "
                                  "gains of bins 0..393 (bins above repeat bin 393), computed in double "
                                  "precision by training/gain_path.py",
                   "cases": cases}, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                       "tests", "fixtures", "gain_path_parity.json")
    write_fixture(out)
    print("wrote", out)
