"""Write the runtime parity fixtures from the shipped model files.

    /usr/bin/python3 training/make_parity_fixtures.py [--seed 7] [--frames 4]

For each model file in resources/models the network is rebuilt in PyTorch from
the file and run on a few frames of synthetic band features with its
recurrent states carried (frame i's state inputs are frame i-1's state
outputs, zeros at the start).  The fixture records, per frame, every input and
every output in the model's order, flattened row-major:

    {"model": "noise_reduction.json",
     "frames": [{"inputs": [[...], ...], "outputs": [[...], ...]}, ...]}

Re-run this whenever a model file changes.
"""

import argparse
import json
import os
import sys

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from export_model import load_model_file  # noqa: E402
from networks import NoiseReductionNet  # noqa: E402
from synthetic_features import feature_sequence, feature_windows  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, ".."))
MODELS = os.path.join(ROOT, "resources", "models")
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
SIGNIFICANT_DIGITS = 8


def frame_inputs(net, rng, frames):
    """The non-recurrent inputs of each frame, in model input order."""
    rows = feature_sequence(rng, frames + 2)
    if isinstance(net, NoiseReductionNet):
        windows = feature_windows(rows)
        strengths = rng.uniform(0.5, 0.9, size=frames).astype(np.float32)
        return [[windows[i], np.array([[strengths[i]]], np.float32)] for i in range(frames)]
    return [[rows[i + 2].reshape(1, -1)] for i in range(frames)]


def run_frames(net, per_frame_inputs, carry=lambda state: state):
    """[(inputs, outputs)] per frame, states carried (through `carry`), all
    float32 numpy."""
    state_shapes = net.INPUT_SHAPES[len(per_frame_inputs[0]):]
    states = [np.zeros(shape, np.float32) for shape in state_shapes]
    frames = []
    with torch.no_grad():
        for fixed in per_frame_inputs:
            inputs = list(fixed) + states
            outputs = net(*[torch.from_numpy(np.ascontiguousarray(x)).unsqueeze(0) for x in inputs])
            outputs = [o[0].numpy().astype(np.float32) for o in outputs]
            frames.append((inputs, outputs))
            states = [carry(s) for s in outputs[1:1 + len(states)]]
    return frames


def rounded(array):
    return [float(f"{v:.{SIGNIFICANT_DIGITS}g}") for v in np.asarray(array, np.float32).reshape(-1)]


def rounded_array(array):
    return np.asarray(rounded(array), np.float32).reshape(np.shape(array))


def make_fixture(model_file, seed, frames):
    net = load_model_file(os.path.join(MODELS, model_file))
    rng = np.random.default_rng(seed)
    # Inputs are rounded first, so the fixture's inputs give exactly its outputs.
    per_frame = [[rounded_array(x) for x in inputs] for inputs in frame_inputs(net, rng, frames)]
    return {"model": model_file,
            "frames": [{"inputs": [rounded(x) for x in inputs],
                        "outputs": [rounded(y) for y in outputs]}
                       for inputs, outputs in run_frames(net, per_frame, rounded_array)]}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--frames", type=int, default=4)
    args = parser.parse_args(argv)
    torch.set_num_threads(1)
    os.makedirs(FIXTURES, exist_ok=True)
    for model_file, fixture in (("noise_reduction.json", "model_parity_noise.json"),
                                ("equalisation.json", "model_parity_eq.json")):
        data = make_fixture(model_file, args.seed, args.frames)
        path = os.path.join(FIXTURES, fixture)
        with open(path, "w") as f:
            json.dump(data, f, separators=(",", ":"))
            f.write("\n")
        print(f"{os.path.relpath(path, ROOT)}: {len(data['frames'])} frames, {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    main()
