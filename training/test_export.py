"""Checks of the networks, the model-file exporter and the shipped files.

    cd training && /usr/bin/python3 -m unittest test_export     (or: /usr/bin/python3 training/test_export.py)

The central check evaluates exported files with reference_numpy.py, which
reads only the file, and compares with the PyTorch networks.
"""

import base64
import hashlib
import json
import os
import sys
import tempfile
import unittest

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from export_model import (count_stored_floats, decode_floats, load_model_file,  # noqa: E402
                          model_to_dict, save_model_file)
from make_untrained_models import make_networks  # noqa: E402
from networks import NoiseReductionNet  # noqa: E402
from reference_numpy import ReferenceModel  # noqa: E402
from synthetic_features import feature_sequence, feature_windows  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, ".."))
MODELS = os.path.join(ROOT, "resources", "models")
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
TOLERANCE = 1e-5

# Stored floats per layer (kernel + bias, 4 per BatchNorm channel, GRU kernel +
# recurrent kernel + bias, TimeDistributed's two lengths).
NOISE_LAYER_FLOATS = {
    "time_distributed": 2, "NormIn1": 4, "ConvIn1": 96 + 32, "ConvIn3": 2304 + 24,
    "ConvIn4": 1728 + 24, "NormIn2": 96, "DenseBeforeGru": 368640 + 128,
    "GRU1": 49536 + 49152 + 768, "GRU2s": 197376 + 196608 + 1536, "Dense": 32768 + 128,
    "NormOut1": 16, "ConvOut0": 768 + 64, "ConvOut1": 6144 + 32, "ConvOut3": 1536 + 16,
    "ConvOut4": 16 + 1, "speech_presence_out": 32768 + 128,
}
EQ_LAYER_FLOATS = {
    "norm1": 4, "ConvIn1": 120 + 24, "norm2": 96, "ConvIn2": 3840 + 32, "norm3": 128,
    "ConvIn3": 1536 + 16, "norm4": 64, "DenseBeforeGru": 368640 + 192,
    "GRU1": 73728 + 49152 + 384, "GRU2s": 184320 + 110592 + 576, "Dense": 36864 + 192,
    "ConvOut1": 288 + 32, "ConvOut3": 1536 + 16, "ConvOut4": 16 + 1,
}


def setUpModule():
    torch.set_num_threads(1)


def random_frames(net, rng, frames):
    """Non-recurrent inputs per frame, in model order."""
    rows = feature_sequence(rng, frames + 2)
    if isinstance(net, NoiseReductionNet):
        windows = feature_windows(rows)
        return [[windows[i], np.array([[rng.uniform(0.5, 0.9)]], np.float32)] for i in range(frames)]
    return [[rows[i + 2].reshape(1, 128)] for i in range(frames)]


def torch_frames(net, per_frame):
    """Outputs of each frame with the states carried, via the one-frame forward."""
    states = [torch.zeros(1, *shape) for shape in net.INPUT_SHAPES[len(per_frame[0]):]]
    results = []
    with torch.no_grad():
        for fixed in per_frame:
            outputs = net(*[torch.from_numpy(x).unsqueeze(0) for x in fixed], *states)
            states = list(outputs[1:1 + len(states)])
            results.append([o[0].numpy() for o in outputs])
    return results


class ShippedNetworks(unittest.TestCase):
    """Built once: the untrained networks exactly as the shipped files were made."""

    @classmethod
    def setUpClass(cls):
        cls.noise, cls.eq = make_networks()
        cls.models = {"noise": model_to_dict(cls.noise), "eq": model_to_dict(cls.eq)}


class LayoutTest(ShippedNetworks):
    def test_total_float_counts(self):
        self.assertEqual(count_stored_floats(self.models["noise"]), 942439)
        self.assertEqual(count_stored_floats(self.models["eq"]), 832389)

    def test_per_layer_float_counts(self):
        for key, expected in (("noise", NOISE_LAYER_FLOATS), ("eq", EQ_LAYER_FLOATS)):
            params = self.models[key]["trainable_params"]
            counts = {layer: sum(decode_floats(c).size for c in arrays.values())
                      for layer, arrays in params.items()}
            self.assertEqual(counts, expected, key)

    def test_interfaces(self):
        cases = [
            ("noise", "functional_1", [[3, 128], [1, 1], [128], [256]], [[128], [128], [256], [128]],
             ["input_1", "input_2", "input_3", "input_4"],
             [["birds", 0, 0], ["GRU1", 0, 1], ["GRU2s", 0, 1], ["speech_presence_out", 0, 0]]),
            ("eq", "model_2", [[1, 128], [128], [192]], [[128], [128], [192]],
             ["input_2", "input_5", "input_6"],
             [["birds", 0, 0], ["GRU1", 0, 1], ["GRU2s", 0, 1]]),
        ]
        for key, name, in_shapes, out_shapes, inputs, outputs in cases:
            model = self.models[key]
            config = model["architecture"]["config"]
            self.assertEqual(config["name"], name)
            self.assertEqual(model["architecture"]["keras_version"], "2.4.0")
            self.assertEqual(model["image_data_format"], "channels_last")
            self.assertEqual(model["input_shapes"], in_shapes)
            self.assertEqual(model["output_shapes"], out_shapes)
            self.assertEqual([i[0] for i in config["input_layers"]], inputs)
            self.assertEqual(config["output_layers"], outputs)
            self.assertNotIn("tests", model)
            for layer in config["layers"]:
                self.assertEqual(set(layer), {"class_name", "name", "config", "inbound_nodes"})

    def test_gru_configs(self):
        cases = [("noise", "GRU1", 128, "sigmoid", True, True), ("noise", "GRU2s", 256, "sigmoid", True, False),
                 ("eq", "GRU1", 128, "hard_sigmoid", False, True), ("eq", "GRU2s", 192, "hard_sigmoid", False, False)]
        for key, name, units, recurrent, reset_after, sequences in cases:
            layers = {l["name"]: l for l in self.models[key]["architecture"]["config"]["layers"]}
            config = layers[name]["config"]
            self.assertEqual((config["units"], config["activation"], config["recurrent_activation"],
                              config["reset_after"], config["return_sequences"], config["return_state"]),
                             (units, "tanh", recurrent, reset_after, sequences, True), (key, name))
            # the sequence first, then the initial state
            self.assertEqual(len(layers[name]["inbound_nodes"][0]), 2)

    def test_base64_chunks_and_hash(self):
        for model in self.models.values():
            digest = hashlib.sha256()
            for arrays in model["trainable_params"].values():
                for chunks in arrays.values():
                    self.assertTrue(all(len(c) == 1024 for c in chunks[:-1]))
                    self.assertLessEqual(len(chunks[-1]), 1024)
                    digest.update(base64.b64decode("".join(chunks)))
            self.assertEqual(model["hash"], digest.hexdigest())


