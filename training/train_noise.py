#!/usr/bin/python3
"""Train the noise-reduction network on long recordings, on what the listener gets.

  /usr/bin/python3 training/train_noise.py --steps 3000 --out training/runs/noise-r5
  /usr/bin/python3 training/train_noise.py --resume training/runs/noise-r5   # continue exactly
  /usr/bin/python3 training/train_noise.py --init resources/models/noise_reduction.json ...

Reads sequences written by `data/make_dataset.py noise --long` (500 frames,
about 10 s) from training/cache/datasets/noise_long_*; writes into --out:
log.txt, state.pt (everything needed to continue exactly: weights, averaged
weights, optimiser moments, step, random states) and best.pt (the averaged
weights with the best validation score; export_model.py turns it into the
model file).

Sequences run in chunks of 100 frames with the recurrent state carried from
chunk to chunk (gradients stop at chunk edges), starting from a reset as the
plug-in starts: zero state, two zero history rows.  Where a sequence holds a
run of digital silence, the plug-in clears the state and stops the network;
the data puts that reset on a chunk edge, where training zeroes the state.

Loss, per chunk (the plug-in's own gain path, gain_path.py, turns the output
into per-bin gains: expansion, the mode's bound, smoothing, the top bins):
  - the scale-invariant SDR of the resynthesised spectrum, from the per-bin
    speech and noise levels (the best-scaled speech is the target; the
    gain's uneven effect on speech and the noise let through are error);
  - in frames where only noise is left, the output pulled up to the bound
    (deep, steady pauses), per band and, weighted by noise power, as the dB
    of noise let through above what the bound allows;
  - a small symmetric log term towards min(ideal, bound);
  - speech presence, binary cross-entropy.
Half the sequences train the strong setting (strength input 0.9, bound
2.5), a quarter each medium (0.7, 2.0) and subtle (0.5, 1.5); the bound is the
only difference between their targets, as in the plug-in.

Learning rate: linear warm-up, then a cosine to a tenth over --steps.  The
warm-up runs again whenever training resumes without optimiser moments (from
a model file or the repository checkpoint); an exact resume needs none.
Weights are averaged (EMA); validation and export use the average.
"""
import argparse
import math
import os
import sys
import time

import numpy as np
import torch
import torch.nn.functional as TF

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gain_path  # noqa: E402
from features import BIN_LEVEL_FLOOR  # noqa: E402
from networks import NoiseReductionNet  # noqa: E402
from run_support import dataset_dirs, start_run  # noqa: E402

STRENGTHS = (0.9, 0.7, 0.5)
STRENGTH_SHARES = (0.5, 0.25, 0.25)
BOUNDS = {0.9: 2.5, 0.7: 2.0, 0.5: 1.5}
FIRST_USED_BAND = 2
FEATURE_FLOOR = -13.0
SILENT_FRAME_LIMIT = 10
NOISE_ONLY_SNR = 1e-4     # frame speech power under noise power by 40 dB or more
SDR_CEILING_DB = 40.0
LOUD_VOICE_SNR = 10 ** 1.5  # 15 dB: where the test set found voices taken for noise
ARRAYS = ("feats", "atten", "presence", "speech_levels", "noise_levels", "reset_step")


# ---------------------------------------------------------------------------
# Data

def load(patterns, split):
    """Long-form shards as one tuple of arrays, in memory (float16 kept)."""
    dirs = dataset_dirs("noise", split, patterns)
    if not dirs:
        raise SystemExit("no datasets match %r" % patterns)
    def part(d, name):
        a = np.load(os.path.join(d, name + ".npy"))
        if name == "reset_step" and a.shape[1] == 1:  # shards from before band limits were kept
            a = np.concatenate([a, np.zeros_like(a)], axis=1)
        return a

    return tuple(np.concatenate([part(d, name) for d in dirs]) for name in ARRAYS)


def draw_strengths(rng, count):
    return np.array(STRENGTHS)[rng.choice(3, size=count, p=STRENGTH_SHARES)]


