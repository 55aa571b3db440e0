#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <utility>
#include <vector>

// What the user asked for on the command line.
struct Options
{
    // Single-file form: INPUT OUTPUT.
    juce::File input;
    juce::File output;
    // Batch form: --output-dir DIR INPUT... (files or folders).
    std::optional<juce::File> outputDir;
    juce::Array<juce::File> inputs;
    int jobs = 0; // 0: one per core
    bool force = false;

    std::vector<std::pair<juce::String, juce::String>> parameterSettings; // --set id=value, in order
    std::optional<juce::File> stateToLoad;
    std::optional<juce::File> stateToSave;
    std::optional<juce::File> reportFile;
    bool reportToStandardOutput = false; // --report -
    std::optional<juce::File> plotFile;
    std::optional<double> truePeakCeilingDb;
    int blockSize = 512;
    bool floatOutput = false;
    bool quiet = false;
    bool verbose = false;
    bool showHelp = false;

    bool isBatch() const noexcept { return outputDir.has_value(); }
    bool wantsReport() const noexcept { return reportFile.has_value() || reportToStandardOutput; }
};

// Parses argv; returns the options, or an error message for the user.
struct ParseResult
{
    Options options;
    juce::String error;
};

ParseResult parseOptions (const juce::StringArray& arguments);

juce::String usageText();
