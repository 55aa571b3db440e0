#pragma once

#include <Eigen/Core>

namespace nn
{

// One step of a loaded network. Its input and output buffers, weights and
// scratch memory are fixed when the model loads; run() only does arithmetic on
// them, so it is safe on the audio thread.
class Operation
{
public:
    virtual ~Operation() = default;
    virtual void run() noexcept = 0;
};

using RowMajorMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using ConstMatrixMap = Eigen::Map<const RowMajorMatrix>;
using RowVectorMap = Eigen::Map<Eigen::RowVectorXf>;
using ConstRowVectorMap = Eigen::Map<const Eigen::RowVectorXf>;
using VectorMap = Eigen::Map<Eigen::VectorXf>;
using ConstVectorMap = Eigen::Map<const Eigen::VectorXf>;

} // namespace nn