def stopped_steps(feats):
    """[B, T+2, 128] features -> [B, T] True where the plug-in does not run the
    network: the step's newest row ends 10 or more all-floor rows in a row."""
    silent = (feats <= FEATURE_FLOOR).all(axis=-1)
    count = np.zeros(silent.shape, np.int32)
    run = np.full(silent.shape[0], SILENT_FRAME_LIMIT, np.int32)  # a stream starts counted as silent
    for j in range(silent.shape[1]):
        run = np.where(silent[:, j], run + 1, 0)
        count[:, j] = run
    return count[:, 2:] >= SILENT_FRAME_LIMIT


def band_limit_masks(limits):
    """Per sequence, which bins (394 and the top column) and bands the loss
    may use: a band-limited voice (a 16 kHz recording) has nothing to keep
    above its limit, so nothing there is asked of the network."""
    b = len(limits)
    bins = np.ones((b, gain_path.NETWORK_BINS + 1), np.float32)
    bands = np.ones((b, gain_path.NUM_BANDS), np.float32)
    for i, limit in enumerate(limits):
        if 0 < limit < gain_path.NETWORK_BINS:
            bins[i, limit:] = 0.0
            bands[i, int(gain_path.BIN_TO_BAND[limit]):] = 0.0  # every band reaching past the limit
        elif limit >= gain_path.NETWORK_BINS:
            bins[i, -1] = 0.0
    return bins, bands


def make_batch(data, idx, strengths):
    feats, atten, presence, speech_levels, noise_levels, reset_step = (a[idx] for a in data)
    rows = np.asarray(feats, np.float32)
    stopped = stopped_steps(rows)
    rows[:, :2] = 0.0  # right after a reset both history rows are zeros
    steps = np.asarray(reset_step, np.int64)
    bin_mask, band_mask = band_limit_masks(steps[:, 1])
    f32 = lambda a: torch.from_numpy(np.asarray(a, np.float32))  # noqa: E731
    return {"rows": f32(rows), "ideal": f32(atten), "presence": f32(presence),
            "speech": f32(speech_levels), "noise": f32(noise_levels), "reset": steps[:, 0],
            "bins": f32(bin_mask), "bands": f32(band_mask),
            "active": f32(~stopped), "strength": torch.tensor(strengths, dtype=torch.float32)}


def windows(rows):
    """[B, T+2, 128] -> [B, T, 3, 128]: step t holds rows t, t+1, t+2."""
    return torch.stack([rows[:, :-2], rows[:, 1:-1], rows[:, 2:]], dim=2)


def bounds_of(strength):
    return torch.tensor([BOUNDS[round(s, 1)] for s in strength.tolist()], dtype=torch.float32)


# ---------------------------------------------------------------------------
# What the listener gets

def power_of(levels):
    """Stored ln magnitudes -> powers; the storage floor (-30) stands for nothing."""
    levels = levels.double()
    return torch.where(levels > BIN_LEVEL_FLOOR + 0.01, torch.exp(2.0 * levels), torch.zeros_like(levels))


def band_energy_terms(birds, bound, chunk):
    """Per-bin powers of speech and noise before and after the plug-in's gains.
    Returns (speech power, noise power, amplitude gain) as [B, T, 395] doubles,
    the last column standing for bins 394..1024 together; bins above a
    band-limited voice's limit count as empty."""
    g = gain_path.gains(birds, bound.view(-1, 1, 1))           # [B, T, 1025]
    a = torch.exp(-g[..., :gain_path.NETWORK_BINS + 1])          # column 394 = the top bins' gain
    usable = chunk["bins"].double().unsqueeze(1)
    ps = power_of(chunk["speech"]) * usable
    pn = power_of(chunk["noise"]) * usable
    return ps, pn, a


def sdr_of_sums(speech, kept, kept2, noise_left):
    """Scale-invariant SDR (dB) from power sums: speech, speech x gain,
    speech x gain^2 and noise x gain^2.  The best-scaled speech is the
    target; an error floor 40 dB under it keeps clean speech finite."""
    target = kept * kept / (speech + 1e-30)
    error = torch.clamp(kept2 - target, min=0.0) + noise_left + target * 10 ** (-SDR_CEILING_DB / 10)
    return 10 * torch.log10((target + 1e-30) / (error + 1e-30))


