"""The two spectral networks as PyTorch modules.

Both mirror Keras functional models layer for layer, so that their weights can
be written to the plug-in's model files (see export_model.py) and evaluated by
the plug-in's own runtime with identical results.  Each weighted submodule is
named after its Keras layer ("ConvIn1", "GRU1", ...); the exporter relies on
those names.

Keras conventions that the arithmetic has to honour:
- tensors are channels-last; a Flatten of (steps, channels) is step-major,
  channel-minor, so we permute NCL/NCHW activations back before flattening;
- BatchNormalization uses epsilon 1e-3 and momentum 0.99 (0.01 in PyTorch);
- a reset_after=True GRU is exactly nn.GRU (the exporter reorders gates);
- the equalisation network's GRUs are reset_after=False with the Keras 2
  hard_sigmoid recurrent activation, which nn.GRU cannot express, hence
  `KerasGruResetBefore`.

Every network has a one-frame `forward` taking the inputs in the model file's
input order and returning its outputs in output order (this is the graph that
is exported), and `forward_sequence` for training on T frames at once with the
recurrent states carried through.
"""

import torch
import torch.nn as nn
import torch.nn.functional as F

KERAS_BN_EPSILON = 1e-3
KERAS_BN_MOMENTUM = 0.01  # Keras momentum 0.99 expressed the PyTorch way

NUM_BANDS = 128


def hard_sigmoid(x):
    """Keras 2 hard_sigmoid: clip(0.2 x + 0.5, 0, 1)."""
    return torch.clamp(0.2 * x + 0.5, 0.0, 1.0)


def upsample_steps(x, factor):
    """UpSampling1D on an NCL tensor: out[..., t] = in[..., t // factor].

    unsqueeze/expand/reshape is far cheaper in training than repeat_interleave.
    """
    n, c, length = x.shape
    return x.unsqueeze(-1).expand(n, c, length, factor).reshape(n, c, length * factor)


def batch_norm_1d(channels):
    return nn.BatchNorm1d(channels, eps=KERAS_BN_EPSILON, momentum=KERAS_BN_MOMENTUM)


def batch_norm_2d(channels):
    return nn.BatchNorm2d(channels, eps=KERAS_BN_EPSILON, momentum=KERAS_BN_MOMENTUM)


class KerasGruResetBefore(nn.Module):
    """A Keras GRU with reset_after=False (reset gate applied before U_h).

    Weights are held directly in the Keras layout, gate blocks z, r, h:
    kernel (input, 3u), recurrent_kernel (u, 3u), bias (3u).
      z = σ(x W_z + b_z + h U_z);  r = σ(x W_r + b_r + h U_r)
      m = tanh(x W_h + b_h + (r ⊙ h) U_h);  h' = (1 − z) ⊙ m + z ⊙ h
    with σ the Keras 2 hard_sigmoid.
    """

    def __init__(self, input_size, units):
        super().__init__()
        self.input_size = input_size
        self.units = units
        self.kernel = nn.Parameter(torch.empty(input_size, 3 * units))
        self.recurrent_kernel = nn.Parameter(torch.empty(units, 3 * units))
        self.bias = nn.Parameter(torch.empty(3 * units))
        self.reset_parameters()

    def reset_parameters(self):
        # Keras defaults: glorot_uniform, orthogonal, zeros.
        nn.init.xavier_uniform_(self.kernel)
        nn.init.orthogonal_(self.recurrent_kernel)
        nn.init.zeros_(self.bias)

    def forward(self, x, h):
        """x [B, T, input], h [B, u] -> (sequence [B, T, u], final state [B, u])."""
        u = self.units
        projected = torch.matmul(x, self.kernel) + self.bias  # all steps at once
        recurrent_zr = self.recurrent_kernel[:, : 2 * u]
        recurrent_h = self.recurrent_kernel[:, 2 * u :]
        outputs = []
        for t in range(x.shape[1]):
            step = projected[:, t]
            zr = hard_sigmoid(step[:, : 2 * u] + torch.matmul(h, recurrent_zr))
            z, r = zr[:, :u], zr[:, u:]
            m = torch.tanh(step[:, 2 * u :] + torch.matmul(r * h, recurrent_h))
            h = (1.0 - z) * m + z * h
            outputs.append(h)
        return torch.stack(outputs, dim=1), h


def keras_style_init(module):
    """Keras default initialisation: glorot_uniform kernels, orthogonal
    recurrent kernels, zero biases, unit BatchNorm."""
    for m in module.modules():
        if isinstance(m, (nn.Linear, nn.Conv1d, nn.Conv2d)):
            nn.init.xavier_uniform_(m.weight)
            if m.bias is not None:
                nn.init.zeros_(m.bias)
        elif isinstance(m, nn.GRU):
            # Keras initialises the whole (u, 3u) recurrent kernel as one
            # orthogonal matrix; nn.GRU holds it transposed, which keeps that.
            nn.init.xavier_uniform_(m.weight_ih_l0)
            nn.init.orthogonal_(m.weight_hh_l0)
            nn.init.zeros_(m.bias_ih_l0)
            nn.init.zeros_(m.bias_hh_l0)
        elif isinstance(m, KerasGruResetBefore):
            m.reset_parameters()
        elif isinstance(m, nn.modules.batchnorm._BatchNorm):
            m.reset_parameters()


