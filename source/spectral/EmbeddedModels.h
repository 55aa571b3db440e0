#pragma once

#include "spectral/model/Model.h"
#include <memory>

// The two networks' model files, compiled into the binary as text.
//
// Each file is parsed once per process, by the first call that needs it
// (from any thread; concurrent first calls wait for the one parse), and the
// immutable result is shared by every engine of every plug-in instance.
// Loader messages of that parse go to the given logger, or to standard
// output without one. Throws nn::ModelLoadError if a file does not load (a
// build fault, never user input); a later call then tries again.
namespace EmbeddedModels
{
std::shared_ptr<const nn::ModelDefinition> noiseReductionDefinition (const nn::Model::Logger& logger = {});
std::shared_ptr<const nn::ModelDefinition> equalisationDefinition (const nn::Model::Logger& logger = {});

// A new instance (its own working memory) over the shared definition.
std::unique_ptr<nn::Model> loadNoiseReduction (const nn::Model::Logger& logger = {});
std::unique_ptr<nn::Model> loadEqualisation (const nn::Model::Logger& logger = {});
} // namespace EmbeddedModels