def si_sdr_db(ps, pn, a, weight):
    """Per sequence, the scale-invariant SDR (dB) of the resynthesised spectrum.
    weight [B, T] selects frames.  Sums in double precision: the distortion
    is a small difference of large sums."""
    w = weight.double().unsqueeze(-1)
    return sdr_of_sums((ps * w).sum((1, 2)), (ps * a * w).sum((1, 2)), (ps * a * a * w).sum((1, 2)),
                       (pn * a * a * w).sum((1, 2)))


def noise_only_frames(ps, pn):
    """[B, T] frames where only noise is left (speech 40 dB under it, or none)."""
    s, n = ps.sum(-1), pn.sum(-1)
    return (n > 0) & (s <= NOISE_ONLY_SNR * n)


def pause_excess_db(ps, pn, a, bound, weight):
    """Per sequence, the noise left in its noise-only frames (dB of what came
    in) above the least the bound lets through, and whether it has any.  In
    dB the loudest noise bands dominate, as they do for the listener; a
    per-band pull treats a faint band and a loud one alike."""
    pause = (noise_only_frames(ps, pn).double() * weight.double()).unsqueeze(-1)
    noise_in = (pn * pause).sum((1, 2))
    noise_out = (pn * a * a * pause).sum((1, 2))
    has = noise_in > 0
    left_db = 10 * torch.log10((noise_out + 1e-30) / (noise_in + 1e-30))
    floor_db = -20.0 / math.log(10.0) * bound.double()
    return (left_db - floor_db) * has, has


def chunk_losses(birds, speech_p, chunk, weights):
    """Loss terms of one chunk; the output `birds` [B, T, 128]."""
    bound = bounds_of(chunk["strength"])
    active = chunk["active"]
    ps, pn, a = band_energy_terms(birds, bound, chunk)
    # SI-SDR only where there is speech to keep: a chunk of noise alone has
    # no target, the pause term covers it.
    s_tot, n_tot = (ps.sum(-1) * active).sum(1), (pn.sum(-1) * active).sum(1)
    has_speech = (s_tot > 1e-3 * n_tot) & (s_tot > 0)
    sdr = si_sdr_db(ps, pn, a, active)
    # Loud voices count more: late in a schedule the network learnt to trade
    # a little of a clear voice for noise removal elsewhere, and on unfamiliar
    # voices at high SNR that trade became audible damage.
    loud = (s_tot >= LOUD_VOICE_SNR * n_tot).double()
    share = has_speech.double() * (1.0 + weights.get("loud_voice", 0.0) * loud)
    sdr_term = -(sdr * share).sum() / torch.clamp(share.sum(), min=1.0) / 10.0

    out = birds[..., FIRST_USED_BAND:]
    b = bound.view(-1, 1, 1)
    bands = chunk["bands"][:, FIRST_USED_BAND:].unsqueeze(1)
    pause = (noise_only_frames(ps, pn).float() * active).unsqueeze(-1) * bands
    short = torch.relu(b - out)
    pause_term = (short * short * pause).sum() / (pause.sum() + 1e-9)
    excess, has_pause = pause_excess_db(ps, pn, a, bound, active)
    pause_db_term = excess.sum() / max(int(has_pause.sum()), 1) / 10.0

    m = active.unsqueeze(-1) * bands
    goal = torch.minimum(chunk["ideal"][..., FIRST_USED_BAND:], b)
    diff = torch.minimum(out, b) - goal
    log_term = (diff * diff * m).sum() / (m.sum() + 1e-9)

    bce = TF.binary_cross_entropy(speech_p.clamp(1e-6, 1 - 1e-6), chunk["presence"], reduction="none")
    mp = active.unsqueeze(-1) * chunk["bands"].unsqueeze(1)
    presence_term = (bce * mp).sum() / (mp.sum() + 1e-9)

    total = (weights["sdr"] * sdr_term + weights["pause"] * pause_term + weights["pause_db"] * pause_db_term
             + weights["log"] * log_term + weights["presence"] * presence_term)
    return total, {"sdr": float((sdr * has_speech).sum() / max(int(has_speech.sum()), 1)),
                   "pause": pause_term.item(), "pause_db": 10.0 * float(pause_db_term),
                   "log": log_term.item(), "presence": presence_term.item()}


