/*
 * Wraps one VocalixAudioProcessor and an empty MIDI buffer for the processor tests. set writes a
 * parameter in real units through the host-notifying path, get reads the tree's raw value,
 * useLayout gives input and output the same channel set, and prepare passes rate and block size
 * the way a host would. Tests call useLayout and set before prepare, then feed blocks through
 * process.
 */
#pragma once

#include "processor/ParameterIds.h"
#include "processor/VocalixAudioProcessor.h"
#include <gtest/gtest.h>

// A processor with helpers to set parameters by ID and run blocks.
struct ProcessorFixture
{
    VocalixAudioProcessor processor;
    juce::MidiBuffer midi;

    void set (const char* id, float value)
    {
        auto* parameter = processor.getParameterTree().getParameter (id);
        // A gtest fatal assert in a void helper returns only from set, so an unknown ID is
        // reported and the test carries on.
        ASSERT_NE (parameter, nullptr) << id;
        // setValueNotifyingHost takes a 0–1 value, so the real-unit value is normalised through
        // the parameter's own range.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float get (const char* id)
    {
        return processor.getParameterTree().getRawParameterValue (id)->load();
    }

    void useLayout (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }

    void prepare (double rate = 48000.0, int blockSize = 512)
    {
        // The rate and block size are stored on the processor first, so they are already in place
        // when prepareToPlay runs.
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    void process (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); }
};
