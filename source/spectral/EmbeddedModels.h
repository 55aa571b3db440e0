#pragma once

#include "spectral/model/Model.h"
#include <memory>

// The two networks' model files, compiled into the binary as text.
//
// Each file is parsed once per process, by the first call that needs it
// (from any thread; concurrent first calls wait for the one parse), and the
// immutable result is shared by every engine of every plug-in instance.
// Loader messages of that parse go to the given logger, else to the one set
// with setDefaultLogger, else to standard output. Throws nn::ModelLoadError if a file does not load (a
// build fault, never user input); a later call then tries again.
namespace EmbeddedModels
{
std::shared_ptr<const nn::ModelDefinition> noiseReductionDefinition (const nn::Model::Logger& logger = {});
std::shared_ptr<const nn::ModelDefinition> equalisationDefinition (const nn::Model::Logger& logger = {});

// A new instance (its own working memory) over the shared definition.
std::unique_ptr<nn::Model> loadNoiseReduction (const nn::Model::Logger& logger = {});
std::unique_ptr<nn::Model> loadEqualisation (const nn::Model::Logger& logger = {});

// Where the messages of parses without their own logger go, for programs
// that keep standard output for themselves. Set it before any processor is
// built; an empty logger restores standard output.
void setDefaultLogger (nn::Model::Logger logger);
} // namespace EmbeddedModels
