#include "TestSignals.h"
#include "engine/AiAudioProcesser.h"
#include "processor/ProcessingSettings.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

// Every global allocation in this executable is counted while a test holds
// an AllocationWatch, so the audio-thread calls can prove they allocate nothing.
namespace
{
std::atomic<bool> watching { false };
std::atomic<int> allocationsSeen { 0 };

void* countedAllocation (std::size_t size)
{
    if (watching.load (std::memory_order_relaxed))
        allocationsSeen.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAllocation (std::size_t size, std::align_val_t alignment)
{
    if (watching.load (std::memory_order_relaxed))
        allocationsSeen.fetch_add (1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t> (alignment);
    const auto rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocation (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocation (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return countedAlignedAllocation (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return countedAlignedAllocation (size, alignment); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace
{
struct AllocationWatch
{
    AllocationWatch() { allocationsSeen = 0; watching = true; }
    ~AllocationWatch() { watching = false; }
    int count() const { return allocationsSeen.load(); }
};

TEST (DynamicsNoAllocationTest, TheWatchSeesAnAllocation)
{
    AllocationWatch watch;
    auto p = std::make_unique<int> (3);
    EXPECT_EQ (watch.count(), 1);
}

TEST (DynamicsNoAllocationTest, StagesProcessWithoutAllocating)
{
    ProcessingSettings settings;
    auto engine = std::make_unique<AiAudioProcesser>();
    engine->settings = &settings;
    CompressorStage compressor;
    auto clipper = CompressorStage::makeFinalClipper();
    OutputLimiter limiter;
    LoudnessMeter meter;
    meter.prepareToPlay (48000.0, 1, 512);
    auto signal = testsignals::speechLike (48000.0, 3 * maxChunkSamples, 21);
    settings.loudnessExpert = 1.0f;
    engine->speechActivity = 1.0f;

    AllocationWatch watch;
    for (int count : { 1, 512, maxChunkSamples, 3 * maxChunkSamples })
    {
        compressor.updateFromSettings (settings);
        compressor.process (signal.data(), count, true);
        limiter.process (signal.data(), count, false);
        limiter.process (signal.data(), count, true);
        clipper.process (signal.data(), count, false);

        // The engine hands the meter a one-channel view of its chunk.
        float* channels[] { signal.data() };
        const juce::AudioBuffer<float> view (channels, 1, count);
        meter.process (view);

        engine->samplesSinceLevelUpdate += count;
        engine->updateAutomaticLevel();
        settings.loudnessAmount += 1.0f;
        settings.autoLevel = ! settings.autoLevel;
        engine->applyLoudnessGain (signal.data(), count);
    }
    limiter.reset();
    EXPECT_EQ (watch.count(), 0);
}
} // namespace
