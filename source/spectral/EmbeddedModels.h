#pragma once

#include "spectral/model/Model.h"
#include <memory>

// The two networks' model files, compiled into the binary as text.
namespace EmbeddedModels
{
// Loader messages go to standard output unless a logger is given. Throws
// nn::ModelLoadError if a file does not load (a build fault, never user input).
std::unique_ptr<nn::Model> loadNoiseReduction (nn::Model::Logger logger = {});
std::unique_ptr<nn::Model> loadEqualisation (nn::Model::Logger logger = {});
} // namespace EmbeddedModels
