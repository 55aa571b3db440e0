/*
 * Runs one mono channel through the whole chain. processBlock splits the host block into chunks.
 * Each chunk goes straight to runStages when the host rate is 44.1 or 48 kHz; otherwise it is
 * converted to the internal rate and back around runStages. prepare must come before processBlock,
 * because runStages dereferences the settings pointer that prepare stores. Within runStages the
 * order is compressor, spectral stage, loudness gain, output limiter, final clipper and then the
 * meter, whose reading feeds later automatic-level updates.
 */
#include "engine/AiAudioProcesser.h"
#include "processor/ProcessingSettings.h"

#include <algorithm>
#include <limits>

AiAudioProcesser::AiAudioProcesser()
{
    // Gives the spectral stage the address of the atomic that updateAutomaticLevel reads.
    spectral.speechActivity = &speechActivity;
    // Gives the meter a bin layout before prepare is called; prepare redoes it for one channel.
    meter.prepareToPlay (44100.0, 2, 512);
}

void AiAudioProcesser::prepare (double sampleRate, int maximumBlockSize, const ProcessingSettings& processorSettings)
{
    // A fractional rate such as 44100.5 truncates to 44100. Rates other than exactly 44100 run at
    // the 48 kHz internal rate, so the meter is prepared for 48 kHz.
    const auto truncatedRate = (int) sampleRate;
    hostSampleRate = (float) truncatedRate;
    meter.prepareToPlay (truncatedRate == 44100 ? 44100.0 : 48000.0, 1, maximumBlockSize);
    blockSize = (float) maximumBlockSize;
    settings = &processorSettings;
    restartLevelController();
    converter.prepare (truncatedRate, (int) internalSampleRate);
}

void AiAudioProcesser::reset() noexcept
{
    converter.resetInput();
    spectral.reset();
    outputStage.reset();
    restartLevelController();
}

void AiAudioProcesser::restartLevelController() noexcept
{
    // Before prepare there are no settings, so measuredLoudness keeps its value.
    if (settings != nullptr)
        measuredLoudness = settings->lufsTarget;
    levelTrend = 0.0f;
    trendCounter = 0;
    samplesSinceLevelUpdate = 0;
}

void AiAudioProcesser::processBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    if (n == 0 || buffer.getNumChannels() == 0)
        return;

    blockSize = (float) n;
    float* samples = buffer.getWritePointer (0);

    // Long host blocks run in chunks so every stage's scratch fits and the
    // worst-case cost of one call stays bounded.
    const int chunkLimit = runsAtHostRate() ? maxChunkSamples : converter.maxHostChunk();
    for (int offset = 0; offset < n; offset += chunkLimit)
    {
        const int count = std::min (chunkLimit, n - offset);
        if (runsAtHostRate())
            runStages (samples + offset, count);
        else
            processConvertedChunk (samples + offset, count);
    }
}

void AiAudioProcesser::processConvertedChunk (float* hostSamples, int hostCount) noexcept
{
    const int internalCount = converter.internalSamplesFor (hostCount);
    converter.toInternal (hostSamples, hostCount, internalWork.data(), internalCount);
    runStages (internalWork.data(), internalCount);
    converter.toHost (internalWork.data(), internalCount, hostSamples, hostCount);
}

void AiAudioProcesser::runStages (float* samples, int count) noexcept
{
    // Counted at the chain's rate whether or not the loudness stage runs;
    // saturates rather than wrapping during a very long pause of the stage.
    samplesSinceLevelUpdate = (int) std::min<long long> ((long long) samplesSinceLevelUpdate + count,
                                                         std::numeric_limits<int>::max());
    if (count <= 0)
        return;

    const auto& s = *settings;

    // Parameters are re-read every chunk, so changes take effect at the next chunk.
    if (s.compressorOn && ! s.bypass)
    {
        compressor1.updateFromSettings (s);
        compressor1.process (samples, count, true);
    }

    spectral.settings = settings;
    spectral.linked = linked; // followers apply the mid engine's curves and run no network
    spectral.analysisOnly = analysisOnly;
    // Every sample is pushed before any is pulled. In analysis-only mode the loudness, limiter,
    // clipper and meter stages are skipped.
    for (int i = 0; i < count; ++i)
        spectral.pushSample (samples[i]);
    if (analysisOnly)
        return;
    for (int i = 0; i < count; ++i)
        samples[i] = spectral.pullSample();

    if (s.loudnessOn && ! s.bypass)
    {
        if (! linked)
            updateAutomaticLevel();
        applyLoudnessGain (samples, count);
    }

    // The limiter runs even when bypassed, so its delay line keeps the same latency on both paths.
    outputStage.process (samples, count, s.bypass);

    if (! s.bypass)
        compressor2.process (samples, count, false);

    if (! linked)
    {
        // Wraps the samples as a one-channel buffer without copying; the meter filters its own
        // copy.
        float* channels[] { samples };
        const juce::AudioBuffer<float> view (channels, 1, count);
        meter.process (view);
    }
}
