/*
 * Turns the command-line arguments into an Options value or a message for the user, and supplies
 * the help text. parseOptions walks the arguments once. Options that take a value consume the next
 * argument, anything not starting with '-' is collected as a positional name, and the first error
 * returns at once. After the loop it picks the batch form (when --output-dir was given) or the
 * single-file form and checks which options and how many names that form allows. --help skips
 * those checks. Every path is resolved against the current working directory.
 */
#include "Options.h"

namespace
{
// Accepts only decimal digits, at most seven of them, so the value stays below 10,000,000 and
// getIntValue cannot overflow an int. Zero passes the character check but fails `result > 0`. For
// example "0512" gives 512 and true, "-3" fails on the '-', and "" fails at once.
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
    // The parameter list in this text is only text: parseOptions never checks --set IDs or values
    // against it.
    return R"(Usage: voicebrightener [options] INPUT OUTPUT
       voicebrightener [options] --output-dir DIR INPUT...

Cleans up and levels recorded speech: noise reduction, automatic EQ, dynamic
reduction, loudness, limiter. Reads WAV, AIFF or FLAC (mono or stereo, any
rate) and writes the same format, rate and channel count, aligned with the
input and of the same length.

The second form processes many files: each INPUT is a file or a folder
(searched recursively for .wav, .aif, .aiff and .flac); outputs keep their
paths relative to the folder given, under DIR. Outputs that are newer than
their input and were made with the same settings are skipped.

Options:
  --set ID=VALUE      set a parameter by its ID (repeatable), for example
                      --set denoising_amount=40 --set autolevel_toggle=1
  --state FILE        load a saved plug-in state before applying --set
  --save-state FILE   write the final plug-in state to FILE (single file)
  --report FILE.json  write loudness and peaks as JSON (one entry per file
                      in batch form); "-" writes it to standard output
  --true-peak DB      keep the output's true peak at or below DB dBTP with a
                      look-ahead limiter (off by default), e.g. --true-peak -1
  --plot FILE.png     draw input and output spectrograms and the output's
                      short-term loudness (single file)
  --output-dir DIR    batch form: write the outputs under DIR
  --jobs N            batch form: files processed in parallel (default: cores)
  --force             batch form: process files even when up to date
  --block-size N      host block size in samples (default 512)
  --float             write 32-bit float samples (WAV only; default 24-bit)
  --quiet             no progress and no summary, only errors
  --verbose           also show the model loader's messages
  --help              show this text

With autolevel_toggle=1 the file is measured first and the automatic level
starts where the file needs it, so the output lands on the loudness target.

Parameters (ID: range, default):
  denoising_amount 0..100 (25)    eq_amount 0..100 (50)
  compressor_amount 0..100 (25)   loudness_amount -20..40 dB (0)
  denoising_toggle, eq_toggle, compressor_toggle, loudness_toggle: 0/1 (1)
  autolevel_toggle 0/1 (0)        lufs_target 0..3 (2): -14, -16, -23, -27 LUFS
  noise_expert, eq_expert, comp_expert, loudness_expert: 0..2 (1)
  expert_toggle 0/1 (0)  bypass 0/1 (0)  link_channels 0/1 (1)

Messages, progress and summaries go to standard error; standard output carries
only what is asked for (--report -). Exit status 0 on success, 1 if any file
failed (nothing is written for it: an output appears only when complete),
130 when interrupted.
)";
}

