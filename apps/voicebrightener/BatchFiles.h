#pragma once

#include <juce_core/juce_core.h>
#include <vector>

// One file of a batch: where it comes from and where its output goes.
struct BatchItem
{
    juce::File input;
    juce::File output;
    juce::String name;  // the output's path relative to the output folder
    juce::String error; // set when the item cannot run at all
};

// Expands the INPUTs (files, or folders searched recursively for WAV, AIFF
// and FLAC) into items whose outputs keep the relative paths under
// outputFolder. Files inside the output folder are left out, so a folder can
// be processed into a subfolder of itself; inputs that are missing, or that
// would share an output with an earlier one, become items with an error.
std::vector<BatchItem> collectBatch (const juce::Array<juce::File>& inputs, const juce::File& outputFolder);

// Creates a folder and any missing parents. Workers create the same folders
// at once (two outputs in one new subfolder): a folder another worker made
// between the check and the creation counts as made, where
// juce::File::createDirectory reports "File exists" and fails the file.
bool createFolder (const juce::File& folder);

// Beside the outputs, in a hidden folder, a small record per output of the
// settings it was made with, so a later run can tell it is up to date.
namespace OutputRecord
{
juce::File fileFor (const juce::File& outputFolder, const juce::String& name);

// True when the output exists, is newer than its input, and its record says
// it was made with these settings and has not changed since.
bool isUpToDate (const BatchItem& item, const juce::File& outputFolder, const juce::String& fingerprint);

// The report entry kept with the record, for outputs that are skipped.
juce::var previousEntry (const BatchItem& item, const juce::File& outputFolder);

void write (const BatchItem& item, const juce::File& outputFolder, const juce::String& fingerprint, const juce::var& entry);
} // namespace OutputRecord