class NoiseReductionNet(nn.Module):
    """Model "functional_1".

    Inputs: input_1 features [B,3,128] (three successive band-feature rows,
    oldest first), input_2 strength [B,1,1], input_3 GRU1 state [B,128],
    input_4 GRU2s state [B,256].
    Outputs: birds [B,128] (log attenuation per band), GRU1 state [B,128],
    GRU2s state [B,256], speech_presence_out [B,128].
    """

    MODEL_NAME = "functional_1"
    CROPPED_BANDS = 120
    GRU1_UNITS = 128
    GRU2_UNITS = 256
    INPUT_SHAPES = [[3, 128], [1, 1], [128], [256]]
    OUTPUT_SHAPES = [[128], [128], [256], [128]]

    def __init__(self):
        super().__init__()
        self.NormIn1 = batch_norm_2d(1)
        self.ConvIn1 = nn.Conv2d(1, 32, kernel_size=(3, 1))
        self.ConvIn3 = nn.Conv2d(32, 24, kernel_size=(1, 3), padding=(0, 1))
        self.ConvIn4 = nn.Conv2d(24, 24, kernel_size=(1, 3), padding=(0, 1))
        self.NormIn2 = batch_norm_2d(24)
        self.DenseBeforeGru = nn.Linear(self.CROPPED_BANDS * 24, 128)
        self.GRU1 = nn.GRU(128 + 1, self.GRU1_UNITS, batch_first=True)
        self.GRU2s = nn.GRU(self.GRU1_UNITS + 128 + 1, self.GRU2_UNITS, batch_first=True)
        self.Dense = nn.Linear(self.GRU2_UNITS, 128)
        self.NormOut1 = batch_norm_1d(4)
        self.ConvOut0 = nn.Conv1d(4, 64, 3, padding=1)
        self.ConvOut1 = nn.Conv1d(64, 32, 3, padding=1)
        self.ConvOut3 = nn.Conv1d(32, 16, 3, padding=1)
        self.ConvOut4 = nn.Conv1d(16, 1, 1)
        self.speech_presence_out = nn.Linear(self.GRU2_UNITS, 128)
        keras_style_init(self)

    def encode(self, features):
        """[N,3,128] -> DenseBeforeGru output [N,128]; per frame."""
        x = features[:, :, : self.CROPPED_BANDS].unsqueeze(1)  # NCHW [N,1,3,120]
        x = self.NormIn1(x)
        x = F.relu(self.ConvIn1(x))  # [N,32,1,120]
        x = F.relu(self.ConvIn3(x))
        x = F.relu(self.ConvIn4(x))
        x = self.NormIn2(x)  # [N,24,1,120]
        x = x.permute(0, 2, 3, 1).reshape(x.shape[0], -1)  # channels-last flatten
        return F.relu(self.DenseBeforeGru(x))

    def decode(self, gru2_out):
        """GRU2s output [N,256] -> (birds [N,128], speech presence [N,128])."""
        n = gru2_out.shape[0]
        x = F.relu(self.Dense(gru2_out)).view(n, 32, 4).transpose(1, 2)  # NCL [N,4,32]
        x = self.NormOut1(x)
        x = F.relu(self.ConvOut0(x))
        x = upsample_steps(x, 2)
        x = F.relu(self.ConvOut1(x))
        x = upsample_steps(x, 2)
        x = torch.tanh(self.ConvOut3(x))
        birds = self.ConvOut4(x).reshape(n, NUM_BANDS)
        speech = torch.sigmoid(self.speech_presence_out(gru2_out))
        return birds, speech

    def forward_sequence(self, features, strength, gru1_state=None, gru2_state=None):
        """Run T frames carrying the recurrent states.

        features [B,T,3,128], strength [B,T,1] (or [B,T,1,1]), states [B,u] or None
        (zeros).  Returns birds [B,T,128], final GRU1 state [B,128], final
        GRU2s state [B,256], speech presence [B,T,128].
        """
        b, t = features.shape[:2]
        strength = strength.reshape(b, t, 1)
        if gru1_state is None:
            gru1_state = features.new_zeros(b, self.GRU1_UNITS)
        if gru2_state is None:
            gru2_state = features.new_zeros(b, self.GRU2_UNITS)
        encoded = self.encode(features.reshape(b * t, 3, NUM_BANDS)).view(b, t, 128)
        seq1, h1 = self.GRU1(torch.cat([encoded, strength], dim=-1), gru1_state.unsqueeze(0))
        seq2, h2 = self.GRU2s(torch.cat([seq1, encoded, strength], dim=-1), gru2_state.unsqueeze(0))
        birds, speech = self.decode(seq2.reshape(b * t, self.GRU2_UNITS))
        return birds.view(b, t, NUM_BANDS), h1[0], h2[0], speech.view(b, t, NUM_BANDS)

    def forward(self, features, strength, gru1_state, gru2_state):
        """One frame, the exported graph: inputs and outputs in model order."""
        birds, h1, h2, speech = self.forward_sequence(
            features.unsqueeze(1), strength.reshape(-1, 1, 1), gru1_state, gru2_state)
        return birds[:, 0], h1, h2, speech[:, 0]


