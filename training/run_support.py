"""What the two training scripts share: command line, logging, learning-rate
schedule and checkpoints."""
import argparse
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
    for flag, kind, default, text in extra:
        ap.add_argument(flag, type=kind, default=default, help=text)
    return ap.parse_args()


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


class Checkpoints:
    """Keeps last.pt at every evaluation and best.pt for the lowest score."""

    def __init__(self, out, say):
        self.out, self.say, self.best = out, say, float("inf")

    def save(self, net, score):
        torch.save(net.state_dict(), os.path.join(self.out, "last.pt"))
        if score < self.best:
            self.best = score
            torch.save(net.state_dict(), os.path.join(self.out, "best.pt"))
            self.say("saved best.pt")
