// predict() must not touch the heap: it runs on the audio thread.
#include "support/allocation/AllocationCounter.h"
#include "model/ArchitectureReplicas.h"
#include "model/ModelFiles.h"
#include "model/ReferenceMath.h"
#include "model/RunModel.h"
#include <Eigen/Core>
#include <cstdlib>

namespace
{

// Runs predict a few times under the counter, with inputs that change so any
// lazily sized scratch would show up.
long allocationsDuringPredict (nn::Model& model)
{
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    for (size_t i = 0; i < model.inputShapes().size(); ++i)
        inputs.push_back (reference::randomValues (size_t (model.inputShapes()[i].size()), 70 + std::uint32_t (i)));
    for (const auto& shape : model.outputShapes())
        outputs.emplace_back (size_t (shape.size()));
    for (auto& input : inputs)
        inputPointers.push_back (input.data());
    for (auto& output : outputs)
        outputPointers.push_back (output.data());

    ScopedAllocationCount counter;
    for (int call = 0; call < 3; ++call)
    {
        model.predict (inputPointers.data(), outputPointers.data());
        for (auto& input : inputs)
            input[0] += 0.25f;
    }
    return counter.count();
}

} // namespace

TEST (PredictRealTimeSafety, CounterSeesOperatorNewMallocAndEigen)
{
    // The volatile sink keeps the compiler from eliding the allocations.
    static void* volatile sink = nullptr;
    ScopedAllocationCount counter;

    auto* number = new int (1);
    sink = number;
    delete number;
    const long afterNew = counter.count();

    void* block = std::malloc (16);
    sink = block;
    std::free (block);
    const long afterMalloc = counter.count();

    {
        Eigen::VectorXf heapVector (1000);
        sink = heapVector.data();
    }
    const long afterEigen = counter.count();

    EXPECT_EQ (afterNew, 1);
    EXPECT_EQ (afterMalloc, 2);
    EXPECT_EQ (afterEigen, 3);
}

TEST (PredictRealTimeSafety, ReplicasPredictWithoutAllocating)
{
    for (const auto& document : { noiseReductionReplica (3), equalisationReplica (4) })
    {
        const auto model = loadQuietly (document.dump());
        EXPECT_EQ (allocationsDuringPredict (*model), 0) << model->name();
    }
}

TEST (PredictRealTimeSafety, ShippedModelsPredictWithoutAllocating)
{
    for (const char* file : { "noise_reduction.json", "equalisation.json" })
    {
        const auto text = readSourceFile (std::string ("resources/models/") + file);
        if (! text)
            GTEST_SKIP() << "resources/models/" << file << " is not there yet";
        const auto model = loadQuietly (*text);
        EXPECT_EQ (allocationsDuringPredict (*model), 0) << file;
    }
}

// Warming reads every weight line of a share: out of its ranges a sanitizer
// sees it, and it must neither allocate nor disturb what predict() gives.
TEST (PredictRealTimeSafety, WarmingTheWeightsReadsOnlyAndAllocatesNothing)
{
    for (const auto& document : { noiseReductionReplica (3), equalisationReplica (4) })
    {
        const auto model = loadQuietly (document.dump());
        std::vector<std::vector<float>> inputs;
        for (size_t i = 0; i < model->inputShapes().size(); ++i)
            inputs.push_back (reference::randomValues (size_t (model->inputShapes()[i].size()), 90 + std::uint32_t (i)));
        const auto before = predictOnce (*model, inputs);

        ScopedAllocationCount counter;
        for (const int parts : { 1, 3, 8, 100000 })
            for (int part = -1; part <= parts; ++part) // out-of-range parts do nothing
                model->warmWeights (part, parts);
        model->warmWeights (0, 0);
        EXPECT_EQ (counter.count(), 0) << model->name();

        EXPECT_EQ (predictOnce (*model, inputs), before) << model->name();
    }
}

TEST (PredictRealTimeSafety, PredictIsNoexcept)
{
    nn::Model* model = nullptr;
    static_assert (noexcept (model->predict (nullptr, nullptr)), "predict must not throw on the audio thread");
}
