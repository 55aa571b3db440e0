#include "spectral/model/DenseLayer.h"

namespace nn
{

DenseLayer::DenseLayer (int rowCount, int inputCount, int unitCount, std::vector<float> kernelValues,
                        std::vector<float> biasValues, Activation activationToApply,
                        const float* inputData, float* outputData)
    : rows (rowCount), inputSize (inputCount), units (unitCount),
      kernel (std::move (kernelValues)), bias (std::move (biasValues)),
      activation (activationToApply), input (inputData), output (outputData)
{
}

void DenseLayer::run() noexcept
{
    const ConstMatrixMap weights (kernel.data(), inputSize, units);

    for (int row = 0; row < rows; ++row)
    {
        const ConstRowVectorMap x (input + row * inputSize, inputSize);
        RowVectorMap y (output + row * units, units);

        // A row vector times a row-major matrix: Eigen runs it as one
        // matrix-vector product over the stored weights, without temporaries.
        y.noalias() = x * weights;

        if (! bias.empty())
            y += ConstRowVectorMap (bias.data(), units);
    }

    applyActivation (activation, output, rows * units);
}

} // namespace nn
