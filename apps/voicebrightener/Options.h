#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <utility>
#include <vector>

// What the user asked for on the command line.
struct Options
{
    juce::File input;
    juce::File output;
    std::vector<std::pair<juce::String, juce::String>> parameterSettings; // --set id=value, in order
    std::optional<juce::File> stateToLoad;
    std::optional<juce::File> stateToSave;
    std::optional<juce::File> reportFile;
    int blockSize = 512;
    bool floatOutput = false;
    bool quiet = false;
    bool showHelp = false;
};

// Parses argv; returns the options, or an error message for the user.
struct ParseResult
{
    Options options;
    juce::String error;
};

ParseResult parseOptions (const juce::StringArray& arguments);

juce::String usageText();
