#pragma once

// The element-wise activations the shipped networks use. A header of its
// own, with no includes, because the kernel files compiled with wider
// instructions need it too (see kernels/KernelSet.h).

namespace nn
{

enum class Activation
{
    linear,
    relu,
    sigmoid,
    hardSigmoid, // Keras 2 form: clip (0.2 x + 0.5, 0, 1)
    tanh
};

} // namespace nn
