#include "spectral/EmbeddedModels.h"

#include <ModelData.h>
#include <string_view>

namespace EmbeddedModels
{
std::unique_ptr<nn::Model> loadNoiseReduction (nn::Model::Logger logger)
{
    return nn::Model::load (std::string_view (ModelData::noise_reduction_json, (size_t) ModelData::noise_reduction_jsonSize),
                            std::move (logger));
}

std::unique_ptr<nn::Model> loadEqualisation (nn::Model::Logger logger)
{
    return nn::Model::load (std::string_view (ModelData::equalisation_json, (size_t) ModelData::equalisation_jsonSize),
                            std::move (logger));
}
} // namespace EmbeddedModels