def chunks(batch, size):
    """Slices of a batch, `size` steps each, with the features they need."""
    steps = batch["ideal"].shape[1]
    for first in range(0, steps, size):
        last = min(first + size, steps)
        yield first, {"rows": batch["rows"][:, first:last + 2], "ideal": batch["ideal"][:, first:last],
                      "presence": batch["presence"][:, first:last], "speech": batch["speech"][:, first:last],
                      "noise": batch["noise"][:, first:last], "active": batch["active"][:, first:last],
                      "strength": batch["strength"], "bins": batch["bins"], "bands": batch["bands"]}


def run_chunk(net, chunk, first, reset, states):
    """Forward one chunk; states are carried in, zeroed where a silence reset falls."""
    b = chunk["rows"].shape[0]
    x = windows(chunk["rows"])
    t = x.shape[1]
    h1, h2 = states if states is not None else (None, None)
    if h1 is not None:
        keep = torch.from_numpy(reset != first).float().view(b, 1)
        h1, h2 = h1 * keep, h2 * keep
    birds, h1, h2, speech = net.forward_sequence(x, chunk["strength"].view(b, 1, 1).expand(b, t, 1), h1, h2)
    return birds, speech, (h1, h2)


# ---------------------------------------------------------------------------
# Training state

class Trainer:
    """Network, weight average, optimiser, schedule and data order: everything a
    step depends on, so that a saved state continues exactly."""

    def __init__(self, args, train_count):
        self.args = args
        self.net = NoiseReductionNet()
        self.ema = NoiseReductionNet()
        self.opt = torch.optim.Adam(self.net.parameters(), lr=args.lr)
        self.step = 0
        self.warmup_from = 0
        self.rng = np.random.default_rng(args.seed)
        self.order, self.pos = self.rng.permutation(train_count), 0
        self.best = -float("inf")

    def start_from_weights(self, state_dict, step=0):
        """Weights without optimiser moments: warm up again from here."""
        self.net.load_state_dict(state_dict)
        self.ema.load_state_dict(state_dict)
        self.step = self.warmup_from = step

    def state(self):
        return {"net": self.net.state_dict(), "ema": self.ema.state_dict(), "opt": self.opt.state_dict(),
                "step": self.step, "warmup_from": self.warmup_from, "rng": self.rng.bit_generator.state,
                "order": self.order, "pos": self.pos, "best": self.best, "torch_rng": torch.get_rng_state()}

    def load_state(self, s):
        self.net.load_state_dict(s["net"])
        self.ema.load_state_dict(s["ema"])
        self.opt.load_state_dict(s["opt"])
        self.step, self.warmup_from, self.pos, self.best = s["step"], s["warmup_from"], s["pos"], s["best"]
        self.rng.bit_generator.state = s["rng"]
        self.order = s["order"]
        torch.set_rng_state(s["torch_rng"])

    def learning_rate(self):
        a = self.args
        warm = min(1.0, (self.step - self.warmup_from + 1) / max(a.warmup, 1))
        frac = min(1.0, self.step / max(a.steps, 1))
        return a.lr * warm * (0.1 + 0.9 * 0.5 * (1 + math.cos(math.pi * frac)))

    def next_indices(self):
        if self.pos + self.args.batch > len(self.order):
            self.order, self.pos = self.rng.permutation(len(self.order)), 0
        idx = np.sort(self.order[self.pos:self.pos + self.args.batch])
        self.pos += self.args.batch
        return idx

    def train_step(self, data, weights):
        """One optimiser step over a batch of whole sequences; returns the
        chunk-averaged terms, or None when a gradient was not finite."""
        idx = self.next_indices()
        batch = make_batch(data, idx, draw_strengths(self.rng, len(idx)))
        for group in self.opt.param_groups:
            group["lr"] = self.learning_rate()
        self.opt.zero_grad()
        states, terms, n = None, {}, 0
        for first, chunk in chunks(batch, self.args.chunk):
            birds, speech, states = run_chunk(self.net, chunk, first, batch["reset"], states)
            loss, t = chunk_losses(birds, speech, chunk, weights)
            (loss / math.ceil(batch["ideal"].shape[1] / self.args.chunk)).backward()
            states = (states[0].detach(), states[1].detach())
            for k, v in t.items():
                terms[k] = terms.get(k, 0.0) + v
            n += 1
        norm = torch.nn.utils.clip_grad_norm_(self.net.parameters(), 1.0)
        self.step += 1
        if not torch.isfinite(norm):
            return None  # a non-finite gradient would turn the weights into NaN
        self.opt.step()
        self.update_average()
        return {k: v / n for k, v in terms.items()}

    @torch.no_grad()
    def update_average(self):
        decay = min(self.args.ema, (1 + self.step) / (10 + self.step))
        for e, p in zip(self.ema.state_dict().values(), self.net.state_dict().values()):
            if e.dtype.is_floating_point:
                e.mul_(decay).add_(p, alpha=1 - decay)
            else:
                e.copy_(p)


