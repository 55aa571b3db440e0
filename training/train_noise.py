#!/usr/bin/python3
"""Train the noise-reduction network on precomputed sequences.

  /usr/bin/python3 training/train_noise.py --minutes 50

Reads training/cache/datasets/noise_{train,val}/ (training/data/make_dataset.py),
writes training/runs/noise/{log.txt,best.pt,last.pt}.  best.pt is a state_dict
that training/export_model.py turns into the model file.

Targets.  At step t the network sees feature rows t-2, t-1, t and its output
is applied to frame t-1, so it learns the ideal log attenuation of that
frame, ln(noisy band / speech band), scaled and bounded by the strength input
the way the plug-in bounds its output:
    strength 0.9 (strong): min(1.0 x ideal, 2.5)
    strength 0.7 (medium): min(0.8 x ideal, 2.0)
    strength 0.5 (subtle): min(0.6 x ideal, 1.5)
so a stronger setting never attenuates noise less.  Over-attenuation and
raises (negative outputs, which the plug-in passes unbounded) cost twice as
much as under-attenuation, except that overshooting a target that sits on
the bound costs nothing (the plug-in clips there).  Bands 0 and 1 are not used by the plug-in and
carry no loss.  Speech presence is trained with binary cross-entropy.

Half of the sequences start as after a reset (the two history rows before the
first step are zeros, the loss skips the first step); all start with zero
recurrent state.
"""
import math
import os
import sys
import time

import numpy as np
import torch
import torch.nn.functional as TF

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from run_support import Checkpoints, apply_gradients, dataset_dirs, parse_run_arguments, start_run, timed_batches  # noqa: E402
from networks import NoiseReductionNet  # noqa: E402

STRENGTHS = (0.9, 0.7, 0.5)
TARGET_SCALE = {0.9: 1.0, 0.7: 0.8, 0.5: 0.6}
TARGET_LIMIT = {0.9: 2.5, 0.7: 2.0, 0.5: 1.5}
FIRST_USED_BAND = 2


def load(split, shards=None):
    """All shards noise_<split>, noise_<split>_0, _1, ... (or those `shards`
    names) concatenated in memory."""
    dirs = dataset_dirs("noise", split, shards)
    return tuple(np.concatenate([np.load(os.path.join(d, name + ".npy")) for d in dirs])
                 for name in ("feats", "atten", "presence"))


def windows(rows):
    """[B, T+2, 128] -> [B, T, 3, 128]: step t holds rows t, t+1, t+2."""
    return torch.stack([rows[:, :-2], rows[:, 1:-1], rows[:, 2:]], dim=2)


def limits_for(strength):
    """strength [B] -> the plug-in's bound on attenuation for that mode, [B,1,1]."""
    return torch.tensor([TARGET_LIMIT[round(s, 1)] for s in strength.tolist()]).view(-1, 1, 1)


def targets_for(ideal, strength):
    """ideal [B,T,128], strength [B] -> bounded attenuation target."""
    scale = torch.tensor([TARGET_SCALE[round(s, 1)] for s in strength.tolist()]).view(-1, 1, 1)
    return torch.minimum(ideal * scale, limits_for(strength))


def batch(data, idx, rng, strengths=None, resets=None):
    feats, atten, presence = data
    idx = np.sort(idx)
    rows = torch.from_numpy(np.asarray(feats[idx], np.float32))
    ideal = torch.from_numpy(np.asarray(atten[idx], np.float32))
    pres = torch.from_numpy(np.asarray(presence[idx], np.float32))
    b = len(idx)
    if strengths is None:
        strengths = np.array(STRENGTHS)[rng.integers(0, 3, b)]
    if resets is None:
        resets = rng.random(b) < 0.5
    rows[torch.from_numpy(resets), :2] = 0.0  # as right after a reset
    mask = torch.ones(b, ideal.shape[1], 1)
    mask[torch.from_numpy(resets), 0] = 0.0  # that step's middle row was not seen
    strength = torch.tensor(strengths, dtype=torch.float32)
    return windows(rows), strength, targets_for(ideal, strength), pres, mask, ideal


