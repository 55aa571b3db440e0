#!/usr/bin/python3
"""Train the equalisation network on precomputed sequences.

  /usr/bin/python3 training/train_eq.py --minutes 50
  /usr/bin/python3 training/train_eq.py --init resources/models/equalisation.json --warmup 50 \
      --shards 'eq_mv_train_*' --val-shards eq_mv_val --chunk 100 --batch 16 --out training/runs/eq-mv

Reads training/cache/datasets/eq_{train,val}/ (training/data/make_dataset.py),
writes training/runs/eq/{log.txt,best.pt,last.pt}.

Each sequence is clean speech coloured by one random recording colouration;
the target for every frame is ln(coloured / clean) of the band levels summed
over the sequence: positive where the colouration lifted a band (the plug-in
lowers it), negative where it cut one.  The network has to infer the
colouration from what it has heard so far, so early frames weigh less (the
weight ramps from 0.2 to 1 over the first 20 frames).  Bands 0 and 1 are not
used by the plug-in and carry no loss, nor do the bands a band-limited voice
holds nothing in (a shard's `limit`: the first band without a target).
"""
import math
import os
import sys
import time

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from run_support import Checkpoints, apply_gradients, dataset_dirs, parse_run_arguments, start_run, timed_batches  # noqa: E402
from networks import NUM_BANDS, EqualisationNet  # noqa: E402

FIRST_USED_BAND = 2


def load(split, shards=None):
    """All shards eq_<split>, eq_<split>_0, _1, ... (or those `shards` names)
    concatenated in memory: features, targets and each sequence's first band
    without a target (128 for shards made before band-limited voices)."""
    dirs = dataset_dirs("eq", split, shards)
    feats, targets, limits = [], [], []
    for d in dirs:
        feats.append(np.load(os.path.join(d, "feats.npy")))
        targets.append(np.load(os.path.join(d, "eq.npy")))
        path = os.path.join(d, "limit.npy")
        limits.append(np.load(path) if os.path.exists(path) else np.full(len(targets[-1]), NUM_BANDS, np.float16))
    return np.concatenate(feats), np.concatenate(targets), np.concatenate(limits)


def band_mask(limits):
    """[B] first band without a target -> [B,1,128] weights: 1 on the bands
    that carry a loss (from FIRST_USED_BAND up to the limit)."""
    bands = torch.arange(NUM_BANDS).view(1, 1, NUM_BANDS)
    return ((bands >= FIRST_USED_BAND) & (bands < limits.view(-1, 1, 1))).float()


def batch(data, idx):
    idx = np.sort(idx)
    x = torch.from_numpy(np.asarray(data[0][idx], np.float32))
    y = torch.from_numpy(np.asarray(data[1][idx], np.float32))
    mask = band_mask(torch.from_numpy(np.asarray(data[2][idx], np.float32)).long())
    return x, y, mask


def time_weights(first, t):
    """Frames first..first+t-1 of a sequence: the weight ramps from 0.2 to 1 over the first 20."""
    frames = torch.arange(first, first + t, dtype=torch.float32)
    return torch.clamp(0.2 + frames / 20.0 * 0.8, max=1.0).view(1, t, 1)


def loss_of(net, x, y, mask, first=0, states=(None, None)):
    """Loss over frames first.. of x, starting from the given recurrent states;
    mean over the frames' weights and the bands that carry a target."""
    birds, h1, h2 = net.forward_sequence(x, *states)
    err = birds - y[:, None, :]
    w = time_weights(first, x.shape[1]) * mask
    return (w * err * err).sum() / w.sum(), birds, (h1, h2)