# ---------------------------------------------------------------------------
# Validation: on whole sequences, as the plug-in would run them

@torch.no_grad()
def evaluate(net, data, count, strengths=(0.9,), batch=8, chunk=100):
    """Per strength: mean SI-SDR improvement (dB) on the resynthesised spectrum
    of noisy sequences, noise removed in pauses (dB, where only noise is
    left; pooled, and the mean over sequences), clean sequences' SI-SDR, and
    overall noise removed (dB)."""
    was_training = net.training
    net.eval()
    n = min(count, len(data[0]))
    picks = np.linspace(0, len(data[0]) - 1, n).astype(int)
    results = {}
    for s in strengths:
        gains, clean, pause_in, pause_out, noise_in, noise_out = [], [], 0.0, 0.0, 0.0, 0.0
        pause_each, each = [], []
        for i in range(0, n, batch):
            idx = picks[i:i + batch]
            bt = make_batch(data, idx, np.full(len(idx), s))
            acc = None
            states = None
            for first, ch in chunks(bt, chunk):
                birds, _, states = run_chunk(net, ch, first, bt["reset"], states)
                ps, pn, a = band_energy_terms(birds, bounds_of(ch["strength"]), ch)
                w = ch["active"].double().unsqueeze(-1)
                pause = (noise_only_frames(ps, pn).double().unsqueeze(-1)) * w
                sums = torch.stack([(ps * w).sum((1, 2)), (ps * a * w).sum((1, 2)), (ps * a * a * w).sum((1, 2)),
                                    (pn * w).sum((1, 2)), (pn * a * a * w).sum((1, 2)),
                                    (pn * pause).sum((1, 2)), (pn * a * a * pause).sum((1, 2))], dim=1)
                acc = sums if acc is None else acc + sums
            speech, kept, kept2, noise, noise_left, pin, pout = acc.T
            out_db = sdr_of_sums(speech, kept, kept2, noise_left)
            in_db = 10 * torch.log10((speech + 1e-30) / (noise + 1e-30))
            for j in range(len(idx)):
                row = {"index": int(idx[j])}
                if noise[j] <= 0:
                    clean.append(out_db[j].item())
                    row["clean_sdr_db"] = clean[-1]
                elif speech[j] > 0:
                    gains.append((out_db[j] - min(in_db[j], SDR_CEILING_DB)).item())
                    row["sdr_gain_db"], row["in_db"] = gains[-1], in_db[j].item()
                if pin[j] > 0:
                    pause_each.append(10 * math.log10(pin[j].item() / max(pout[j].item(), 1e-30)))
                    row["pause_nr_db"] = pause_each[-1]
                each.append(row)
            pause_in += pin.sum().item(); pause_out += pout.sum().item()
            noise_in += noise.sum().item(); noise_out += noise_left.sum().item()
        results[s] = {"sdr_gain_db": float(np.mean(gains)), "clean_sdr_db": float(np.mean(clean)) if clean else None,
                      "pause_nr_db": 10 * math.log10(pause_in / max(pause_out, 1e-30)) if pause_in > 0 else 0.0,
                      # per sequence, as the test set counts per clip (the pooled figure
                      # above is ruled by the few loudest noises)
                      "pause_nr_mean_db": float(np.mean(pause_each)) if pause_each else 0.0,
                      "noise_removed_db": 10 * math.log10(noise_in / max(noise_out, 1e-30)),
                      "each": each}
    if was_training:
        net.train()
    return results


