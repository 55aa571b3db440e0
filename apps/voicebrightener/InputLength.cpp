#include "InputLength.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace
{
// A memory-mapped reader maps the data chunk as far as the file reaches, so
// the mapped section ends at the last whole sample frame present.
std::optional<juce::int64> framesCoveredByFile (juce::AudioFormat& format, const juce::File& file)
{
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));
    if (mapped == nullptr)
        return std::nullopt;
    // An empty section cannot be mapped: no frame is present.
    return mapped->mapEntireFile() ? mapped->getMappedSection().getEnd() : 0;
}

// Decodes the whole stream, counting the samples of every frame that decodes;
// a frame cut off by the end of the file does not.
juce::int64 decodableFlacSamples (const juce::File& file)
{
    struct DecoderDeleter { void operator() (FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete (d); } };
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());
    if (decoder == nullptr)
        throw std::bad_alloc();

    FLAC__uint64 samples = 0;
    const auto countFrame = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* total)
    {
        *static_cast<FLAC__uint64*> (total) += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto ignoreError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    FLAC__stream_decoder_set_md5_checking (decoder.get(), false);
    if (FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(),
                                        countFrame, nullptr, ignoreError, &samples)
            != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return 0;
    FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    FLAC__stream_decoder_finish (decoder.get());
    return (juce::int64) samples;
}

juce::AudioFormat* formatOf (juce::AudioFormatManager& formats, const juce::AudioFormatReader& reader)
{
    for (auto* format : formats)
        if (format->getFormatName() == reader.getFormatName())
            return format;
    return nullptr;
}
} // namespace

InputLength measureInputLength (juce::AudioFormatManager& formats, const juce::File& file,
                                const juce::AudioFormatReader& reader)
{
    InputLength length;
    length.declared = reader.lengthInSamples;
    length.available = length.declared;

    if (auto* format = formatOf (formats, reader))
    {
        if (const auto covered = framesCoveredByFile (*format, file))
            length.available = *covered;
        else if (dynamic_cast<juce::FlacAudioFormat*> (format) != nullptr)
            length.available = decodableFlacSamples (file);
    }

    length.available = std::clamp<juce::int64> (length.available, 0, length.declared);
    return length;
}

juce::String describeTruncation (const juce::File& file, const InputLength& length)
{
    return file.getFileName() + " is truncated: its header declares " + juce::String (length.declared)
           + " sample frames but the file holds only " + juce::String (length.available)
           + "; only those were processed, and the output is that long";
}
