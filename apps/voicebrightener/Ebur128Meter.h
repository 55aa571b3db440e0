#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>
#include <vector>

#include <ebur128.h>

// One libebur128 state, fed from JUCE buffers, with the channels counted as
// the tool counts them: a mono file is one speaker in front of the listener,
// counted once.
class Ebur128Meter
{
public:
    // mode: libebur128's EBUR128_MODE_* flags.
    Ebur128Meter (int numChannels, double sampleRate, int mode);
    ~Ebur128Meter();

    void add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    ebur128_state* state() const noexcept { return meter.get(); }
    int numChannels() const noexcept { return channels; }

private:
    struct Free { void operator() (ebur128_state*) const noexcept; };
    std::unique_ptr<ebur128_state, Free> meter;
    int channels;
    std::vector<float> interleaved;
};