def band_powers(x, ideal):
    """Speech and noise power per used band of the frame each step's output
    applies to, recovered from the noisy features and the ideal attenuation."""
    y2 = torch.exp(2 * x[:, :, 1, FIRST_USED_BAND:])
    s2 = y2 * torch.exp(-2 * ideal[..., FIRST_USED_BAND:])
    return s2, torch.clamp(y2 - s2, min=0.0)


def spectral_sdr_db(out, limit, s2, n2, mask, ceiling_db=40.0):
    """Per sequence, the scale-invariant SDR (dB) of the band powers after the
    bounded gain: the best-scaled speech is the target; the gain's uneven
    effect on speech and the noise it lets through are the error.  This is
    what SI-SDR rewards, energy-weighted, unlike the per-band log loss.
    Clean sequences could approach an infinite SDR; an error floor at the
    ceiling keeps them finite and their gradients bounded.  Sums in double
    precision: the distortion is a small difference of large sums."""
    a = torch.exp(-torch.minimum(out, limit)).double()
    s2, n2, m = s2.double(), n2.double(), mask.double()
    speech = (s2 * m).sum((1, 2)) + 1e-30
    kept = (s2 * a * m).sum((1, 2))
    kept2 = (s2 * a * a * m).sum((1, 2))
    noise = (n2 * a * a * m).sum((1, 2))
    target = kept * kept / speech
    error = torch.clamp(kept2 - target, min=0.0) + noise + target * 10 ** (-ceiling_db / 10)
    return (10 * torch.log10((target + 1e-30) / (error + 1e-30))).float()


def losses(net, x, strength, target, pres, mask, bound_weight=1.0, ideal=None):
    """Attenuation loss, speech-presence loss, network output, and (given the
    ideal attenuation) the mean spectral SDR in dB."""
    b, t = x.shape[:2]
    birds, _, _, speech = net.forward_sequence(x, strength.view(b, 1, 1).expand(b, t, 1))
    out, goal = birds[..., FIRST_USED_BAND:], target[..., FIRST_USED_BAND:]
    # Where the target sits on the bound the plug-in clips the output there,
    # so overshooting it costs nothing; elsewhere over-attenuation and raises
    # (negative outputs) damage speech and cost double.
    at_bound = goal >= limits_for(strength) - 1e-6
    err = torch.where(at_bound & (out > goal), torch.zeros_like(out), out - goal)
    weight = 1.0 + ((out > goal) | (out < 0)).float()
    if bound_weight != 1.0:
        # Optionally press harder for full attenuation where only noise is
        # left (the target sits on the bound): deeper pauses.
        weight = torch.where(at_bound & (out < goal), torch.full_like(weight, bound_weight), weight)
    att = (weight * err * err * mask).sum() / (mask.sum() * err.shape[-1])
    bce = TF.binary_cross_entropy(speech.clamp(1e-6, 1 - 1e-6), pres, reduction="none")
    sp = (bce * mask).sum() / (mask.sum() * bce.shape[-1])
    sdr = None
    if ideal is not None:
        s2, n2 = band_powers(x, ideal)
        sdr = spectral_sdr_db(out, limits_for(strength), s2, n2, mask).mean()
    return att, sp, birds, sdr


