"""Write (and read back) the plug-in's model files from the PyTorch networks.

The files are Keras 2 style functional-model JSON in the layout the plug-in's
runtime reads (see the model-format note in the project docs):

- "architecture": Keras 2.4 functional model description, every layer with
  class_name / name / config / inbound_nodes;
- "image_data_format": "channels_last";
- "input_shapes" / "output_shapes": per input and output, without batch;
- "trainable_params": layer name -> named float32 arrays, each stored as
  base64 text of the little-endian bytes cut into 1024-character strings;
- "hash": SHA-256 hex digest of all weight bytes, in the order they appear in
  the file (layers in architecture order, arrays in their listed order).

Weight layouts (PyTorch -> file):
  Dense      weight (out,in)          -> "weights" (in,out), "bias"
  Conv1D     weight (out,in,k)        -> "weights" (filters,k,in), "bias"
  Conv2D     weight (out,in,kh,kw)    -> "weights" (filters,kh,kw,in), "bias"
  BatchNorm  running stats, weight, bias -> moving_mean, moving_variance, gamma, beta
  GRU (nn.GRU, reset_after)  gate rows r,z,n -> columns z,r,h:
             "weights" (in,3u), "recurrent_weights" (u,3u), "bias" (2,3u)
  GRU (KerasGruResetBefore)  already Keras layout, "bias" (3u)
  TimeDistributed  "td_input_len", "td_output_len": rank of input/output (one float each)

Command line:  python3 export_model.py {noise|eq} CHECKPOINT.pt OUT.json
where CHECKPOINT.pt holds a state_dict of the matching network.
"""

import argparse
import base64
import hashlib
import json
import os
import sys

import numpy as np
import torch
import torch.nn as nn

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from networks import EqualisationNet, KerasGruResetBefore, NoiseReductionNet  # noqa: E402

KERAS_VERSION = "2.4.0"
BASE64_CHUNK_CHARS = 1024


# --------------------------------------------------------------------------
# Architecture description


class GraphBuilder:
    """Collects Keras layer descriptions in call order."""

    def __init__(self):
        self.layers = []

    def add(self, class_name, name, config, inputs=()):
        """inputs: layer names, or (name, tensor_index) for a multi-output layer."""
        full_config = {"name": name, "trainable": True, "dtype": "float32"}
        full_config.update(config)
        connections = []
        for source in inputs:
            layer, tensor = (source, 0) if isinstance(source, str) else source
            connections.append([layer, 0, tensor, {}])
        self.layers.append({
            "class_name": class_name,
            "name": name,
            "config": full_config,
            "inbound_nodes": [connections] if connections else [],
        })
        return name

    def input(self, name, shape):
        self.layers.append({
            "class_name": "InputLayer",
            "name": name,
            "config": {"batch_input_shape": [None] + list(shape), "dtype": "float32",
                       "sparse": False, "ragged": False, "name": name},
            "inbound_nodes": [],
        })
        return name

    def reshape(self, name, source, target_shape):
        return self.add("Reshape", name, {"target_shape": list(target_shape)}, [source])

    def flatten(self, name, source):
        return self.add("Flatten", name, {"data_format": "channels_last"}, [source])

    def concatenate(self, name, sources):
        return self.add("Concatenate", name, {"axis": -1}, sources)

    def batch_norm(self, name, source, rank_with_batch):
        # Keras stores the normalised axis as an absolute list once built;
        # here always the last (channel) axis.
        return self.add("BatchNormalization", name, {
            "axis": [rank_with_batch - 1], "momentum": 0.99, "epsilon": 1e-3,
            "center": True, "scale": True}, [source])

    def dense(self, name, source, units, activation):
        return self.add("Dense", name, {
            "units": units, "activation": activation, "use_bias": True}, [source])

    def conv1d(self, name, source, filters, kernel, padding, activation):
        return self.add("Conv1D", name, {
            "filters": filters, "kernel_size": [kernel], "strides": [1],
            "padding": padding, "data_format": "channels_last", "dilation_rate": [1],
            "groups": 1, "activation": activation, "use_bias": True}, [source])

    def conv2d(self, name, source, filters, kernel, padding, activation):
        return self.add("Conv2D", name, {
            "filters": filters, "kernel_size": list(kernel), "strides": [1, 1],
            "padding": padding, "data_format": "channels_last", "dilation_rate": [1, 1],
            "groups": 1, "activation": activation, "use_bias": True}, [source])

    def upsampling1d(self, name, source, size):
        return self.add("UpSampling1D", name, {"size": size}, [source])

    def gru(self, name, sequence, initial_state, units, recurrent_activation,
            reset_after, return_sequences):
        return self.add("GRU", name, {
            "return_sequences": return_sequences, "return_state": True,
            "go_backwards": False, "stateful": False, "unroll": False, "time_major": False,
            "units": units, "activation": "tanh",
            "recurrent_activation": recurrent_activation, "use_bias": True,
            "dropout": 0.0, "recurrent_dropout": 0.0, "implementation": 2,
            "reset_after": reset_after}, [sequence, initial_state])

    def time_distributed_cropping(self, name, source, cropping):
        inner = {"class_name": "Cropping1D",
                 "config": {"name": "cropping1d", "trainable": True, "dtype": "float32",
                            "cropping": list(cropping)}}
        return self.add("TimeDistributed", name, {"layer": inner}, [source])

    def model(self, model_name, inputs, outputs):
        """outputs: layer names or (name, tensor_index)."""
        def triple(source):
            layer, tensor = (source, 0) if isinstance(source, str) else source
            return [layer, 0, tensor]
        return {
            "class_name": "Functional",
            "config": {"name": model_name, "layers": self.layers,
                       "input_layers": [triple(s) for s in inputs],
                       "output_layers": [triple(s) for s in outputs]},
            "keras_version": KERAS_VERSION,
            "backend": "tensorflow",
        }


