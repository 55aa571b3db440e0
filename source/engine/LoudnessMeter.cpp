/*
 * Measures momentary loudness. process splits a block into chunks that fit the work buffer.
 * measureChunk K-weights and squares a copy of each channel. accumulate adds the squares into the
 * current bin of a per-channel 3-second ring. When a bin fills, completeBin sums the last 400 ms
 * of bins into the weighted reading and clears the next bin. prepareToPlay must run first; before
 * it the work buffer is empty and process returns at once.
 */
#include "engine/LoudnessMeter.h"
#include "engine/EngineLimits.h"

#include <algorithm>
#include <cmath>

int LoudnessMeter::binRateFor (int sampleRate) noexcept
{
    // The smallest multiple of 10 from 20 up that divides the rate, so that
    // every bin holds a whole number of samples; 10 when none does.
    int rate = 20;
    // Example: 48000 and 44100 both give 20, while 22050 gives 30. The loop stops once the
    // candidate passes half the rate.
    while (sampleRate % rate != 0)
    {
        rate += 10;
        if (rate > sampleRate / 2.0)
            return 10;
    }
    return rate;
}

void LoudnessMeter::prepareToPlay (double sampleRate, int channels, int maximumBlockSize)
{
    numberOfChannels = std::max (0, channels);
    // The engine hands over chunks of up to maxChunkSamples whatever the
    // host's block size; longer blocks are measured in pieces.
    workBuffer.setSize (numberOfChannels, std::max (maximumBlockSize, maxChunkSamples));

    preFilter.prepareToPlay (sampleRate, numberOfChannels);
    highPassFilter.prepareToPlay (sampleRate, numberOfChannels);

    binRate = binRateFor ((int) sampleRate);
    // At 48 kHz this gives 60 bins of 2400 samples.
    numberOfBins = 3 * binRate;
    // At least one sample per bin, so that a nonsensical rate cannot stall process().
    samplesPerBin = std::max (1, (int) std::floor (sampleRate / binRate));
    // Exact for every multiple of 10. Example: 20 bins per second gives 8 bins, which is 19200
    // samples at 48 kHz.
    binsFor400ms = 4 * binRate / 10;
    samplesIn400ms = binsFor400ms * samplesPerBin;

    bins.assign ((size_t) (numberOfChannels * numberOfBins), 0.0);
    meanSquare400ms.assign ((size_t) numberOfChannels, 0.0);
    channelWeights.assign ((size_t) numberOfChannels, 1.0);
    // Channels 3 and 4 get the surround weight.
    for (int c = 3; c < std::min (5, numberOfChannels); ++c)
        channelWeights[(size_t) c] = 1.41; // the surround channels

    currentBin = 0;
    samplesInCurrentBin = 0;
    momentaryLoudness = -300.0f;
}

void LoudnessMeter::process (const juce::AudioBuffer<float>& block) noexcept
{
    const int capacity = workBuffer.getNumSamples();
    if (capacity <= 0)
        return;

    const int total = block.getNumSamples();
    for (int start = 0; start < total; start += capacity)
        measureChunk (block, start, std::min (capacity, total - start));
}

void LoudnessMeter::measureChunk (const juce::AudioBuffer<float>& block, int start, int count) noexcept
{
    const int channels = std::min (block.getNumChannels(), numberOfChannels);

    for (int c = 0; c < channels; ++c)
    {
        float* work = workBuffer.getWritePointer (c);
        // When the block is known silent, zeros are written instead of read, and the filters still
        // run so their state decays.
        if (block.hasBeenCleared())
            std::fill (work, work + count, 0.0f);
        else
            std::copy_n (block.getReadPointer (c, start), count, work);

        preFilter.process (work, count, c);
        highPassFilter.process (work, count, c);
        juce::FloatVectorOperations::multiply (work, work, count);
    }

    accumulate (count, channels);
}

void LoudnessMeter::accumulate (int count, int channels) noexcept
{
    int consumed = 0;
    while (consumed < count)
    {
        // Takes no more than fits in the current bin. Example: with 2000 of 2400 samples already
        // in the bin, a 512-sample chunk first adds 400 to complete it, then starts the next bin
        // with 112.
        const int n = std::min (count - consumed, samplesPerBin - samplesInCurrentBin);
        for (int c = 0; c < channels; ++c)
        {
            const float* squares = workBuffer.getReadPointer (c, consumed);
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
                sum += squares[i];
            bin (c, currentBin) += sum;
        }

        consumed += n;
        samplesInCurrentBin += n;
        // A partly filled bin carries over to the next call.
        if (samplesInCurrentBin < samplesPerBin)
            return;

        completeBin (channels);
        samplesInCurrentBin = 0;
    }
}

void LoudnessMeter::completeBin (int channels) noexcept
{
    double weightedSum = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double sum = 0.0;
        // Walks backwards from the bin just filled, wrapping at 0. Early on, the bins not yet
        // filled are still zero, yet the divisor stays the full 400 ms.
        for (int k = 0, index = currentBin; k < binsFor400ms; ++k)
        {
            sum += bin (c, index);
            index = index == 0 ? numberOfBins - 1 : index - 1;
        }
        meanSquare400ms[(size_t) c] = sum / samplesIn400ms;
        weightedSum += channelWeights[(size_t) c] * meanSquare400ms[(size_t) c];
    }

    // Zero energy gives -300 instead of the logarithm of 0.
    momentaryLoudness = weightedSum > 0.0 ? (float) std::max (-300.0, 10.0 * std::log10 (weightedSum) - 0.691)
                                          : -300.0f;

    // The next bin still holds sums from 3 s ago, so it is zeroed before anything is added to it.
    currentBin = (currentBin + 1) % numberOfBins;
    for (int c = 0; c < channels; ++c)
        bin (c, currentBin) = 0.0;
}
