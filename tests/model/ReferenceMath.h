/*
 * Reference versions of a 2-D convolution and a Keras GRU, plus seeded random data and two gate
 * activations, written as direct loops with double accumulation so tests can compare the runtime's
 * results against them. randomValues supplies inputs and weights that repeat from run to run.
 * conv2d and gru take flat row-major vectors and return flat outputs, and conv2d also reports its
 * output size through outH and outW.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

// Plain loops written straight from the layer formulas, as an independent
// reference for the runtime's Eigen code. Tensors are row-major, channels last.
namespace reference
{

// The same seed always yields the same values, drawn uniformly between -range and range.
inline std::vector<float> randomValues (size_t count, std::uint32_t seed, float range = 1.0f)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-range, range);
    std::vector<float> values (count);
    for (auto& v : values)
        v = distribution (generator);
    return values;
}

// Keras 2's piecewise-linear sigmoid: x = 1 gives 0.7, and any x at or beyond 2.5 saturates to 1.
inline float hardSigmoidKeras2 (float x) { return std::clamp (0.2f * x + 0.5f, 0.0f, 1.0f); }
inline float sigmoid (float x) { return 1.0f / (1.0f + std::exp (-x)); }

// input (h, w, c); kernel (f, kh, kw, c); 'same' pads floor((k-1)/2) before.
inline std::vector<float> conv2d (const std::vector<float>& input, int h, int w, int c,
                                  const std::vector<float>& kernel, const std::vector<float>& bias,
                                  int f, int kh, int kw, bool same, int& outH, int& outW)
{
    // 'same' keeps the input size and 'valid' shrinks it, e.g. h = 8 with kh = 3 gives 6 rows.
    outH = same ? h : h - kh + 1;
    outW = same ? w : w - kw + 1;
    // For an even kernel the extra padding goes after: kh = 4 pads 1 row before and 2 after.
    const int top = same ? (kh - 1) / 2 : 0, left = same ? (kw - 1) / 2 : 0;

    std::vector<float> out (static_cast<size_t> (outH * outW * f));
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x)
            for (int o = 0; o < f; ++o)
            {
                // Sums run in double so the reference rounds only once, at the store; an empty
                // bias means no bias is added.
                double sum = bias.empty() ? 0.0 : bias[o];
                for (int a = 0; a < kh; ++a)
                    for (int b = 0; b < kw; ++b)
                        for (int ch = 0; ch < c; ++ch)
                        {
                            const int iy = y + a - top, ix = x + b - left;
                            // Taps that fall outside the input are skipped, which is the same as
                            // zero padding.
                            if (iy < 0 || iy >= h || ix < 0 || ix >= w)
                                continue;
                            sum += double (kernel[((o * kh + a) * kw + b) * c + ch]) * input[(iy * w + ix) * c + ch];
                        }
                out[(y * outW + x) * f + o] = float (sum);
            }
    return out;
}

// One Keras GRU over a sequence; gates z, r, h as column blocks.
inline std::vector<float> gru (const std::vector<float>& sequence, int steps, int inputSize, int units,
                               const std::vector<float>& W, const std::vector<float>& U, const std::vector<float>& bias,
                               bool resetAfter, std::vector<float> state,
                               const std::function<float (float)>& act, const std::function<float (float)>& recAct)
{
    // W is inputSize x 3u and U is u x 3u, both row-major with column blocks z, r, h. bias holds
    // 3u input biases, followed by 3u recurrent biases when resetAfter is set.
    const int u = units, cols = 3 * units;
    std::vector<float> outputs;
    for (int t = 0; t < steps; ++t)
    {
        const float* x = &sequence[static_cast<size_t> (t * inputSize)];
        auto xw = [&] (int col) {
            double s = 0;
            for (int i = 0; i < inputSize; ++i)
                s += double (x[i]) * W[i * cols + col];
            return s + bias[col];
        };
        auto hu = [&] (const std::vector<float>& h, int col) {
            double s = 0;
            for (int k = 0; k < u; ++k)
                s += double (h[k]) * U[k * cols + col];
            // Only the reset_after form adds a recurrent bias, read from the second half of bias.
            return s + (resetAfter ? bias[cols + col] : 0.0);
        };

        std::vector<float> z (u), r (u), next (u);
        for (int j = 0; j < u; ++j)
        {
            // z and r both read the previous state, so the order in which they are computed does
            // not matter.
            z[j] = recAct (float (xw (j) + hu (state, j)));
            r[j] = recAct (float (xw (u + j) + hu (state, u + j)));
        }
        std::vector<float> resetState (u);
        for (int k = 0; k < u; ++k)
            resetState[k] = r[k] * state[k];
        for (int j = 0; j < u; ++j)
        {
            // With resetAfter, r scales the whole recurrent product including its bias; otherwise
            // r scales the state before it is multiplied by U.
            const double candidateInput = resetAfter ? xw (2 * u + j) + r[j] * hu (state, 2 * u + j)
                                                     : xw (2 * u + j) + hu (resetState, 2 * u + j);
            const float m = act (float (candidateInput));
            // z interpolates between the two: z = 1 keeps the old state and z = 0 takes the
            // candidate m.
            next[j] = (1 - z[j]) * m + z[j] * state[j];
        }
        // The state is replaced only after every unit is computed, so each unit reads the previous
        // step's state. outputs stacks steps x units, and its last units values equal the final
        // state.
        state = next;
        outputs.insert (outputs.end(), state.begin(), state.end());
    }
    return outputs;
}

} // namespace reference
