#pragma once

#include <complex>
#include <memory>

// A real-input transform of one power-of-two size that owns its buffers.
// Everything it needs is made in the constructor, so forward() and inverse()
// never touch the heap and can run on the audio thread.
//
// Conventions are those of juce::dsp::FFT's real-only transforms: the forward
// transform is unnormalised; the inverse is scaled by 1/size and ignores the
// imaginary parts of the DC and Nyquist bins.
//
// FFTW computes it when the build uses FFTW, JUCE's own FFT otherwise.
class RealTransform
{
public:
    explicit RealTransform (int order);
    ~RealTransform();

    RealTransform (const RealTransform&) = delete;
    RealTransform& operator= (const RealTransform&) = delete;

    int size() const noexcept { return length; }
    int numBins() const noexcept { return length / 2 + 1; }

    // size() samples, read by forward() and written by inverse().
    float* samples() noexcept { return sampleData; }
    // numBins() bins, written by forward() and read by inverse().
    std::complex<float>* bins() noexcept { return binData; }

    // The two buffers may share memory, and each transform may overwrite its
    // input: fill the input buffer completely before every call.
    void forward() noexcept;
    void inverse() noexcept;

private:
    struct Engine;

    int length;
    std::unique_ptr<Engine> engine;
    float* sampleData = nullptr;
    std::complex<float>* binData = nullptr;
};