def noise_reduction_architecture():
    g = GraphBuilder()
    features = g.input("input_1", [3, 128])
    strength = g.input("input_2", [1, 1])
    state1 = g.input("input_3", [128])
    state2 = g.input("input_4", [256])
    x = g.reshape("reshape", features, [3, 128, 1])
    x = g.time_distributed_cropping("time_distributed", x, [0, 8])
    x = g.batch_norm("NormIn1", x, 4)
    x = g.conv2d("ConvIn1", x, 32, [3, 1], "valid", "relu")
    x = g.conv2d("ConvIn3", x, 24, [1, 3], "same", "relu")
    x = g.conv2d("ConvIn4", x, 24, [1, 3], "same", "relu")
    x = g.batch_norm("NormIn2", x, 4)
    x = g.flatten("flatten", x)
    x = g.dense("DenseBeforeGru", x, 128, "relu")
    encoded = g.reshape("reshape_1", x, [1, 128])
    x = g.concatenate("concatenate", [encoded, strength])
    gru1 = g.gru("GRU1", x, state1, 128, "sigmoid", True, True)
    x = g.concatenate("concatenate_1", [gru1, encoded, strength])
    gru2 = g.gru("GRU2s", x, state2, 256, "sigmoid", True, False)
    x = g.dense("Dense", gru2, 128, "relu")
    x = g.reshape("reshape_2", x, [32, 4])
    x = g.batch_norm("NormOut1", x, 3)
    x = g.conv1d("ConvOut0", x, 64, 3, "same", "relu")
    x = g.upsampling1d("up_sampling1d", x, 2)
    x = g.conv1d("ConvOut1", x, 32, 3, "same", "relu")
    x = g.upsampling1d("up_sampling1d_1", x, 2)
    x = g.conv1d("ConvOut3", x, 16, 3, "same", "tanh")
    x = g.conv1d("ConvOut4", x, 1, 1, "same", "linear")
    birds = g.flatten("birds", x)
    speech = g.dense("speech_presence_out", gru2, 128, "sigmoid")
    return g.model(NoiseReductionNet.MODEL_NAME,
                   [features, strength, state1, state2],
                   [birds, ("GRU1", 1), ("GRU2s", 1), speech])


def equalisation_architecture():
    g = GraphBuilder()
    features = g.input("input_2", [1, 128])
    state1 = g.input("input_5", [128])
    state2 = g.input("input_6", [192])
    x = g.reshape("reshape_3", features, [128, 1])
    x = g.batch_norm("norm1", x, 3)
    x = g.conv1d("ConvIn1", x, 24, 5, "valid", "relu")
    x = g.batch_norm("norm2", x, 3)
    x = g.conv1d("ConvIn2", x, 32, 5, "valid", "relu")
    x = g.batch_norm("norm3", x, 3)
    x = g.conv1d("ConvIn3", x, 16, 3, "same", "relu")
    x = g.batch_norm("norm4", x, 3)
    x = g.flatten("flatten_2", x)
    x = g.dense("DenseBeforeGru", x, 192, "relu")
    encoded = g.reshape("reshape_4", x, [1, 192])
    gru1 = g.gru("GRU1", encoded, state1, 128, "hard_sigmoid", False, True)
    x = g.concatenate("concatenate_2", [gru1, encoded])
    gru2 = g.gru("GRU2s", x, state2, 192, "hard_sigmoid", False, False)
    x = g.dense("Dense", gru2, 192, "relu")
    x = g.reshape("reshape_5", x, [64, 3])
    x = g.conv1d("ConvOut1", x, 32, 3, "same", "relu")
    x = g.upsampling1d("up_sampling1d_2", x, 2)
    x = g.conv1d("ConvOut3", x, 16, 3, "same", "tanh")
    x = g.conv1d("ConvOut4", x, 1, 1, "same", "linear")
    birds = g.flatten("birds", x)
    return g.model(EqualisationNet.MODEL_NAME,
                   [features, state1, state2],
                   [birds, ("GRU1", 1), ("GRU2s", 1)])


