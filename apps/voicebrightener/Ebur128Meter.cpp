/*
 * Wraps one libebur128 state. The constructor creates it and throws when libebur128 refuses the
 * settings. add interleaves JUCE's per-channel buffers into a reused scratch vector, because
 * libebur128 takes interleaved frames.
 */
#include "Ebur128Meter.h"

#include <stdexcept>

void Ebur128Meter::Free::operator() (ebur128_state* s) const noexcept
{
    // ebur128_destroy takes the address of the pointer.
    ebur128_destroy (&s);
}

Ebur128Meter::Ebur128Meter (int numChannels, double sampleRate, int mode)
    : meter (ebur128_init ((unsigned) numChannels, (unsigned long) sampleRate, mode)),
      channels (numChannels)
{
    if (meter == nullptr)
        throw std::runtime_error ("cannot measure loudness at this sample rate");
    // Marks the single channel as centre, so a mono file is weighted once.
    if (numChannels == 1)
        ebur128_set_channel (meter.get(), 0, EBUR128_CENTER);
}

Ebur128Meter::~Ebur128Meter() = default;

void Ebur128Meter::add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (numSamples <= 0)
        return;
    // The buffer must have at least channels channels. The scratch vector keeps its capacity, so
    // blocks of equal size do not reallocate.
    interleaved.resize ((size_t) (numSamples * channels));
    for (int c = 0; c < channels; ++c)
    {
        const float* source = buffer.getReadPointer (c, startSample);
        for (int i = 0; i < numSamples; ++i)
            interleaved[(size_t) (i * channels + c)] = source[i];
    }
    ebur128_add_frames_float (meter.get(), interleaved.data(), (size_t) numSamples);
}