class ParityTest(ShippedNetworks):
    def assert_reference_matches_torch(self, net, model, seed):
        reference = ReferenceModel(model)
        per_frame = random_frames(net, np.random.default_rng(seed), 5)
        expected = torch_frames(net, per_frame)
        states = [np.zeros(shape) for shape in model["input_shapes"][len(per_frame[0]):]]
        for frame, (fixed, want) in enumerate(zip(per_frame, expected)):
            got = reference.predict(list(fixed) + states)
            states = got[1:1 + len(states)]
            for index, (g, w) in enumerate(zip(got, want)):
                np.testing.assert_allclose(g.reshape(-1), w.reshape(-1), rtol=0, atol=TOLERANCE,
                                           err_msg=f"frame {frame}, output {index}")

    def test_numpy_reference_matches_torch(self):
        self.assert_reference_matches_torch(self.noise, self.models["noise"], 1)
        self.assert_reference_matches_torch(self.eq, self.models["eq"], 2)

    def test_sequence_forward_matches_frame_by_frame(self):
        """Training runs forward_sequence; the exported graph is the one-frame forward."""
        rng = np.random.default_rng(3)
        for net in (self.noise, self.eq):
            per_frame = random_frames(net, rng, 4)
            expected = torch_frames(net, per_frame)
            with torch.no_grad():
                stacked = [torch.from_numpy(np.stack([f[i] for f in per_frame])).unsqueeze(0)
                           for i in range(len(per_frame[0]))]
                outputs = net.forward_sequence(*stacked)
            birds = outputs[0][0].numpy()
            np.testing.assert_allclose(birds, np.stack([e[0] for e in expected]), atol=1e-6)
            for state, final in zip(outputs[1:3], expected[-1][1:3]):
                np.testing.assert_allclose(state[0].numpy(), final, atol=1e-6)
            if isinstance(net, NoiseReductionNet):
                np.testing.assert_allclose(outputs[3][0].numpy(), np.stack([e[3] for e in expected]), atol=1e-6)

    def test_file_round_trip(self):
        for net, name in ((self.noise, "noise.json"), (self.eq, "eq.json")):
            path = os.path.join(self._tmp(), name)
            saved = save_model_file(net, path)
            reloaded = load_model_file(path)
            self.assertEqual(model_to_dict(reloaded)["hash"], saved["hash"])
            per_frame = random_frames(net, np.random.default_rng(4), 2)
            for a, b in zip(torch_frames(net, per_frame), torch_frames(reloaded, per_frame)):
                for x, y in zip(a, b):
                    np.testing.assert_array_equal(x, y)

    def _tmp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        return directory.name


class ShippedFilesTest(ShippedNetworks):
    def test_shipped_files_have_the_exported_architecture(self):
        for file_name, key, floats in (("noise_reduction.json", "noise", 942439),
                                       ("equalisation.json", "eq", 832389)):
            with open(os.path.join(MODELS, file_name)) as f:
                model = json.load(f)
            self.assertEqual(count_stored_floats(model), floats)
            self.assertEqual(model["architecture"], self.models[key]["architecture"])

    def test_fixtures_agree_with_shipped_files(self):
        """A fixture must be regenerated whenever its model file changes."""
        for fixture in ("model_parity_noise.json", "model_parity_eq.json"):
            with open(os.path.join(FIXTURES, fixture)) as f:
                data = json.load(f)
            reference = ReferenceModel.from_file(os.path.join(MODELS, data["model"]))
            self.assertGreaterEqual(len(data["frames"]), 2)
            previous = None
            for frame in data["frames"]:
                inputs = frame["inputs"]
                states = inputs[-2:]  # both networks: GRU1 state, then GRU2s state
                if previous is None:
                    self.assertTrue(all(v == 0 for s in states for v in s))
                else:
                    for state, carried in zip(states, previous[1:3]):
                        np.testing.assert_allclose(state, carried, rtol=1e-7)
                got = reference.predict([np.asarray(x) for x in inputs])
                for g, want in zip(got, frame["outputs"]):
                    np.testing.assert_allclose(g.reshape(-1), want, rtol=0, atol=TOLERANCE)
                previous = frame["outputs"]


if __name__ == "__main__":
    unittest.main()
