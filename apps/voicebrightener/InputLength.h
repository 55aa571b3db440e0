#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// How many sample frames an input file really holds, beside the number its
// header declares. A file cut short (an interrupted copy, download or
// recording) still declares its full length, and JUCE's readers return
// silence for the missing part without a word; the tool processes only the
// frames that are there and says so.
struct InputLength
{
    juce::int64 declared = 0;  // sample frames the header declares
    juce::int64 available = 0; // sample frames present and decodable, at most declared

    bool isTruncated() const noexcept { return available < declared; }
};

// WAV and AIFF: the sample frames the file's bytes cover. FLAC: the samples
// of the frames that decode. Other formats are taken at their word.
InputLength measureInputLength (juce::AudioFormatManager& formats, const juce::File& file,
                                const juce::AudioFormatReader& reader);

// One line for standard error naming the file and both lengths.
juce::String describeTruncation (const juce::File& file, const InputLength& length);
