#include "Options.h"

namespace
{
bool parsePositiveInt (const juce::String& text, int& result)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 7)
        return false;
    result = text.getIntValue();
    return result > 0;
}
} // namespace

juce::String usageText()
{
    return R"(Usage: voicebrightener [options] INPUT OUTPUT

Cleans up and levels recorded speech: noise reduction, automatic EQ, dynamic
reduction, loudness, limiter. Reads WAV, AIFF or FLAC (mono or stereo, any
rate) and writes the same format, rate and channel count, aligned with the
input and of the same length.

Options:
  --set ID=VALUE      set a parameter by its ID (repeatable), for example
                      --set denoising_amount=40 --set autolevel_toggle=1
  --state FILE        load a saved plug-in state before applying --set
  --save-state FILE   write the final plug-in state to FILE
  --report FILE.json  write input and output loudness and peaks as JSON
  --block-size N      host block size in samples (default 512)
  --float             write 32-bit float samples (WAV only; default 24-bit)
  --quiet             no progress bar and no summary line
  --help              show this text

Parameters (ID: range, default):
  denoising_amount 0..100 (25)    eq_amount 0..100 (50)
  compressor_amount 0..100 (25)   loudness_amount -20..40 dB (0)
  denoising_toggle, eq_toggle, compressor_toggle, loudness_toggle: 0/1 (1)
  autolevel_toggle 0/1 (0)        lufs_target 0..3 (2)
  noise_expert, eq_expert, comp_expert, loudness_expert: 0..2 (1)
  expert_toggle 0/1 (0)  bypass 0/1 (0)  link_channels 0/1 (1)

The tool's own messages go to standard error; model-loading messages go to
standard output. Exit status 0 on success, 1 on any error (nothing is
written then: the output appears only when complete).
)";
}

ParseResult parseOptions (const juce::StringArray& arguments)
{
    ParseResult result;
    auto& options = result.options;
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        auto nextValue = [&] (juce::String& value) -> bool
        {
            if (i + 1 >= arguments.size())
            {
                result.error = argument + " needs a value";
                return false;
            }
            value = arguments[++i];
            return true;
        };

        juce::String value;
        if (argument == "--help" || argument == "-h")
        {
            options.showHelp = true;
        }
        else if (argument == "--set")
        {
            if (! nextValue (value))
                return result;
            if (! value.containsChar ('=') || value.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
            {
                result.error = "--set expects ID=VALUE, got \"" + value + "\"";
                return result;
            }
            options.parameterSettings.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                                    value.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (argument == "--state" || argument == "--save-state" || argument == "--report")
        {
            if (! nextValue (value))
                return result;
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            if (argument == "--state")
                options.stateToLoad = file;
            else if (argument == "--save-state")
                options.stateToSave = file;
            else
                options.reportFile = file;
        }
        else if (argument == "--block-size")
        {
            if (! nextValue (value))
                return result;
            if (! parsePositiveInt (value, options.blockSize) || options.blockSize > 65536)
            {
                result.error = "--block-size must be a whole number from 1 to 65536, got \"" + value + "\"";
                return result;
            }
        }
        else if (argument == "--float")
        {
            options.floatOutput = true;
        }
        else if (argument == "--quiet" || argument == "-q")
        {
            options.quiet = true;
        }
        else if (argument.startsWith ("-") && argument != "-")
        {
            result.error = "unknown option " + argument + " (see --help)";
            return result;
        }
        else
        {
            positional.add (argument);
        }
    }

    if (options.showHelp)
        return result;

    if (positional.size() != 2)
    {
        result.error = positional.size() < 2 ? "expected an INPUT and an OUTPUT file (see --help)"
                                             : "too many file arguments: " + positional.joinIntoString (" ");
        return result;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    options.input = cwd.getChildFile (positional[0]);
    options.output = cwd.getChildFile (positional[1]);
    return result;
}