@torch.no_grad()
def evaluate(net, data, count=256, chunk=32):
    """Loss, and the remaining colouration after applying the bounded output
    (eqAmount 1: lowering bounded at 1.2): RMS over bands of the
    colouration before and after, in dB, over the last half of each sequence."""
    net.eval()
    n = min(count, len(data[0]))
    picks = np.linspace(0, len(data[0]) - 1, n).astype(int)  # spread over every validation shard
    total, before, after = 0.0, 0.0, 0.0
    for i in range(0, n, chunk):
        idx = picks[i:i + chunk]
        x, y, mask = batch(data, idx)
        loss, birds, _ = loss_of(net, x, y, mask)
        total += loss.item() * len(idx)
        half = birds[:, birds.shape[1] // 2:]
        applied = torch.clamp(half, max=1.2)
        target = y[:, None, :]
        db = 20 / math.log(10)
        weight = mask.expand_as(half)
        before += ((target * db).pow(2) * weight).sum().item() / weight.sum().item() * len(idx)
        after += (((target - applied) * db).pow(2) * weight).sum().item() / weight.sum().item() * len(idx)
    net.train()
    return {"loss": total / n, "colour_rms_db_before": math.sqrt(before / n), "colour_rms_db_after": math.sqrt(after / n)}


def main():
    args = parse_run_arguments(default_seed=2, default_out=os.path.join(HERE, "runs", "eq"),
                               extra=[("--chunk", int, 100, "frames per gradient step; the state carries across chunks"),
                                      ("--init", str, None, "start from a model file (e.g. the shipped equaliser)"),
                                      ("--warmup", int, 0, "chunk steps of linear learning-rate warm-up")])
    say, rng = start_run(args)

    train, val = load("train", args.shards), load("val", args.val_shards)
    say("shards: %s; validation: %s" % (args.shards or "all", args.val_shards or "all"))
    net = EqualisationNet()
    if args.resume:
        net.load_state_dict(torch.load(args.resume))
    elif args.init:
        # The model file holds exact float32 weights and the normalisation
        # statistics; without optimiser moments the first steps warm up.
        from export_model import load_model_file
        net.load_state_dict(load_model_file(args.init).state_dict())
        say("from model file %s, %d warm-up steps" % (args.init, args.warmup))
    net.train()
    opt = torch.optim.AdamW(net.parameters(), lr=args.lr, weight_decay=args.weight_decay)
    say("train %d sequences, val %d; batch %d; %.0f min" % (len(train[0]), len(val[0]), args.batch, args.minutes))
    start = time.time()
    checkpoints = Checkpoints(args.out, say)
    step, run = 0, 0.0
    evaluated_at = None
    if args.init or args.resume:
        # best.pt only for a step that beats the starting point
        ev = evaluate(net, val)
        say("before training: %s" % ev)
        checkpoints.best = ev["loss"]
    for idx in timed_batches(args, rng, len(train[0]), opt):
        x, y, mask = batch(train, idx)
        # Long sequences train in chunks, the recurrent state carried from one
        # chunk into the next (gradients stop at the chunk edge), so the
        # network learns to keep listening far beyond one chunk.
        states = (None, None)
        scheduled = opt.param_groups[0]["lr"]  # the cosine's value for this batch
        for first in range(0, x.shape[1], args.chunk):
            for group in opt.param_groups:
                group["lr"] = scheduled * min(1.0, (step + 1) / args.warmup) if args.warmup else scheduled
            loss, _, states = loss_of(net, x[:, first:first + args.chunk], y, mask, first, states)
            states = tuple(h.detach() for h in states)
            apply_gradients(net, opt, loss)
            step += 1
            run = 0.98 * run + 0.02 * loss.item() if step > 1 else loss.item()
            if step % 10 == 0:
                say("step %d loss %.4f lr %.2e (%.1f s/step)" % (step, run, opt.param_groups[0]["lr"], (time.time() - start) / step))
            if step % args.eval_every == 0:
                ev = evaluate(net, val)
                say("eval step %d %s" % (step, ev))
                checkpoints.save(net, ev["loss"], step)
                evaluated_at = step
    if evaluated_at != step:  # time ran out between evaluations
        ev = evaluate(net, val)
        say("final step %d %s" % (step, ev))
        checkpoints.save(net, ev["loss"], step)
    say("done")


if __name__ == "__main__":
    main()