// Values are stored as they arrive, so a repeated option such as --jobs or --plot keeps its last
// value. Parsing stops at the first error, and the partly filled options come back with it.
ParseResult parseOptions (const juce::StringArray& arguments)
{
    ParseResult result;
    auto& options = result.options;
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // Consumes the following argument by advancing the loop index, so the value is never seen
        // again as an option or a positional name. On the last argument it records "<option> needs
        // a value", and the caller must return straight away.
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
            // Requires a '=' with a non-empty ID before it, while the value may be empty. Only the
            // first '=' splits, so "a=b=c" gives ID "a" and value "b=c", and "=5" is rejected.
            if (! value.containsChar ('=') || value.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
            {
                result.error = "--set expects ID=VALUE, got \"" + value + "\"";
                return result;
            }
            // Settings stay in command-line order, duplicates included, so a later --set of the
            // same ID is applied after an earlier one.
            options.parameterSettings.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                                    value.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (argument == "--state" || argument == "--save-state" || argument == "--report" || argument == "--plot"
                 || argument == "--output-dir")
        {
            if (! nextValue (value))
                return result;
            // Resolved at parse time against the working directory. For --report "-" this File is
            // built but then ignored.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            // Only --report reaches the last two branches, where "-" means standard output rather
            // than a file named "-".
            if (argument == "--state")
                options.stateToLoad = file;
            else if (argument == "--save-state")
                options.stateToSave = file;
            else if (argument == "--plot")
                options.plotFile = file;
            else if (argument == "--output-dir")
                options.outputDir = file;
            else if (value == "-")
                options.reportToStandardOutput = true;
            else
                options.reportFile = file;
        }
        else if (argument == "--jobs")
        {
            if (! nextValue (value))
                return result;
            // parsePositiveInt rejects 0, so the default of one job per core cannot be asked for
            // explicitly. The allowed range is 1..1024.
            if (! parsePositiveInt (value, options.jobs) || options.jobs > 1024)
            {
                result.error = "--jobs must be a whole number from 1 to 1024, got \"" + value + "\"";
                return result;
            }
        }
        else if (argument == "--true-peak")
        {
            if (! nextValue (value))
                return result;
            // Parsed before it is validated, but stored only after the check passes. The character
            // check rejects forms such as "1e-3" or "-1dB". For example "-1" is stored as -1.0,
            // while "3" is rejected for being above 0.
            const auto ceiling = value.trim().getDoubleValue();
            if (! value.trim().containsOnly ("-+.0123456789") || value.trim().isEmpty() || ceiling < -30.0 || ceiling > 0.0)
            {
                result.error = "--true-peak expects a ceiling in dBTP from -30 to 0, got \"" + value + "\"";
                return result;
            }
            options.truePeakCeilingDb = ceiling;
        }
        else if (argument == "--force")
        {
            options.force = true;
        }
        else if (argument == "--verbose" || argument == "-v")
        {
            options.verbose = true;
        }
        else if (argument == "--block-size")
        {
            if (! nextValue (value))
                return result;
            // Allowed range is 1..65536 samples, checked with the same digit-only rule as --jobs.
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
            // Any other argument starting with '-' is unknown. A lone "-" falls through and is
            // treated as a positional name.
            result.error = "unknown option " + argument + " (see --help)";
            return result;
        }
        else
        {
            // Positional names keep their order, which decides INPUT versus OUTPUT in the
            // single-file form.
            positional.add (argument);
        }
    }

    // --help returns before the form checks, so "--help" with no file names is not an error.
    if (options.showHelp)
        return result;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (options.isBatch())
    {
        // The checks are tried in order and only the first failing one becomes the error message.
        if (positional.isEmpty())
            result.error = "--output-dir needs at least one INPUT file or folder (see --help)";
        else if (options.stateToSave)
            result.error = "--save-state works on a single file only";
        else if (options.plotFile)
            result.error = "--plot works on a single file only";
        // Each name is resolved but not checked here for existence or for being a file or a
        // folder.
        for (const auto& name : positional)
            options.inputs.add (cwd.getChildFile (name));
        return result;
    }
    // jobs stays 0 unless --jobs was given, so this catches either batch-only option used without
    // --output-dir.
    if (options.jobs > 0 || options.force)
    {
        result.error = "--jobs and --force need --output-dir";
        return result;
    }

    // Exactly two names are required. For example three names give "too many file arguments: a b
    // c".
    if (positional.size() != 2)
    {
        result.error = positional.size() < 2 ? "expected an INPUT and an OUTPUT file (see --help)"
                                             : "too many file arguments: " + positional.joinIntoString (" ");
        return result;
    }

    // Nothing checks here that the input exists or that the output's folder does.
    options.input = cwd.getChildFile (positional[0]);
    options.output = cwd.getChildFile (positional[1]);
    return result;
}
