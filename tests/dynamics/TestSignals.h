#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// Deterministic test signals for the dynamics and loudness tests.
namespace testsignals
{
constexpr double twoPi = 6.283185307179586;

inline std::vector<float> sine (double frequencyHz, double amplitude, double sampleRate, int length)
{
    std::vector<float> out ((size_t) length);
    for (int i = 0; i < length; ++i)
        out[(size_t) i] = (float) (amplitude * std::sin (twoPi * frequencyHz * i / sampleRate));
    return out;
}

inline std::vector<float> constant (float value, int length)
{
    return std::vector<float> ((size_t) length, value);
}

// White noise through a sum of one-pole filters whose poles are spread in
// frequency: close to -3 dB per octave over the audio band.
inline std::vector<float> pinkNoise (double amplitude, int length, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    std::vector<float> out ((size_t) length);
    for (auto& sample : out)
    {
        const double w = white (random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        sample = (float) (amplitude * pink / 5.0);
    }
    return out;
}

// Something with the structure of speech: a voiced harmonic series with a
// wandering pitch and a 4 Hz syllable envelope, breath noise between
// syllables and a pause every couple of seconds.
inline std::vector<float> speechLike (double sampleRate, int length, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> noise (0.0, 1.0);
    std::vector<float> out ((size_t) length);
    double phase = 0.0;
    double noiseState = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double pitchHz = 140.0 + 30.0 * std::sin (twoPi * 0.7 * t) + 10.0 * std::sin (twoPi * 3.1 * t);
        phase += twoPi * pitchHz / sampleRate;

        double voiced = 0.0;
        for (int harmonic = 1; harmonic <= 25; ++harmonic)
        {
            const double formant = std::exp (-std::pow ((harmonic * pitchHz - 600.0) / 400.0, 2.0))
                                 + 0.5 * std::exp (-std::pow ((harmonic * pitchHz - 1800.0) / 500.0, 2.0))
                                 + 0.1;
            voiced += formant * std::sin (harmonic * phase) / harmonic;
        }

        const double syllable = std::pow (std::max (0.0, std::sin (twoPi * 4.0 * t)), 2.0);
        const bool pause = std::fmod (t, 2.3) > 1.9;
        noiseState = 0.7 * noiseState + 0.3 * noise (random);

        out[(size_t) i] = (float) (pause ? 0.002 * noiseState : 0.25 * syllable * voiced + 0.01 * noiseState);
    }
    return out;
}

inline float levelDb (float sample) { return 20.0f * std::log10 (std::abs (sample)); }
} // namespace testsignals