def selection_score(ev):
    """Higher is better: SI-SDR improvement first, pause depth second."""
    r = ev[0.9]
    return r["sdr_gain_db"] + 0.25 * r["pause_nr_db"]


# ---------------------------------------------------------------------------

REPOSITORY_CHECKPOINT = os.path.join(HERE, "checkpoints", "noise_resume.pt")


def pack_checkpoint(run_dir, out=REPOSITORY_CHECKPOINT):
    """The part of a run's state worth keeping in the repository (under 12 MB):
    raw and averaged weights and the step.  The optimiser moments are left
    out (twice the weights again); training from here warms up anew."""
    s = torch.load(os.path.join(run_dir, "state.pt"))
    os.makedirs(os.path.dirname(out), exist_ok=True)
    tmp = out + ".tmp"
    torch.save({"net": s["net"], "ema": s["ema"], "step": s["step"]}, tmp)
    os.replace(tmp, out)
    return os.path.getsize(out)


def parse_arguments(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--steps", type=int, default=3000, help="length of the learning-rate schedule")
    ap.add_argument("--stop-after", type=int, default=None, help="stop at this step (resume later)")
    ap.add_argument("--minutes", type=float, default=None, help="also stop after this much wall-clock time")
    ap.add_argument("--batch", type=int, default=8)
    ap.add_argument("--chunk", type=int, default=100)
    ap.add_argument("--lr", type=float, default=3e-4)
    ap.add_argument("--warmup", type=int, default=100)
    ap.add_argument("--ema", type=float, default=0.998)
    ap.add_argument("--seed", type=int, default=5)
    ap.add_argument("--eval-every", type=int, default=100)
    ap.add_argument("--val-count", type=int, default=160, help="validation sequences per periodic evaluation")
    ap.add_argument("--sdr-weight", type=float, default=1.0)
    ap.add_argument("--pause-weight", type=float, default=0.5)
    ap.add_argument("--pause-db-weight", type=float, default=0.5,
                    help="weight of the pause noise left above the bound, in tens of dB")
    ap.add_argument("--log-weight", type=float, default=0.1)
    ap.add_argument("--loud-voice-weight", type=float, default=0.0,
                    help="extra weight of the SI-SDR term in chunks at 15 dB input SNR or more")
    ap.add_argument("--presence-weight", type=float, default=0.5)
    ap.add_argument("--shards", default="noise_long_train*")
    ap.add_argument("--val-shards", default="noise_long_val")
    ap.add_argument("--init", default=os.path.join(os.path.dirname(HERE), "resources", "models", "noise_reduction.json"),
                    help="start from this model file (weights only; warms up)")
    ap.add_argument("--init-checkpoint", default=None, nargs="?", const=REPOSITORY_CHECKPOINT,
                    help="start from a packed checkpoint, by default the repository's (weights and averaged "
                         "weights; warms up)")
    ap.add_argument("--resume", default=None, help="continue a run exactly from its folder's state.pt")
    ap.add_argument("--out", default=os.path.join(HERE, "runs", "noise-r5"))
    ap.add_argument("--pack", metavar="RUN_DIR", default=None,
                    help="only write RUN_DIR's weights into the repository checkpoint, then stop")
    return ap.parse_args(argv)


def loss_weights(args):
    return {"sdr": args.sdr_weight, "pause": args.pause_weight, "pause_db": args.pause_db_weight,
            "log": args.log_weight, "loud_voice": args.loud_voice_weight,
            "presence": args.presence_weight}


def main(argv=None):
    args = parse_arguments(argv)
    torch.set_num_threads(1)
    if args.pack:
        print("wrote %s (%.1f MB)" % (REPOSITORY_CHECKPOINT, pack_checkpoint(args.pack) / 1e6))
        return
    say, _ = start_run(args)  # the trainer keeps its own generator, so a resume restores it
    train, val = load(args.shards, "train"), load(args.val_shards, "val")
    trainer = Trainer(args, len(train[0]))
    if args.resume:
        trainer.load_state(torch.load(os.path.join(args.resume, "state.pt")))
        say("resumed %s at step %d" % (args.resume, trainer.step))
        if len(trainer.order) != len(train[0]):
            # More (or other) shards than the run started with: a fresh order
            # over all of them; everything else continues as it was.
            trainer.order, trainer.pos = trainer.rng.permutation(len(train[0])), 0
            say("the training set changed size: a new order over %d sequences" % len(train[0]))
    elif args.init_checkpoint:
        saved = torch.load(args.init_checkpoint)
        trainer.start_from_weights(saved["net"], saved["step"])
        trainer.ema.load_state_dict(saved["ema"])
        say("from checkpoint %s (step %d), warming up" % (args.init_checkpoint, saved["step"]))
    else:
        from export_model import load_model_file
        trainer.start_from_weights(load_model_file(args.init).state_dict())
        say("from model file %s, warming up" % args.init)
    trainer.net.train()
    say("train %d sequences of %d steps, val %d; batch %d, chunk %d, schedule %d steps" % (
        len(train[0]), train[1].shape[1], len(val[0]), args.batch, args.chunk, args.steps))

    weights = loss_weights(args)
    start = block_start = time.time()
    stop_at = args.stop_after or args.steps
    running = None
    while trainer.step < stop_at:
        if args.minutes is not None and time.time() - start > args.minutes * 60:
            break
        terms = trainer.train_step(train, weights)
        if terms is None:
            say("step %d: gradient not finite, batch skipped" % trainer.step)
            continue
        running = terms if running is None else {k: 0.95 * running[k] + 0.05 * v for k, v in terms.items()}
        if trainer.step % 10 == 0:
            say("step %d sdr %.2f dB pause %.4f (%.1f dB above the bound) log %.4f presence %.4f lr %.2e "
                "(%.1f s/step)" % (
                trainer.step, running["sdr"], running["pause"], running["pause_db"], running["log"], running["presence"],
                trainer.learning_rate(), (time.time() - block_start) / 10))
            block_start = time.time()
        if trainer.step % args.eval_every == 0:
            checkpoint(trainer, val, args, say)
    checkpoint(trainer, val, args, say)
    say("stopped at step %d" % trainer.step)


def checkpoint(trainer, val, args, say):
    ev = evaluate(trainer.ema, val, args.val_count)
    score = selection_score(ev)
    r = ev[0.9]
    say("eval step %d score %.3f: SI-SDR gain %+.2f dB, pause NR %.1f dB (mean %.1f), noise removed %.1f dB, "
        "clean %.1f dB" % (trainer.step, score, r["sdr_gain_db"], r["pause_nr_db"], r["pause_nr_mean_db"],
                           r["noise_removed_db"], r["clean_sdr_db"] or 0))
    if score > trainer.best:
        trainer.best = score
        torch.save(trainer.ema.state_dict(), os.path.join(args.out, "best.pt"))
        say("saved best.pt")
    torch.save(trainer.ema.state_dict(), os.path.join(args.out, "ema-step%d.pt" % trainer.step))
    tmp = os.path.join(args.out, "state.pt.tmp")
    torch.save(trainer.state(), tmp)
    os.replace(tmp, os.path.join(args.out, "state.pt"))


if __name__ == "__main__":
    main()
