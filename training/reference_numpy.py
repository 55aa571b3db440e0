"""An independent numpy evaluator of model files.

It knows nothing about our networks: it reads a file's architecture graph and
trainable_params and evaluates the graph layer by layer with the documented
arithmetic (channels-last tensors, no batch dimension).  Agreement with the
PyTorch networks therefore checks the exporter's layouts, layer configs and
connections, the same way the plug-in's runtime will read them.

    model = ReferenceModel.from_file("resources/models/equalisation.json")
    outputs = model.predict([features, state1, state2])   # numpy arrays
"""

import base64
import json

import numpy as np


def decode_floats(chunks):
    if chunks and not isinstance(chunks[0], str):
        return np.asarray(chunks, dtype=np.float64)
    return np.frombuffer(base64.b64decode("".join(chunks)), dtype="<f4").astype(np.float64)


def sigmoid(x):
    return 1.0 / (1.0 + np.exp(-x))


ACTIVATIONS = {
    "linear": lambda x: x,
    "relu": lambda x: np.maximum(x, 0.0),
    "tanh": np.tanh,
    "sigmoid": sigmoid,
    "hard_sigmoid": lambda x: np.clip(0.2 * x + 0.5, 0.0, 1.0),
}


def conv1d(x, weights, bias, padding, activation):
    """x (n, in); weights (filters, k, in)."""
    filters, k, _ = weights.shape
    if padding == "same":
        before = (k - 1) // 2
        x = np.pad(x, ((before, k - 1 - before), (0, 0)))
    steps = x.shape[0] - k + 1
    out = np.empty((steps, filters))
    for t in range(steps):
        out[t] = np.tensordot(weights, x[t:t + k], axes=([1, 2], [0, 1]))
    return ACTIVATIONS[activation](out + bias)


def conv2d(x, weights, bias, padding, activation):
    """x (h, w, in); weights (filters, kh, kw, in)."""
    filters, kh, kw, _ = weights.shape
    if padding == "same":
        x = np.pad(x, (((kh - 1) // 2, kh - 1 - (kh - 1) // 2),
                       ((kw - 1) // 2, kw - 1 - (kw - 1) // 2), (0, 0)))
    rows, cols = x.shape[0] - kh + 1, x.shape[1] - kw + 1
    out = np.empty((rows, cols, filters))
    for i in range(rows):
        for j in range(cols):
            out[i, j] = np.tensordot(weights, x[i:i + kh, j:j + kw], axes=([1, 2, 3], [0, 1, 2]))
    return ACTIVATIONS[activation](out + bias)


def gru(config, params, sequence, state):
    units = config["units"]
    act = ACTIVATIONS[config["activation"]]
    rec = ACTIVATIONS[config["recurrent_activation"]]
    w = params["weights"].reshape(-1, 3 * units)
    u = params["recurrent_weights"].reshape(units, 3 * units)
    h = np.zeros(units) if state is None else state
    outputs = []
    if config["reset_after"]:
        bias = params["bias"].reshape(2, 3 * units)
        for x in sequence:
            xw = x @ w + bias[0]
            hu = h @ u + bias[1]
            z = rec(xw[:units] + hu[:units])
            r = rec(xw[units:2 * units] + hu[units:2 * units])
            m = act(xw[2 * units:] + r * hu[2 * units:])
            h = (1 - z) * m + z * h
            outputs.append(h)
    else:
        bias = params["bias"].reshape(3 * units)
        for x in sequence:
            xw = x @ w + bias
            z = rec(xw[:units] + h @ u[:, :units])
            r = rec(xw[units:2 * units] + h @ u[:, units:2 * units])
            m = act(xw[2 * units:] + (r * h) @ u[:, 2 * units:])
            h = (1 - z) * m + z * h
            outputs.append(h)
    out = np.stack(outputs) if config["return_sequences"] else h
    return [out, h] if config["return_state"] else [out]


def apply_simple_layer(class_name, config, params, x):
    """Single-input, single-output layers; also used inside TimeDistributed."""
    if class_name == "Reshape":
        return x.reshape(config["target_shape"])
    if class_name == "Flatten":
        return x.reshape(-1)
    if class_name == "Cropping1D":
        begin, end = config["cropping"]
        return x[begin:x.shape[0] - end]
    if class_name == "UpSampling1D":
        return np.repeat(x, config["size"], axis=0)
    if class_name == "BatchNormalization":
        axis = config["axis"]
        axis = axis[0] if isinstance(axis, list) else axis
        assert axis in (-1, x.ndim), "only last-axis BatchNormalization"
        y = (x - params["moving_mean"]) / np.sqrt(params["moving_variance"] + config["epsilon"])
        if config["scale"]:
            y = y * params["gamma"]
        if config["center"]:
            y = y + params["beta"]
        return y
    if class_name == "Dense":
        units = config["units"]
        y = x @ params["weights"].reshape(-1, units)
        if config["use_bias"]:
            y = y + params["bias"]
        return ACTIVATIONS[config["activation"]](y)
    if class_name in ("Conv1D", "Conv2D"):
        for key in ("strides", "dilation_rate"):
            assert all(v == 1 for v in config[key]), "only stride 1, dilation 1"
        k = config["kernel_size"]
        shape = [config["filters"]] + list(k) + [x.shape[-1]]
        weights = params["weights"].reshape(shape)
        bias = params["bias"] if config["use_bias"] else 0.0
        f = conv1d if class_name == "Conv1D" else conv2d
        return f(x, weights, bias, config["padding"], config["activation"])
    raise NotImplementedError(class_name)


class ReferenceModel:
    def __init__(self, model):
        self.model = model
        arch = model["architecture"]["config"]
        self.layers = {layer["name"]: layer for layer in arch["layers"]}
        self.input_layers = [name for name, _, _ in arch["input_layers"]]
        self.output_layers = [(name, tensor) for name, _, tensor in arch["output_layers"]]
        self.params = {name: {key: decode_floats(chunks) for key, chunks in arrays.items()}
                       for name, arrays in model["trainable_params"].items()}

    @classmethod
    def from_file(cls, path):
        with open(path) as f:
            return cls(json.load(f))

    def _evaluate(self, name):
        cache = self._cache
        if name in cache:
            return cache[name]
        layer = self.layers[name]
        nodes = layer["inbound_nodes"]
        assert len(nodes) == 1, f"{name}: one call per layer expected"
        args = [self._evaluate(src)[tensor] for src, _node, tensor, _kw in nodes[0]]
        class_name, config = layer["class_name"], layer["config"]
        params = self.params.get(name, {})
        if class_name == "Concatenate":
            assert config["axis"] == -1
            result = [np.concatenate(args, axis=-1)]
        elif class_name == "GRU":
            result = gru(config, params, args[0], args[1] if len(args) > 1 else None)
        elif class_name == "TimeDistributed":
            inner = config["layer"]
            result = [np.stack([apply_simple_layer(inner["class_name"], inner["config"], {}, s)
                                for s in args[0]])]
        else:
            assert len(args) == 1, f"{name}: one input expected"
            result = [apply_simple_layer(class_name, config, params, args[0])]
        cache[name] = result
        return result

    def predict(self, inputs):
        """inputs: arrays in input order (any shape of the right size);
        returns the outputs in output order as float64 arrays."""
        shapes = self.model["input_shapes"]
        self._cache = {}
        for name, value, shape in zip(self.input_layers, inputs, shapes):
            self._cache[name] = [np.asarray(value, dtype=np.float64).reshape(shape)]
        try:
            return [self._evaluate(name)[tensor] for name, tensor in self.output_layers]
        finally:
            del self._cache