# --------------------------------------------------------------------------
# Weights: PyTorch module <-> file arrays


def _np(t):
    return t.detach().cpu().numpy().astype(np.float32)


def _gru_rzn_to_zrn(rows, units):
    """nn.GRU stacks gate blocks r, z, n along dim 0; Keras wants z, r, h."""
    r, z, n = rows[:units], rows[units:2 * units], rows[2 * units:]
    return np.concatenate([z, r, n], axis=0)


def _gru_zrn_to_rzn(rows, units):
    z, r, n = rows[:units], rows[units:2 * units], rows[2 * units:]
    return np.concatenate([r, z, n], axis=0)


def module_arrays(module):
    """The file's named arrays for one weighted module (in file order)."""
    if isinstance(module, nn.Linear):
        return {"weights": _np(module.weight).T, "bias": _np(module.bias)}
    if isinstance(module, nn.Conv1d):
        return {"weights": _np(module.weight).transpose(0, 2, 1), "bias": _np(module.bias)}
    if isinstance(module, nn.Conv2d):
        return {"weights": _np(module.weight).transpose(0, 2, 3, 1), "bias": _np(module.bias)}
    if isinstance(module, nn.modules.batchnorm._BatchNorm):
        return {"moving_mean": _np(module.running_mean),
                "moving_variance": _np(module.running_var),
                "gamma": _np(module.weight), "beta": _np(module.bias)}
    if isinstance(module, nn.GRU):
        u = module.hidden_size
        return {
            "weights": _gru_rzn_to_zrn(_np(module.weight_ih_l0), u).T,
            "recurrent_weights": _gru_rzn_to_zrn(_np(module.weight_hh_l0), u).T,
            "bias": np.stack([_gru_rzn_to_zrn(_np(module.bias_ih_l0), u),
                              _gru_rzn_to_zrn(_np(module.bias_hh_l0), u)]),
        }
    if isinstance(module, KerasGruResetBefore):
        return {"weights": _np(module.kernel),
                "recurrent_weights": _np(module.recurrent_kernel),
                "bias": _np(module.bias)}
    raise TypeError(f"no file layout for {type(module).__name__}")


def load_module_arrays(module, arrays):
    """Inverse of module_arrays: copy file arrays (numpy) into the module."""
    def put(target, value):
        value = torch.from_numpy(np.ascontiguousarray(value, dtype=np.float32))
        if tuple(target.shape) != tuple(value.shape):
            raise ValueError(f"shape {tuple(value.shape)} does not fit {tuple(target.shape)}")
        with torch.no_grad():
            target.copy_(value)

    if isinstance(module, nn.Linear):
        put(module.weight, arrays["weights"].T)
        put(module.bias, arrays["bias"])
    elif isinstance(module, nn.Conv1d):
        put(module.weight, arrays["weights"].transpose(0, 2, 1))
        put(module.bias, arrays["bias"])
    elif isinstance(module, nn.Conv2d):
        put(module.weight, arrays["weights"].transpose(0, 3, 1, 2))
        put(module.bias, arrays["bias"])
    elif isinstance(module, nn.modules.batchnorm._BatchNorm):
        put(module.running_mean, arrays["moving_mean"])
        put(module.running_var, arrays["moving_variance"])
        put(module.weight, arrays["gamma"])
        put(module.bias, arrays["beta"])
    elif isinstance(module, nn.GRU):
        u = module.hidden_size
        put(module.weight_ih_l0, _gru_zrn_to_rzn(arrays["weights"].T, u))
        put(module.weight_hh_l0, _gru_zrn_to_rzn(arrays["recurrent_weights"].T, u))
        put(module.bias_ih_l0, _gru_zrn_to_rzn(arrays["bias"][0], u))
        put(module.bias_hh_l0, _gru_zrn_to_rzn(arrays["bias"][1], u))
    elif isinstance(module, KerasGruResetBefore):
        put(module.kernel, arrays["weights"])
        put(module.recurrent_kernel, arrays["recurrent_weights"])
        put(module.bias, arrays["bias"])
    else:
        raise TypeError(f"no file layout for {type(module).__name__}")


