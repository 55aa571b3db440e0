#include "spectral/RealTransform.h"

#if JUCE_DSP_USE_STATIC_FFTW

#include <fftw3.h>

#include <mutex>
#include <new>

namespace
{
    // FFTW's planner is not thread-safe, and engines may be built on several
    // threads at once; executing separate plans is.
    std::mutex& plannerMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
}

// Out-of-place plans on buffers from FFTW's own aligned allocator, executed
// only on those buffers. FFTW's in-place real transforms of this size choose
// algorithms that allocate a scratch buffer on every execution; out-of-place
// ones do not. FFTW_ESTIMATE keeps the plan, and so the output, the same from
// run to run.
struct RealTransform::Engine
{
    explicit Engine (int order)
        : length (1 << order),
          samples (fftwf_alloc_real ((std::size_t) length)),
          bins (fftwf_alloc_complex ((std::size_t) (length / 2 + 1)))
    {
        if (samples == nullptr || bins == nullptr)
        {
            release();
            throw std::bad_alloc();
        }

        {
            std::lock_guard<std::mutex> lock (plannerMutex());
            forwardPlan = fftwf_plan_dft_r2c_1d (length, samples, bins, FFTW_ESTIMATE);
            inversePlan = fftwf_plan_dft_c2r_1d (length, bins, samples, FFTW_ESTIMATE);
        }
        if (forwardPlan == nullptr || inversePlan == nullptr)
        {
            release();
            throw std::bad_alloc();
        }
    }

    ~Engine() { release(); }

    void release() noexcept
    {
        {
            std::lock_guard<std::mutex> lock (plannerMutex());
            if (forwardPlan != nullptr) fftwf_destroy_plan (forwardPlan);
            if (inversePlan != nullptr) fftwf_destroy_plan (inversePlan);
        }
        forwardPlan = inversePlan = nullptr;
        fftwf_free (samples);
        fftwf_free (bins);
        samples = nullptr;
        bins = nullptr;
    }

    float* sampleData() noexcept { return samples; }
    std::complex<float>* binData() noexcept { return reinterpret_cast<std::complex<float>*> (bins); }

    void forward() noexcept { fftwf_execute (forwardPlan); }

    void inverse() noexcept
    {
        fftwf_execute (inversePlan);
        const float scale = 1.0f / (float) length; // FFTW leaves the inverse unscaled
        for (int i = 0; i < length; ++i)
            samples[i] *= scale;
    }

    int length;
    float* samples = nullptr;
    fftwf_complex* bins = nullptr;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};

#else

#include <juce_dsp/juce_dsp.h>

#include <vector>

// JUCE's own FFT works in place on a buffer of 2 * size floats: the samples
// at its start, the bins interleaved over it. It needs no heap at this size.
struct RealTransform::Engine
{
    explicit Engine (int order) : fft (order), buffer ((std::size_t) 2 << order, 0.0f) {}

    float* sampleData() noexcept { return buffer.data(); }
    std::complex<float>* binData() noexcept { return reinterpret_cast<std::complex<float>*> (buffer.data()); }

    void forward() noexcept { fft.performRealOnlyForwardTransform (buffer.data(), true); }
    void inverse() noexcept { fft.performRealOnlyInverseTransform (buffer.data()); }

    juce::dsp::FFT fft;
    std::vector<float> buffer;
};

#endif

RealTransform::RealTransform (int order)
    : length (1 << order),
      engine (std::make_unique<Engine> (order)),
      sampleData (engine->sampleData()),
      binData (engine->binData())
{
}

RealTransform::~RealTransform() = default;

void RealTransform::forward() noexcept
{
    engine->forward();
}

void RealTransform::inverse() noexcept
{
    engine->inverse();
}
