/*
 * Runs a whole batch of files. runBatch prepares the output folder, expands the inputs into items
 * and hands them to a BatchRun. BatchRun::run starts worker threads that claim items through an
 * atomic counter. Each worker processes an item into that item's own Outcome slot, then prints its
 * progress under a shared lock. After every worker has joined, finish counts the outcomes, prints
 * the table, warnings and failures, writes the JSON report if one was asked for, and turns the
 * counts and the interruption flag into the exit status.
 */
#include "Batch.h"
#include "BatchFiles.h"
#include "InputLength.h"
#include "Interruption.h"
#include "OfflineRender.h"
#include "ProcessorStream.h"
#include "RenderReport.h"

#include <iostream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
// The enumerators index the counts array in finish, so their order fixes its five slots.
enum class Status { pending, done, skipped, failed, interrupted };

const char* statusName (Status status)
{
    switch (status)
    {
        case Status::done: return "done";
        case Status::skipped: return "skipped";
        case Status::failed: return "failed";
        case Status::interrupted: return "interrupted";
        case Status::pending: break;
    }
    // Only pending reaches here: an item that no worker took before an interruption.
    return "not started";
}

struct Outcome
{
    Status status = Status::pending;
    juce::String error;
    juce::String warning; // done, but the user should know (a truncated input)
    juce::var entry; // report entry: this run's, or the record's for a skipped file
    // audioSeconds comes from the render summary; seconds is the item's wall time in process, and
    // the two give its speed.
    double audioSeconds = 0.0, seconds = 0.0;
};

juce::String numberOrDash (const juce::var& value, int decimals)
{
    // Integer and floating values both print with the given decimals. A missing property, such as
    // on an item with no entry, prints "-".
    return value.isDouble() || value.isInt() || value.isInt64() ? juce::String ((double) value, decimals) : juce::String ("-");
}

class BatchRun
{
public:
    // options.outputDir must hold a value. The fingerprint is taken once, so every item is checked
    // and recorded against the same settings. outcomes is sized before any thread starts, so each
    // index already has its slot.
    BatchRun (const Options& o, ProcessorSetup& s, std::vector<BatchItem> batch)
        : options (o), setup (s), items (std::move (batch)), outcomes (items.size()),
          folder (*o.outputDir), fingerprint (s.fingerprint()),
          progressBar (! o.quiet && isatty (STDERR_FILENO))
    {
    }

    void run()
    {
        // hardware_concurrency may report 0, hence the floor of 1.
        const int cores = (int) std::max (1u, std::thread::hardware_concurrency());
        // options.jobs is used when positive, otherwise the core count, capped by the item count.
        // For example, 3 items with 8 cores and jobs 0 give 3 workers.
        const int jobs = std::max (1, std::min ((int) items.size(), options.jobs > 0 ? options.jobs : cores));
        std::vector<std::thread> workers;
        // Only jobs-1 threads are started, because the calling thread works as the last worker.
        for (int i = 1; i < jobs; ++i)
            workers.emplace_back ([this] { work(); });
        work();
        for (auto& worker : workers)
            worker.join();
        // Clears the progress bar line so later output starts at column 0.
        if (progressBar)
            std::cerr << "\r\033[K" << std::flush;
    }

    int finish (double startTimeMs)
    {
        // Measured from the caller's start time, so it includes any work done before the batch.
        const double wallSeconds = (juce::Time::getMillisecondCounterHiRes() - startTimeMs) / 1000.0;
        int counts[5] {};
        double audioSeconds = 0.0;
        for (const auto& outcome : outcomes)
        {
            ++counts[(int) outcome.status];
            if (outcome.status == Status::done)
                audioSeconds += outcome.audioSeconds;
        }
        // Read after every worker has joined. Items never taken stay pending and are reported
        // together with the interrupted ones.
        const bool interrupted = Interruption::flag().load();
        const int failed = counts[(int) Status::failed];

        if (! options.quiet)
            printTable();
        for (size_t i = 0; i < items.size(); ++i)
            if (outcomes[i].warning.isNotEmpty())
                std::cerr << "warning: " << outcomes[i].warning << "\n";
        if (failed > 0)
        {
            std::cerr << "voicebrightener: " << failed << (failed == 1 ? " file" : " files") << " failed:\n";
            for (size_t i = 0; i < items.size(); ++i)
                if (outcomes[i].status == Status::failed)
                    std::cerr << "  " << items[i].input.getFullPathName() << ": " << outcomes[i].error << "\n";
        }
        if (! options.quiet)
            std::cerr << items.size() << " files: " << counts[(int) Status::done] << " done, " << counts[(int) Status::skipped]
                      << " up to date, " << failed << " failed"
                      << (interrupted ? ", " + juce::String (counts[(int) Status::interrupted] + counts[(int) Status::pending]) + " interrupted or not started" : juce::String())
                      << "; " << juce::String (audioSeconds, 1) << " s of audio in " << juce::String (wallSeconds, 1) << " s: "
                      << juce::String (wallSeconds > 0 ? audioSeconds / wallSeconds : 0.0, 1) << "x real time\n";

        if (options.wantsReport())
            writeReport (counts, audioSeconds, wallSeconds, interrupted);
        if (interrupted)
        {
            std::cerr << "voicebrightener: interrupted; unfinished outputs were not written\n";
            // An interruption takes precedence over failures: 130 follows the shell convention of
            // 128 plus SIGINT.
            return 130;
        }
        return failed > 0 ? 1 : 0;
    }

private:
    void work()
    {
        for (;;)
        {
            // fetch_add hands each index to exactly one worker, so outcomes[index] is written
            // without a lock. Once the flag is set, workers stop claiming items and the rest stay
            // pending.
            const size_t index = next.fetch_add (1);
            if (index >= items.size() || Interruption::flag().load())
                return;
            process (index);
            report (index);
        }
    }

