#pragma once

#include <string>
#include <vector>

namespace nn
{

// Shape of one tensor without the batch dimension. Data is stored row-major
// with channels last, so the last dimension varies fastest.
struct TensorShape
{
    std::vector<int> dims;

    int rank() const noexcept { return static_cast<int> (dims.size()); }
    int last() const noexcept { return dims.empty() ? 1 : dims.back(); }

    // Number of floats; 1 for a scalar (rank 0).
    int size() const noexcept;

    // "3 x 128 x 1", for error messages.
    std::string toString() const;

    bool operator== (const TensorShape& other) const noexcept { return dims == other.dims; }
    bool operator!= (const TensorShape& other) const noexcept { return dims != other.dims; }
};

} // namespace nn
