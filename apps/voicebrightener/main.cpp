// voicebrightener: the plug-in's processor run offline over files.
#include "Batch.h"
#include "InputLength.h"
#include "Interruption.h"
#include "OfflineRender.h"
#include "Options.h"
#include "ProcessorSetup.h"
#include "ProcessorStream.h"
#include "RenderReport.h"

#include "spectral/EmbeddedModels.h"

#include <iostream>
#include <mutex>

namespace
{
// Makes one processor from the shared setup and renders the input with it. It then prints warnings
// and the timing, and saves the state and the report if asked. It returns 0 even when it has
// warned; failures reach main as exceptions.
int runSingleFile (const Options& options, ProcessorSetup& setup, double startTime)
{
    auto processor = setup.make();
    auto request = renderRequestFor (options, options.input, options.output);
    request.plotFile = options.plotFile;
    request.showProgress = ! options.quiet;

    // renderFile gets the processor plus a lambda with which it can ask for more processors, each
    // made by the same setup.
    const auto summary = renderFile (*processor, [&] { return setup.make(); }, request);
    // This is called only after renderFile has returned, so it sees the processor as the whole
    // file left it.
    processor->publishAutomaticGain();

    // A file that ends before its declared length is only a warning: the render still counts as
    // done and the exit code stays 0.
    if (summary.isTruncated())
        std::cerr << "warning: "
                  << describeTruncation (options.input, { summary.declaredLengthInSamples, summary.lengthInSamples }) << "\n";
    if (summary.nonFiniteSamplesReplaced > 0)
        std::cerr << "warning: " << summary.nonFiniteSamplesReplaced
                  << " non-finite input samples (NaN or infinity) were treated as silence\n";
    if (! options.quiet)
    {
        // startTime is taken at the top of main, so this includes parsing and model loading, not
        // only the render. For example, 60 s of audio in 4 s prints "15.0x real time".
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
        std::cerr << RenderReport::describeOutcome (summary) << "\n"
                  << juce::String (summary.audioSeconds(), 1) << " s of audio in " << juce::String (seconds, 2) << " s: "
                  << juce::String (summary.audioSeconds() / seconds, 1) << "x real time\n";
    }

    // The state is taken after the render, so it holds what the processor ended with.
    if (options.stateToSave)
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        RenderReport::writeAtomically (*options.stateToSave, state.getData(), state.getSize());
    }
    // The report goes to the named file, or to standard output for "-", which is why
    // routeModelMessages keeps the loader's messages off standard output.
    if (options.wantsReport())
        RenderReport::write (RenderReport::entryFor (options.input, options.output, summary), options);
    return 0;
}

void routeModelMessages (bool verbose)
{
    // Standard output is the user's (pipes, --report -): the loader's progress
    // goes to standard error, and only when asked for.
    EmbeddedModels::setDefaultLogger ([verbose] (const std::string& message)
    {
        // The logger is installed even when not verbose, so every message is dropped here instead
        // of reaching the loader's own output.
        if (! verbose)
            return;
        // One static mutex is shared by every call of this lambda, so lines from concurrent
        // workers never interleave.
        static std::mutex lock; // workers load models at the same time
        std::lock_guard<std::mutex> guard (lock);
        std::cerr << message << std::endl;
    });
}
} // namespace

int main (int argc, char* argv[])
{
    // Taken first so the reported time covers argument parsing and setup too.
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parseOptions (arguments);
    // Help is checked before the error, so --help prints the usage and exits 0 even alongside a
    // bad argument.
    if (parsed.options.showHelp)
    {
        std::cout << usageText();
        return 0;
    }
    if (parsed.error.isNotEmpty())
    {
        std::cerr << "voicebrightener: " << parsed.error << "\n";
        return 1;
    }

    // This must come before ProcessorSetup, whose construction is where the models load.
    routeModelMessages (parsed.options.verbose);
    // Installed before any work, so an interruption during loading or rendering ends in the
    // Interrupted handler below with exit code 130.
    Interruption::install();
    // Parameter trees and timers need JUCE's message manager; no display is used.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    try
    {
        // Check the cheap things before the models load.
        if (! parsed.options.isBatch() && ! parsed.options.input.existsAsFile())
            throw std::runtime_error (("input file not found: " + parsed.options.input.getFullPathName()).toStdString());
        // The setup is built only after the cheap input check, and the batch and single-file paths
        // share it.
        ProcessorSetup setup (parsed.options);
        if (parsed.options.isBatch())
            return runBatch (parsed.options, setup, startTime);
        return runSingleFile (parsed.options, setup, startTime);
    }
    catch (const Interrupted&)
    {
        std::cerr << "voicebrightener: interrupted; no output was written\n";
        return 130;
    }
    catch (const std::exception& error)
    {
        std::cerr << "voicebrightener: " << error.what() << "\n";
        return 1;
    }
}
