"""What the two training scripts share: command line, logging, learning-rate
schedule and checkpoints."""
import argparse
import glob
import math
import os
import time

import numpy as np
import torch


def parse_run_arguments(default_seed, default_out, extra=()):
    ap = argparse.ArgumentParser()
    ap.add_argument("--minutes", type=float, default=50)
    ap.add_argument("--batch", type=int, default=32)
    ap.add_argument("--lr", type=float, default=1e-3)
    ap.add_argument("--weight-decay", type=float, default=0.0, help="decoupled (AdamW) weight decay")
    ap.add_argument("--seed", type=int, default=default_seed)
    ap.add_argument("--eval-every", type=int, default=100)
    ap.add_argument("--out", default=default_out)
    ap.add_argument("--resume", default=None)
    ap.add_argument("--shards", default=None, help="training folders under cache/datasets, comma-separated glob patterns")
    ap.add_argument("--val-shards", default=None, help="validation folders, as --shards")
    for flag, kind, default, text in extra:
        ap.add_argument(flag, type=kind, default=default, help=text)
    return ap.parse_args()


def dataset_dirs(task, split, patterns=None):
    """Folders under cache/datasets: <task>_<split> and its shards <task>_<split>_*,
    or those matching comma-separated glob patterns."""
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cache", "datasets")
    if patterns:
        return sorted(d for pattern in patterns.split(",") for d in glob.glob(os.path.join(root, pattern)))
    return sorted(glob.glob(os.path.join(root, "%s_%s" % (task, split))) +
                  glob.glob(os.path.join(root, "%s_%s_*" % (task, split))))


def start_run(args):
    """One thread, fixed seeds, the output folder; returns (say, rng)."""
    torch.set_num_threads(1)
    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)
    os.makedirs(args.out, exist_ok=True)
    log = open(os.path.join(args.out, "log.txt"), "a")

    def say(msg):
        line = time.strftime("%H:%M:%S ") + msg
        print(line, flush=True)
        log.write(line + "\n")
        log.flush()

    return say, rng


def set_cosine_learning_rate(opt, base, frac):
    """Cosine decay from base to a tenth of it over the run's time budget."""
    for group in opt.param_groups:
        group["lr"] = base * (0.1 + 0.9 * 0.5 * (1 + math.cos(math.pi * frac)))


def timed_batches(args, rng, count, opt):
    """Index batches over `count` sequences in shuffled passes until the run's
    wall-clock budget is spent; the learning rate follows the cosine over
    that time."""
    start, limit = time.time(), args.minutes * 60
    order, pos = rng.permutation(count), 0
    while time.time() - start < limit:
        set_cosine_learning_rate(opt, args.lr, (time.time() - start) / limit)
        if pos + args.batch > count:
            order, pos = rng.permutation(count), 0
        yield order[pos:pos + args.batch]
        pos += args.batch


def apply_gradients(net, opt, loss):
    """One clipped step; a batch whose gradient is not finite changes nothing
    (clipping an infinite norm would turn the weights into NaN)."""
    opt.zero_grad()
    loss.backward()
    norm = torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
    if not torch.isfinite(norm):
        return False
    opt.step()
    return True


class Checkpoints:
    """Keeps last.pt at every evaluation, best.pt for the lowest score and,
    given the step, stepN.pt, so that a selection run sees every evaluation."""

    def __init__(self, out, say):
        self.out, self.say, self.best = out, say, float("inf")

    def save(self, net, score, step=None):
        torch.save(net.state_dict(), os.path.join(self.out, "last.pt"))
        if step is not None:
            torch.save(net.state_dict(), os.path.join(self.out, "step%d.pt" % step))
        if score < self.best:
            self.best = score
            torch.save(net.state_dict(), os.path.join(self.out, "best.pt"))
            self.say("saved best.pt")