    void process (size_t index)
    {
        const auto& item = items[index];
        auto& outcome = outcomes[index];
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Items that collectBatch marked with an error (missing input or a duplicate output) fail
        // without rendering.
        if (item.error.isNotEmpty())
        {
            outcome.status = Status::failed;
            outcome.error = item.error;
            return;
        }
        // A skipped item takes its report entry from the stored record, so the table and report
        // still show its loudness.
        if (! options.force && OutputRecord::isUpToDate (item, folder, fingerprint))
        {
            outcome.status = Status::skipped;
            outcome.entry = OutputRecord::previousEntry (item, folder);
            return;
        }
        try
        {
            // createFolder accepts a folder another worker created at the same moment.
            if (! createFolder (item.output.getParentDirectory()))
                throw std::runtime_error (("cannot create folder " + item.output.getParentDirectory().getFullPathName()).toStdString());
            const auto request = renderRequestFor (options, item.input, item.output);
            // Each item gets a fresh processor; renderFile also receives a factory for any further
            // processors it needs.
            auto processor = setup.make();
            const auto summary = renderFile (*processor, [this] { return setup.make(); }, request);
            outcome.entry = RenderReport::entryFor (item.input, item.output, summary);
            outcome.audioSeconds = summary.audioSeconds();
            if (summary.isTruncated())
                outcome.warning = describeTruncation (item.input, { summary.declaredLengthInSamples, summary.lengthInSamples });
            // The record is written only after a successful render, so a failed or interrupted
            // item never leaves a record that marks it up to date. If this write throws, the item
            // counts as failed even though its output exists.
            OutputRecord::write (item, folder, fingerprint, outcome.entry);
            outcome.status = Status::done;
        }
        catch (const Interrupted&)
        {
            outcome.status = Status::interrupted;
        }
        catch (const std::exception& error)
        {
            outcome.status = Status::failed;
            outcome.error = error.what();
        }
        // Early returns above skip this line, so failed-before-start and skipped items keep
        // seconds at 0 and show no speed.
        outcome.seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    }

    // One line per file, or on a terminal a bar that counts the files.
    void report (size_t index)
    {
        // Serialises the finished counter and the writes to stderr, so lines from different
        // workers do not interleave.
        std::lock_guard<std::mutex> lock (printLock);
        // Counts completions in the order they happen, not by item index.
        ++finished;
        const auto& outcome = outcomes[index];
        // Quiet mode still shows failures and warnings.
        if (options.quiet && outcome.status != Status::failed && outcome.warning.isEmpty())
            return;

        juce::String line = "[" + juce::String (finished) + "/" + juce::String ((int) items.size()) + "] " + items[index].name + ": ";
        if (outcome.status == Status::done)
            line << "done, " << numberOrDash (outcome.entry["output"]["integrated_lufs"], 1) << " LUFS, "
                 << juce::String (outcome.seconds > 0 ? outcome.audioSeconds / outcome.seconds : 0.0, 1) << "x real time"
                 << (outcome.warning.isNotEmpty() ? "; warning: " + outcome.warning : juce::String());
        else if (outcome.status == Status::skipped)
            line << "up to date, skipped";
        else if (outcome.status == Status::failed)
            line << "FAILED: " << outcome.error;
        else
            line << statusName (outcome.status);

        if (progressBar)
        {
            // Failures and warnings get a line of their own above the bar, because the bar line is
            // overwritten in place.
            if (outcome.status == Status::failed || outcome.warning.isNotEmpty())
                std::cerr << "\r\033[K" << line << "\n";
            constexpr int width = 30;
            // Integer division rounds down: 7 of 20 files gives 30*7/20 = 10 hashes.
            const int filled = (int) (width * finished / (int) items.size());
            std::cerr << "\r\033[K[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString (" ", width - filled)
                      << "] " << finished << "/" << items.size() << " files" << std::flush;
        }
        else
        {
            std::cerr << line << "\n";
        }
    }

