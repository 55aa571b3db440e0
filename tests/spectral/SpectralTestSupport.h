#pragma once

#include "processor/ProcessingSettings.h"
#include "spectral/SpectralEnhancer.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace spectral_test
{
    constexpr int steadyDelay = 3072; // samples: first frame fill plus one hop of look-ahead
    constexpr double sampleRate = 48000.0;

    inline ProcessingSettings modulesOff()
    {
        ProcessingSettings s;
        s.denoiseOn = false;
        s.eqOn = false;
        s.bypass = false;
        return s;
    }

    // Runs the input through the enhancer the way the engine does: push a
    // whole block, then pull as many samples as were pushed. beforeBlock (int
    // block index) may change the enhancer's settings between blocks.
    template <typename BeforeBlock>
    std::vector<float> runInBlocks (SpectralEnhancer& enhancer, const std::vector<float>& input, int blockLength,
                                    BeforeBlock&& beforeBlock)
    {
        std::vector<float> output (input.size(), 0.0f);
        int block = 0;
        for (std::size_t start = 0; start < input.size(); start += (std::size_t) blockLength, ++block)
        {
            beforeBlock (block);
            const auto end = std::min (input.size(), start + (std::size_t) blockLength);
            for (auto i = start; i < end; ++i)
                enhancer.pushSample (input[i]);
            for (auto i = start; i < end; ++i)
                output[i] = enhancer.pullSample();
        }
        return output;
    }

    inline std::vector<float> runInBlocks (SpectralEnhancer& enhancer, const std::vector<float>& input, int blockLength)
    {
        return runInBlocks (enhancer, input, blockLength, [] (int) {});
    }

    inline std::vector<float> sine (int length, double frequencyHz, float amplitude)
    {
        std::vector<float> x ((std::size_t) length);
        for (int n = 0; n < length; ++n)
            x[(std::size_t) n] = amplitude * (float) std::sin (2.0 * M_PI * frequencyHz * n / sampleRate);
        return x;
    }

    inline std::vector<float> noise (int length, unsigned seed, float amplitude)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
        std::vector<float> x ((std::size_t) length);
        for (auto& v : x)
            v = uniform (generator);
        return x;
    }

    inline double binFrequencyHz (int bin) { return bin * sampleRate / SpectralEnhancer::frameLength; }

    // Largest |output[n] - gain * input[n - delay]| from n = from on.
    inline float maxDelayedError (const std::vector<float>& input, const std::vector<float>& output,
                                  int delay, float gain, int from)
    {
        float worst = 0.0f;
        for (std::size_t n = (std::size_t) from; n < output.size(); ++n)
            worst = std::max (worst, std::abs (output[n] - gain * input[n - (std::size_t) delay]));
        return worst;
    }
}
