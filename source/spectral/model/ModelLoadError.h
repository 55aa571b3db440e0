#pragma once

#include <stdexcept>
#include <string>

namespace nn
{

// Thrown by Model::load for any file it cannot run exactly as written; the
// message names the layer (where there is one) and what is wrong with it.
class ModelLoadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace nn