    void printTable() const
    {
        // Each header width matches the padding used for that column in the rows below.
        std::cerr << juce::String ("status").paddedRight (' ', 12) << juce::String ("in LUFS").paddedLeft (' ', 8)
                  << juce::String ("out LUFS").paddedLeft (' ', 10) << juce::String ("true peak").paddedLeft (' ', 11)
                  << juce::String ("speed").paddedLeft (' ', 9) << "  file\n";
        for (size_t i = 0; i < items.size(); ++i)
        {
            const auto& outcome = outcomes[i];
            const auto& entry = outcome.entry;
            // A speed appears only for done items with a positive time; others show "-".
            const auto speed = outcome.status == Status::done && outcome.seconds > 0
                                   ? juce::String (outcome.audioSeconds / outcome.seconds, 1) + "x" : juce::String ("-");
            std::cerr << juce::String (statusName (outcome.status)).paddedRight (' ', 12)
                      << numberOrDash (entry["input"]["integrated_lufs"], 1).paddedLeft (' ', 8)
                      << numberOrDash (entry["output"]["integrated_lufs"], 1).paddedLeft (' ', 10)
                      << numberOrDash (entry["output"]["true_peak_dbtp"], 1).paddedLeft (' ', 11)
                      << speed.paddedLeft (' ', 9) << "  " << items[i].name << "\n";
        }
    }

    void writeReport (const int (&counts)[5], double audioSeconds, double wallSeconds, bool interrupted) const
    {
        juce::Array<juce::var> files;
        for (size_t i = 0; i < items.size(); ++i)
        {
            const auto& outcome = outcomes[i];
            auto* object = new juce::DynamicObject();
            // Copies the entry's properties into a new object, so adding name and status below
            // leaves outcome.entry itself unchanged.
            if (auto* entry = outcome.entry.getDynamicObject())
                for (const auto& property : entry->getProperties())
                    object->setProperty (property.name, property.value);
            object->setProperty ("name", items[i].name);
            object->setProperty ("status", statusName (outcome.status));
            if (outcome.status == Status::failed)
                object->setProperty ("error", outcome.error);
            // Items with no entry (failed, interrupted or not started) still get input.file, so
            // the report names their source.
            if (! outcome.entry.isObject())
            {
                object->setProperty ("input", juce::var (new juce::DynamicObject()));
                object->getProperty ("input").getDynamicObject()->setProperty ("file", items[i].input.getFullPathName());
            }
            files.add (juce::var (object));
        }
        auto* summary = new juce::DynamicObject();
        summary->setProperty ("done", counts[(int) Status::done]);
        summary->setProperty ("up_to_date", counts[(int) Status::skipped]);
        summary->setProperty ("failed", counts[(int) Status::failed]);
        // This field is the interruption flag, not a count of unfinished items.
        summary->setProperty ("interrupted", interrupted);
        summary->setProperty ("audio_seconds", audioSeconds);
        summary->setProperty ("wall_seconds", wallSeconds);
        summary->setProperty ("realtime_factor", wallSeconds > 0 ? audioSeconds / wallSeconds : 0.0);
        auto* root = new juce::DynamicObject();
        root->setProperty ("output_dir", folder.getFullPathName());
        root->setProperty ("files", files);
        root->setProperty ("summary", juce::var (summary));
        RenderReport::write (juce::var (root), options);
    }

    const Options& options;
    ProcessorSetup& setup;
    const std::vector<BatchItem> items;
    std::vector<Outcome> outcomes; // one per item, each written by one worker only
    const juce::File folder;
    const juce::String fingerprint;
    const bool progressBar;
    // Next item index to hand out; shared by all workers.
    std::atomic<size_t> next { 0 };
    std::mutex printLock;
    // Guarded by printLock.
    int finished = 0;
};
} // namespace

int runBatch (const Options& options, ProcessorSetup& setup, double startTimeMs)
{
    const auto& folder = *options.outputDir;
    // A file at the output path is rejected before any attempt to create the folder.
    if (folder.existsAsFile())
        throw std::runtime_error (("--output-dir is a file: " + folder.getFullPathName()).toStdString());
    if (! createFolder (folder))
        throw std::runtime_error (("cannot create the output folder " + folder.getFullPathName()).toStdString());

    auto items = collectBatch (options.inputs, folder);
    // Missing inputs still produce error items, so an empty result means no input yielded any
    // item.
    if (items.empty())
        throw std::runtime_error ("no WAV, AIFF or FLAC files found in the inputs given");

    BatchRun run (options, setup, std::move (items));
    run.run();
    return run.finish (startTimeMs);
}
