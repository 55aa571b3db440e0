#pragma once

#include <Eigen/Core>
#include <cstddef>
#include <vector>

namespace nn
{

// One model instance's memory: every tensor and scratch buffer at an offset
// fixed when the model loads, plus index scratch for the matrix kernels.
struct Workspace
{
    float* arena = nullptr;
    int* indices = nullptr;

    float* at (int offset) const noexcept { return arena + offset; }
};

// A stretch of weights an operation reads (see Model::warmWeights).
struct WeightRange
{
    const float* data = nullptr;
    std::size_t floats = 0;
};

// One step of a loaded network. It holds its weights (shared by every
// instance of the model, so it never changes after loading) and the offsets
// of its buffers; run() only does arithmetic in the instance's workspace, so
// it is safe on the audio thread.
class Operation
{
public:
    virtual ~Operation() = default;
    virtual void run (const Workspace& workspace) const noexcept = 0;

    // Work of the next run() that needs only the model's inputs, done ahead
    // of it (see Model::precompute). run() must give the same result whether
    // or not this ran, and whatever the inputs were meanwhile.
    virtual void precompute (const Workspace&) const noexcept {}

    // Appends the weights run() and precompute() stream (small vectors may be left out).
    virtual void listWeights (std::vector<WeightRange>&) const {}
};

using ConstVectorMap = Eigen::Map<const Eigen::VectorXf>;
using VectorMap = Eigen::Map<Eigen::VectorXf>;

} // namespace nn