@torch.no_grad()
def evaluate(net, data, count=192, chunk=32):
    """Losses per strength, plus band-level figures at full strength:
    SNR gain and speech attenuation when the bounded output is applied to the
    band powers of the frame (speech and noise powers recovered from the
    ideal attenuation)."""
    net.eval()
    rng = np.random.default_rng(0)
    n = min(count, len(data[0]))
    picks = np.linspace(0, len(data[0]) - 1, n).astype(int)  # spread over every validation shard
    out = {}
    for s in STRENGTHS:
        att_sum = sp_sum = sdr_sum = 0.0
        mean_noise_att = []
        s_in = n_in = s_out = n_out = 0.0
        for i in range(0, n, chunk):
            idx = picks[i:i + chunk]
            x, strength, target, pres, mask, ideal_rows = batch(data, idx, rng, strengths=np.full(len(idx), s),
                                                                resets=np.zeros(len(idx), bool))
            att, sp, birds, sdr = losses(net, x, strength, target, pres, mask, ideal=ideal_rows)
            sdr_sum += sdr.item() * len(idx)
            att_sum += att.item() * len(idx)
            sp_sum += sp.item() * len(idx)
            g = torch.clamp(birds[..., FIRST_USED_BAND:], max=TARGET_LIMIT[s])
            sp2, nz2 = band_powers(x, ideal_rows)
            s_in += sp2.sum().item(); n_in += nz2.sum().item()
            s_out += (sp2 * torch.exp(-2 * g)).sum().item(); n_out += (nz2 * torch.exp(-2 * g)).sum().item()
            noisy = ideal_rows[..., FIRST_USED_BAND:] > 2.0
            if noisy.any():
                mean_noise_att.append(g[noisy].mean().item())
        out[s] = {"att": att_sum / n, "speech": sp_sum / n, "sdr_db": sdr_sum / n,
                  "snr_gain_db": 10 * math.log10((s_out / max(n_out, 1e-20)) / (s_in / max(n_in, 1e-20))),
                  "speech_loss_db": 10 * math.log10(max(s_out, 1e-20) / max(s_in, 1e-20)),
                  "noise_band_att": float(np.mean(mean_noise_att)) if mean_noise_att else 0.0}
    net.train()
    return out


def validation_score(ev, sdr_weight):
    """The training loss's terms on validation, summed over the strengths."""
    return sum(v["att"] + 0.5 * v["speech"] - sdr_weight * v["sdr_db"] / 10.0 for v in ev.values())


def main():
    args = parse_run_arguments(default_seed=1, default_out=os.path.join(HERE, "runs", "noise"),
                               extra=[("--bound-weight", float, 1.0,
                                       "weight of under-attenuation where the target sits on the bound"),
                                      ("--sdr-weight", float, 0.0,
                                       "weight of the spectral SDR term (per 10 dB) in the loss and the score")])
    say, rng = start_run(args)

    train, val = load("train", args.shards), load("val", args.val_shards)
    say("shards: %s; validation: %s" % (args.shards or "all", args.val_shards or "all"))
    net = NoiseReductionNet()
    if args.resume:
        net.load_state_dict(torch.load(args.resume))
    net.train()
    opt = torch.optim.Adam(net.parameters(), lr=args.lr)
    say("train %d sequences, val %d; batch %d; %.0f min" % (len(train[0]), len(val[0]), args.batch, args.minutes))
    start = time.time()
    checkpoints = Checkpoints(args.out, say)
    step = 0
    run_att = run_sp = 0.0
    for idx in timed_batches(args, rng, len(train[0]), opt):
        x, strength, target, pres, mask, ideal = batch(train, idx, rng)
        att, sp, _, sdr = losses(net, x, strength, target, pres, mask, args.bound_weight,
                                 ideal if args.sdr_weight else None)
        loss = att + 0.5 * sp
        if args.sdr_weight:
            loss = loss - args.sdr_weight * sdr / 10.0
        if not torch.isfinite(loss) or not apply_gradients(net, opt, loss):
            say("step %d: loss or gradient not finite, batch skipped" % step)
            continue
        step += 1
        run_att = 0.98 * run_att + 0.02 * att.item() if step > 1 else att.item()
        run_sp = 0.98 * run_sp + 0.02 * sp.item() if step > 1 else sp.item()
        if step % 10 == 0:
            say("step %d att %.4f speech %.4f lr %.2e (%.1f s/step)" % (
                step, run_att, run_sp, opt.param_groups[0]["lr"], (time.time() - start) / step))
        if step % args.eval_every == 0:
            ev = evaluate(net, val)
            score = validation_score(ev, args.sdr_weight)
            say("eval step %d score %.4f %s" % (step, score, " | ".join(
                "s%.1f att %.4f sp %.4f sdr %.2f dB snr+%.2f dB speech %.2f dB noiseatt %.2f" % (
                    s, v["att"], v["speech"], v["sdr_db"], v["snr_gain_db"], v["speech_loss_db"], v["noise_band_att"])
                for s, v in ev.items())))
            checkpoints.save(net, score)
    ev = evaluate(net, val)
    score = validation_score(ev, args.sdr_weight)
    say("final step %d score %.4f %s" % (step, score, ev))
    checkpoints.save(net, score)
    say("done")


if __name__ == "__main__":
    main()