class EqualisationNet(nn.Module):
    """Model "model_2".

    Inputs: input_2 features [B,1,128] (the newest band-feature row),
    input_5 GRU1 state [B,128], input_6 GRU2s state [B,192].
    Outputs: birds [B,128] (log attenuation per band), GRU1 state [B,128],
    GRU2s state [B,192].
    """

    MODEL_NAME = "model_2"
    GRU1_UNITS = 128
    GRU2_UNITS = 192
    INPUT_SHAPES = [[1, 128], [128], [192]]
    OUTPUT_SHAPES = [[128], [128], [192]]

    def __init__(self):
        super().__init__()
        self.norm1 = batch_norm_1d(1)
        self.ConvIn1 = nn.Conv1d(1, 24, 5)
        self.norm2 = batch_norm_1d(24)
        self.ConvIn2 = nn.Conv1d(24, 32, 5)
        self.norm3 = batch_norm_1d(32)
        self.ConvIn3 = nn.Conv1d(32, 16, 3, padding=1)
        self.norm4 = batch_norm_1d(16)
        self.DenseBeforeGru = nn.Linear(120 * 16, 192)
        self.GRU1 = KerasGruResetBefore(192, self.GRU1_UNITS)
        self.GRU2s = KerasGruResetBefore(self.GRU1_UNITS + 192, self.GRU2_UNITS)
        self.Dense = nn.Linear(self.GRU2_UNITS, 192)
        self.ConvOut1 = nn.Conv1d(3, 32, 3, padding=1)
        self.ConvOut3 = nn.Conv1d(32, 16, 3, padding=1)
        self.ConvOut4 = nn.Conv1d(16, 1, 1)
        keras_style_init(self)

    def encode(self, features):
        """[N,128] -> DenseBeforeGru output [N,192]; per frame."""
        x = features.unsqueeze(1)  # NCL [N,1,128]
        x = self.norm1(x)
        x = self.norm2(F.relu(self.ConvIn1(x)))  # [N,24,124]
        x = self.norm3(F.relu(self.ConvIn2(x)))  # [N,32,120]
        x = self.norm4(F.relu(self.ConvIn3(x)))  # [N,16,120]
        x = x.transpose(1, 2).reshape(x.shape[0], -1)  # channels-last flatten
        return F.relu(self.DenseBeforeGru(x))

    def decode(self, gru2_out):
        """GRU2s output [N,192] -> birds [N,128]."""
        n = gru2_out.shape[0]
        x = F.relu(self.Dense(gru2_out)).view(n, 64, 3).transpose(1, 2)  # NCL [N,3,64]
        x = F.relu(self.ConvOut1(x))
        x = upsample_steps(x, 2)
        x = torch.tanh(self.ConvOut3(x))
        return self.ConvOut4(x).reshape(n, NUM_BANDS)

    def forward_sequence(self, features, gru1_state=None, gru2_state=None):
        """Run T frames carrying the recurrent states.

        features [B,T,128] (or [B,T,1,128]), states [B,u] or None (zeros).
        Returns birds [B,T,128], final GRU1 state [B,128], final GRU2s state [B,192].
        """
        b, t = features.shape[:2]
        if gru1_state is None:
            gru1_state = features.new_zeros(b, self.GRU1_UNITS)
        if gru2_state is None:
            gru2_state = features.new_zeros(b, self.GRU2_UNITS)
        encoded = self.encode(features.reshape(b * t, NUM_BANDS)).view(b, t, 192)
        seq1, h1 = self.GRU1(encoded, gru1_state)
        seq2, h2 = self.GRU2s(torch.cat([seq1, encoded], dim=-1), gru2_state)
        birds = self.decode(seq2.reshape(b * t, self.GRU2_UNITS))
        return birds.view(b, t, NUM_BANDS), h1, h2

    def forward(self, features, gru1_state, gru2_state):
        """One frame, the exported graph: inputs and outputs in model order."""
        birds, h1, h2 = self.forward_sequence(
            features.reshape(-1, 1, NUM_BANDS), gru1_state, gru2_state)
        return birds[:, 0], h1, h2


@torch.no_grad()
def scale_output(net, factor):
    """Multiply the per-band output ("birds") by `factor` by scaling the last,
    linear layer. Zero stays zero and the plug-in's bound still clips, so a
    factor above 1 commits harder where the network already attenuates:
    a probe of the trade-off between pause depth and speech damage."""
    net.ConvOut4.weight.mul_(factor)
    net.ConvOut4.bias.mul_(factor)
    return net


def count_floats(module):
    return sum(p.numel() for p in module.parameters()) + sum(
        b.numel() for name, b in module.named_buffers() if not name.endswith("num_batches_tracked"))
