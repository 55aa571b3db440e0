// The model files are parsed once per process: every engine's networks share
// the immutable weights and keep their own recurrent state and working memory.
#include "spectral/EmbeddedModels.h"
#include "spectral/SpectralEnhancer.h"

#include <gtest/gtest.h>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
nn::Model::Logger quiet()
{
    return [] (const std::string&) {};
}

// A frame's worth of input for the noise-reduction model, changing per frame.
std::vector<float> features (int frame)
{
    std::vector<float> values (3 * 128);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = -6.0f + 5.0f * std::sin (0.05f * (float) i + 0.7f * (float) frame);
    return values;
}

// Runs one frame on `model`, carrying its states in `states` (GRU1, GRU2s).
std::vector<float> runFrame (nn::Model& model, int frame, std::vector<std::vector<float>>& states)
{
    const auto input = features (frame);
    const float strength = 0.5f;
    std::vector<float> bands (128), gru1 (128), gru2 (256), speech (128);
    const float* inputs[] { input.data(), &strength, states[0].data(), states[1].data() };
    float* outputs[] { bands.data(), gru1.data(), gru2.data(), speech.data() };
    model.predict (inputs, outputs);
    states = { gru1, gru2 };
    return bands;
}
} // namespace

TEST (SharedModels, EveryInstanceUsesTheOneParsedDefinition)
{
    const auto noise = EmbeddedModels::noiseReductionDefinition (quiet());
    const auto equalisation = EmbeddedModels::equalisationDefinition (quiet());
    EXPECT_EQ (noise, EmbeddedModels::noiseReductionDefinition());
    EXPECT_EQ (equalisation, EmbeddedModels::equalisationDefinition());

    SpectralEnhancer first, second;
    for (auto* enhancer : { &first, &second })
    {
        EXPECT_EQ (&enhancer->getNoiseReductionNetwork().getModel().definition(), noise.get());
        EXPECT_EQ (&enhancer->getEqualisationNetwork().getModel().definition(), equalisation.get());
    }
}

TEST (SharedModels, LaterInstancesDoNotParseAgain)
{
    // The first requests parse; nothing after them parses again.
    EmbeddedModels::noiseReductionDefinition (quiet());
    EmbeddedModels::equalisationDefinition (quiet());
    int messages = 0;
    const auto counting = [&messages] (const std::string&) { ++messages; };
    EmbeddedModels::loadNoiseReduction (counting);
    EmbeddedModels::loadEqualisation (counting);
    EmbeddedModels::equalisationDefinition (counting);
    EXPECT_EQ (messages, 0);
}

TEST (SharedModels, InstancesCreatedOnSeveralThreadsShareOneDefinition)
{
    std::vector<const nn::ModelDefinition*> seen (4, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back ([&seen, t] { seen[t] = &EmbeddedModels::loadNoiseReduction (quiet())->definition(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto* definition : seen)
        EXPECT_EQ (definition, EmbeddedModels::noiseReductionDefinition().get());
}

TEST (SharedModels, InterleavedInstancesKeepTheirOwnState)
{
    // One instance alone is the reference; two instances fed the same frames
    // in turn, with one running a different history in between, must match it.
    const auto zeroStates = [] { return std::vector<std::vector<float>> { std::vector<float> (128), std::vector<float> (256) }; };
    auto alone = EmbeddedModels::loadNoiseReduction (quiet());
    auto statesAlone = zeroStates();
    std::vector<std::vector<float>> expected;
    for (int frame = 0; frame < 5; ++frame)
        expected.push_back (runFrame (*alone, frame, statesAlone));

    auto a = EmbeddedModels::loadNoiseReduction (quiet());
    auto b = EmbeddedModels::loadNoiseReduction (quiet());
    auto statesA = zeroStates(), statesB = zeroStates();
    for (int frame = 0; frame < 5; ++frame)
    {
        const auto fromA = runFrame (*a, frame, statesA);
        runFrame (*b, 100 + frame, statesB); // another stream in between
        EXPECT_EQ (fromA, expected[(size_t) frame]) << "frame " << frame;
    }
}