# Shapes of the file arrays, used to reshape the flat base64 data on reading.
def _expected_shapes(net):
    return {name: {key: value.shape for key, value in module_arrays(module).items()}
            for name, module in net.named_children()}


def encode_floats(array):
    """float32 little-endian bytes -> base64 text in 1024-character strings."""
    data = np.ascontiguousarray(array, dtype="<f4").tobytes()
    text = base64.b64encode(data).decode("ascii")
    return [text[i:i + BASE64_CHUNK_CHARS] for i in range(0, len(text), BASE64_CHUNK_CHARS)]


def decode_floats(chunks):
    """Inverse of encode_floats; also accepts a plain list of numbers."""
    if chunks and not isinstance(chunks[0], str):
        return np.asarray(chunks, dtype=np.float32)
    return np.frombuffer(base64.b64decode("".join(chunks)), dtype="<f4").astype(np.float32)


# --------------------------------------------------------------------------
# Whole files


def architecture_for(net):
    if isinstance(net, NoiseReductionNet):
        return noise_reduction_architecture()
    if isinstance(net, EqualisationNet):
        return equalisation_architecture()
    raise TypeError(f"unknown network {type(net).__name__}")


def model_to_dict(net):
    """The complete model-file object for a NoiseReductionNet or EqualisationNet."""
    architecture = architecture_for(net)
    modules = dict(net.named_children())
    params = {}
    digest = hashlib.sha256()
    for layer in architecture["config"]["layers"]:
        name = layer["name"]
        if layer["class_name"] == "TimeDistributed":
            # Ranks of the wrapper's input and output (3 × 128 × 1 -> 3 × 120 × 1).
            arrays = {"td_input_len": np.array([3.0], np.float32),
                      "td_output_len": np.array([3.0], np.float32)}
        elif name in modules:
            arrays = module_arrays(modules[name])
        else:
            continue
        params[name] = {}
        for key, value in arrays.items():
            value = np.ascontiguousarray(value, dtype="<f4")
            digest.update(value.tobytes())
            params[name][key] = encode_floats(value)
    return {
        "architecture": architecture,
        "image_data_format": "channels_last",
        "input_shapes": net.INPUT_SHAPES,
        "output_shapes": net.OUTPUT_SHAPES,
        "trainable_params": params,
        "hash": digest.hexdigest(),
    }


def save_model_file(net, path):
    """Write the model file for `net` (any training state; weights as they are)."""
    model = model_to_dict(net)
    with open(path, "w", encoding="ascii") as f:
        json.dump(model, f, indent=2)
        f.write("\n")
    return model


def load_model_file(path):
    """Read a model file written by save_model_file into a fresh network (eval mode)."""
    with open(path, encoding="ascii") as f:
        model = json.load(f)
    name = model["architecture"]["config"]["name"]
    net = {NoiseReductionNet.MODEL_NAME: NoiseReductionNet,
           EqualisationNet.MODEL_NAME: EqualisationNet}[name]()
    shapes = _expected_shapes(net)
    modules = dict(net.named_children())
    for layer_name, layer_shapes in shapes.items():
        stored = model["trainable_params"][layer_name]
        arrays = {key: decode_floats(stored[key]).reshape(shape)
                  for key, shape in layer_shapes.items()}
        load_module_arrays(modules[layer_name], arrays)
    return net.eval()


def count_stored_floats(model):
    """Number of floats a model-file object holds (td lengths included)."""
    return sum(decode_floats(chunks).size
               for arrays in model["trainable_params"].values()
               for chunks in arrays.values())


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("kind", choices=["noise", "eq"])
    parser.add_argument("checkpoint", help="state_dict saved with torch.save")
    parser.add_argument("output", help="model file to write")
    args = parser.parse_args(argv)
    net = NoiseReductionNet() if args.kind == "noise" else EqualisationNet()
    state = torch.load(args.checkpoint, map_location="cpu")
    net.load_state_dict(state.get("model", state) if isinstance(state, dict) else state)
    model = save_model_file(net.eval(), args.output)
    print(f"{args.output}: {count_stored_floats(model)} floats, hash {model['hash']}")


if __name__ == "__main__":
    main()
