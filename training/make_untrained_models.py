"""Create the untrained model files the plug-in ships until trained ones exist.

    /usr/bin/python3 training/make_untrained_models.py [--seed 20261213] [--out resources/models]

Weights get the Keras default initialisation from a fixed seed.  So that the
files exercise every part of the arithmetic (a zero bias or an identity
BatchNorm would hide a layout error in a runtime), the BatchNorm running
statistics are measured on synthetic band features, and biases, gammas and
betas are given small random values.
"""

import argparse
import os
import sys

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from export_model import count_stored_floats, save_model_file  # noqa: E402
from networks import EqualisationNet, KerasGruResetBefore, NoiseReductionNet  # noqa: E402
from synthetic_features import feature_sequence, feature_windows  # noqa: E402

DEFAULT_SEED = 20261213
CALIBRATION_SEQUENCES = 48
CALIBRATION_FRAMES = 12


def calibrate_batch_norm(net, rng):
    """Set BatchNorm running statistics to the cumulative statistics of a
    training-mode pass over synthetic features."""
    norms = [m for m in net.modules() if isinstance(m, torch.nn.modules.batchnorm._BatchNorm)]
    for m in norms:
        m.reset_running_stats()
        m.momentum = None  # cumulative average over the calibration pass
    rows = np.stack([feature_sequence(rng, CALIBRATION_FRAMES + 2) for _ in range(CALIBRATION_SEQUENCES)])
    net.train()
    with torch.no_grad():
        if isinstance(net, NoiseReductionNet):
            windows = torch.from_numpy(np.stack([feature_windows(r) for r in rows]))
            strength = torch.from_numpy(rng.uniform(0.5, 0.9, size=windows.shape[:2] + (1,)).astype(np.float32))
            net.forward_sequence(windows, strength)
        else:
            net.forward_sequence(torch.from_numpy(rows[:, 2:]))
    for m in norms:
        m.momentum = 0.01
    net.eval()


BIAS_SPREAD = 0.05
# The equalisation GRUs' hard_sigmoid is clipped only beyond |x| > 2.5; wide
# gate biases put a share of the gates into the clipped range as well.
HARD_SIGMOID_GATE_BIAS_SPREAD = 1.5


def perturb_biases(net, generator):
    with torch.no_grad():
        for module_name, module in net.named_children():
            for name, p in module.named_parameters():
                if isinstance(module, KerasGruResetBefore) and name == "bias":
                    gates = 2 * module.units  # z and r
                    p[:gates] += HARD_SIGMOID_GATE_BIAS_SPREAD * torch.randn(gates, generator=generator)
                    p[gates:] += BIAS_SPREAD * torch.randn(p.numel() - gates, generator=generator)
                elif name == "bias" or name.startswith("bias_") or module_name.lower().startswith("norm"):
                    p.add_(BIAS_SPREAD * torch.randn(p.shape, generator=generator))


def make_networks(seed=DEFAULT_SEED):
    torch.manual_seed(seed)
    generator = torch.Generator().manual_seed(seed + 1)
    rng = np.random.default_rng(seed + 2)
    nets = []
    for net in (NoiseReductionNet(), EqualisationNet()):
        perturb_biases(net, generator)
        calibrate_batch_norm(net, rng)
        nets.append(net)
    return nets


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED)
    parser.add_argument("--out", default=os.path.join(HERE, "..", "resources", "models"))
    args = parser.parse_args(argv)
    torch.set_num_threads(1)
    noise, eq = make_networks(args.seed)
    os.makedirs(args.out, exist_ok=True)
    for net, file_name in ((noise, "noise_reduction.json"), (eq, "equalisation.json")):
        path = os.path.join(args.out, file_name)
        model = save_model_file(net, path)
        print(f"{os.path.relpath(path)}: {count_stored_floats(model)} floats, {os.path.getsize(path)} bytes, hash {model['hash']}")


if __name__ == "__main__":
    main()
