// Where input samples come out of the spectral stage for different block
// lengths, the engine's way: push a block, then pull as many as were pushed.
#include "SpectralTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace spectral_test;

namespace
{
struct ImpulseCase
{
    int blockLength;
    int impulseAt;
    int expectedDelay;
    // Input 0..1023 only reaches the output through the rising half of the
    // first analysed frame, so it comes out scaled by the window there.
    float expectedAmplitude = 1.0f;
};

class ImpulseDelay : public ::testing::TestWithParam<ImpulseCase> {};

TEST_P (ImpulseDelay, ComesOutOnceAtTheExpectedPullWithUnitAmplitude)
{
    const auto c = GetParam();
    auto enhancer = std::make_unique<SpectralEnhancer>();
    const auto settings = modulesOff();
    enhancer->settings = &settings;

    std::vector<float> input ((std::size_t) c.impulseAt + 12000, 0.0f);
    input[(std::size_t) c.impulseAt] = 1.0f;
    const auto output = runInBlocks (*enhancer, input, c.blockLength);

    const auto expectedAt = (std::size_t) (c.impulseAt + c.expectedDelay);
    EXPECT_NEAR (output[expectedAt], c.expectedAmplitude, 1e-5f);
    for (std::size_t n = 0; n < output.size(); ++n)
        if (n != expectedAt)
            ASSERT_NEAR (output[n], 0.0f, 1e-5f) << "pull " << n;
}

// The delay is 3072 for every block length, up to the engine's 4096-sample
// chunks: hosts compensate one fixed latency whatever their block size.
INSTANTIATE_TEST_SUITE_P (Cases, ImpulseDelay, ::testing::Values (
    ImpulseCase { 512, 5000, 3072 },
    ImpulseCase { 1, 5000, 3072 },
    ImpulseCase { 1024, 5000, 3072 },
    ImpulseCase { 4096, 5000, 3072 },
    ImpulseCase { 1000, 5000, 3072 },
    ImpulseCase { 441, 5000, 3072 },
    ImpulseCase { 777, 5000, 3072 },
    // Input 0..1023 is faded in by the first analysed frame's window.
    ImpulseCase { 441, 1000, 3072, (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * 1000.0 / 2048.0)) }
));

class DelayOverTime : public ::testing::TestWithParam<int> {};

TEST_P (DelayOverTime, StaysAt3072)
{
    const int blockLength = GetParam();
    auto enhancer = std::make_unique<SpectralEnhancer>();
    const auto settings = modulesOff();
    enhancer->settings = &settings;

    constexpr int spacing = 7919; // samples between impulses, well over twice the delay
    constexpr int impulses = 120;
    std::vector<float> input ((std::size_t) (spacing * (impulses + 1)), 0.0f);
    for (int i = 1; i <= impulses; ++i)
        input[(std::size_t) (i * spacing)] = 1.0f;
    const auto output = runInBlocks (*enhancer, input, blockLength);

    for (int i = 1; i <= impulses; ++i)
    {
        const auto searchFrom = output.begin() + i * spacing;
        const auto peak = std::max_element (searchFrom, searchFrom + spacing,
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); });
        const int delay = (int) (peak - searchFrom);
        EXPECT_NEAR (*peak, 1.0f, 1e-5f);
        ASSERT_EQ (delay, steadyDelay) << "impulse " << i;
    }
}

// 4096 is the longest chunk the engine hands over (maxChunkSamples); the
// output ring is sized with room to spare for it.
INSTANTIATE_TEST_SUITE_P (BlockLengths, DelayOverTime, ::testing::Values (441, 1000, 777, 4000, 4096));

// A linked engine analyses each frame half a hop after it completes.
// Switching linking on and off at any point, even between a frame and its
// deferred analysis, must still resynthesise every frame once and in order.
class LinkingSwitches : public ::testing::TestWithParam<int> {};

TEST_P (LinkingSwitches, KeepTheSignalAndItsDelay)
{
    const int blockLength = GetParam();
    auto enhancer = std::make_unique<SpectralEnhancer>();
    const auto settings = modulesOff();
    enhancer->settings = &settings;

    const auto input = noise (3 * 48000, 11, 0.5f);
    const auto output = runInBlocks (*enhancer, input, blockLength, [&] (int block) { enhancer->linked = block % 5 < 2; });

    // From the first frame that no window fades in.
    EXPECT_LE (maxDelayedError (input, output, steadyDelay, 1.0f, steadyDelay + SpectralEnhancer::hopLength), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P (BlockLengths, LinkingSwitches, ::testing::Values (64, 441, 1000, 1536));

TEST (SpectralStart, FirstFullFrameOfPullsIsExactlyZero)
{
    auto enhancer = std::make_unique<SpectralEnhancer>();
    const auto settings = modulesOff();
    enhancer->settings = &settings;

    const auto input = noise (4096, 7, 1.0f);
    const auto output = runInBlocks (*enhancer, input, 512);

    // 2048 pulls take the ring's head start of silence; the next 1024 come
    // from the all-zero frame the histories start with, carrying nothing of the input.
    for (int n = 0; n < steadyDelay; ++n)
        ASSERT_EQ (output[(std::size_t) n], 0.0f) << "pull " << n;
    EXPECT_NE (output[steadyDelay + 100], 0.0f);
}

TEST (SpectralStart, ResetRestartsTheDelayFromScratch)
{
    auto enhancer = std::make_unique<SpectralEnhancer>();
    const auto settings = modulesOff();
    enhancer->settings = &settings;

    runInBlocks (*enhancer, noise (10000, 8, 1.0f), 441);
    enhancer->reset();

    std::vector<float> input (12 * 1024, 0.0f);
    input[5000] = 1.0f;
    const auto output = runInBlocks (*enhancer, input, 512);
    EXPECT_NEAR (output[5000 + steadyDelay], 1.0f, 1e-5f);
    EXPECT_EQ (enhancer->availableSamples(), 0);
}

TEST (SpectralPull, BeyondAvailableReturnsZeroWithoutMovingTheRing)
{
    auto enhancer = std::make_unique<SpectralEnhancer>();
    const auto settings = modulesOff();
    enhancer->settings = &settings;

    const auto input = sine (6000, 1000.0, 0.8f);
    // 3073 pushes complete two frames: with the head start 4096 samples are
    // ready, the last 1024 being input 0..1023.
    for (int n = 0; n <= 3072; ++n)
        enhancer->pushSample (input[(std::size_t) n]);
    ASSERT_EQ (enhancer->availableSamples(), 4096);

    for (int n = 0; n < 4096; ++n)
        enhancer->pullSample();
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ (enhancer->pullSample(), 0.0f);
    ASSERT_EQ (enhancer->availableSamples(), 0);

    // The next frame continues exactly where the ring left off: input 1024 on.
    for (int n = 3073; n <= 4096; ++n)
        enhancer->pushSample (input[(std::size_t) n]);
    ASSERT_EQ (enhancer->availableSamples(), 1024);
    for (int n = 0; n < 1024; ++n)
        ASSERT_NEAR (enhancer->pullSample(), input[1024 + (std::size_t) n], 1e-5f) << "sample " << n;
}
}
