/*
 * Turns the two model texts compiled in through ModelData into parsed definitions, each held in a
 * function-local static, and builds fresh nn::Model instances over them.
 */
#include "spectral/EmbeddedModels.h"

#include <ModelData.h>
#include <string_view>

namespace EmbeddedModels
{
namespace
{
std::string_view noiseReductionText()
{
    return { ModelData::noise_reduction_json, (size_t) ModelData::noise_reduction_jsonSize };
}

std::string_view equalisationText()
{
    return { ModelData::equalisation_json, (size_t) ModelData::equalisation_jsonSize };
}

// One logger for the whole process; orDefault falls back to it when the caller's logger is empty.
nn::Model::Logger& defaultLogger()
{
    static nn::Model::Logger logger;
    return logger;
}

nn::Model::Logger orDefault (const nn::Model::Logger& logger)
{
    return logger ? logger : defaultLogger();
}
} // namespace

void setDefaultLogger (nn::Model::Logger logger)
{
    defaultLogger() = std::move (logger);
}

// Function-local statics: C++ runs each initialiser once, even when several
// threads arrive together, and retries it after an exception.
std::shared_ptr<const nn::ModelDefinition> noiseReductionDefinition (const nn::Model::Logger& logger)
{
    // The logger only reaches a parse that runs; once a definition is cached, later callers'
    // loggers are not used.
    static const auto definition = nn::Model::parse (noiseReductionText(), orDefault (logger));
    return definition;
}

std::shared_ptr<const nn::ModelDefinition> equalisationDefinition (const nn::Model::Logger& logger)
{
    static const auto definition = nn::Model::parse (equalisationText(), orDefault (logger));
    return definition;
}

std::unique_ptr<nn::Model> loadNoiseReduction (const nn::Model::Logger& logger)
{
    // Every call builds a separate Model over the same shared definition.
    return std::make_unique<nn::Model> (noiseReductionDefinition (logger));
}

std::unique_ptr<nn::Model> loadEqualisation (const nn::Model::Logger& logger)
{
    return std::make_unique<nn::Model> (equalisationDefinition (logger));
}
} // namespace EmbeddedModels
