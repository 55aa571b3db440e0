/*
 * Turns the inputs into BatchItems and keeps the per-output records that decide whether an item
 * can be skipped. collectBatch walks folders recursively, sorts each folder's names naturally, and
 * gives an error to any input whose output path is already taken. createFolder builds missing
 * parents recursively. OutputRecord keeps one JSON file per output in a hidden folder; isUpToDate
 * compares it with the current fingerprint and the output's size and modification time. write must
 * run once the output is final, because it records that size and time.
 */
#include "BatchFiles.h"
#include "RenderReport.h"

#include <set>

namespace
{
bool isAudioFile (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    // Compared in lowercase, so ".WAV" or ".Flac" also count.
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac";
}

bool isInside (const juce::File& file, const juce::File& folder)
{
    return file.isAChildOf (folder);
}

constexpr const char* recordFolderName = ".voicebrightener";
} // namespace

std::vector<BatchItem> collectBatch (const juce::Array<juce::File>& inputs, const juce::File& outputFolder)
{
    std::vector<BatchItem> items;
    // Holds full output paths; the first input to claim a path keeps it, and later ones become
    // error items.
    std::set<juce::String> outputsTaken;
    auto add = [&] (const juce::File& input, const juce::String& name)
    {
        BatchItem item { input, outputFolder.getChildFile (name), name, {} };
        if (! outputsTaken.insert (item.output.getFullPathName()).second)
            item.error = "another input already writes " + name;
        items.push_back (std::move (item));
    };

    for (const auto& input : inputs)
    {
        if (input.isDirectory())
        {
            auto files = input.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::noCycles);
            std::vector<juce::String> names;
            for (const auto& file : files)
            {
                const auto name = file.getRelativePathFrom (input);
                // Any path component starting with '.' hides the file. This also leaves out the
                // record folder when the output folder lies inside the input.
                const bool hidden = name.startsWithChar ('.') || name.contains ("/.");
                if (isAudioFile (file) && ! hidden && ! isInside (file, outputFolder))
                    names.push_back (name);
            }
            // Natural order puts "take2" before "take10". Sorting happens within each folder
            // input, while the inputs keep their given order.
            std::sort (names.begin(), names.end(), [] (const auto& a, const auto& b) { return a.compareNatural (b) < 0; });
            for (const auto& name : names)
                add (input.getChildFile (name), name);
        }
        else if (input.existsAsFile())
        {
            add (input, input.getFileName());
        }
        else
        {
            // A missing input gets no output path and never enters outputsTaken.
            items.push_back ({ input, {}, input.getFileName(), "input not found: " + input.getFullPathName() });
        }
    }
    return items;
}

bool createFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    const auto parent = folder.getParentDirectory();
    // At the filesystem root the parent is the folder itself, which ends the recursion.
    if (parent == folder || ! createFolder (parent))
        return false;
    // The isDirectory check covers a folder that another thread created between the check and the
    // creation.
    return folder.createDirectory().wasOk() || folder.isDirectory();
}

namespace OutputRecord
{
juce::File fileFor (const juce::File& outputFolder, const juce::String& name)
{
    return outputFolder.getChildFile (recordFolderName).getChildFile (name + ".json");
}

bool isUpToDate (const BatchItem& item, const juce::File& outputFolder, const juce::String& fingerprint)
{
    // The cheap file checks come before the record is read; an output older than its input means
    // the input has changed.
    if (! item.output.existsAsFile() || item.output.getLastModificationTime() < item.input.getLastModificationTime())
        return false;
    const auto record = juce::JSON::parse (fileFor (outputFolder, item.name));
    // Size and modification time catch an output that was altered after its record was written.
    return record["settings"].toString() == fingerprint
        && (juce::int64) record["output_bytes"] == item.output.getSize()
        && (juce::int64) record["output_modified_ms"] == item.output.getLastModificationTime().toMilliseconds();
}

juce::var previousEntry (const BatchItem& item, const juce::File& outputFolder)
{
    return juce::JSON::parse (fileFor (outputFolder, item.name))["report"];
}

void write (const BatchItem& item, const juce::File& outputFolder, const juce::String& fingerprint, const juce::var& entry)
{
    auto* record = new juce::DynamicObject();
    record->setProperty ("settings", fingerprint);
    // Taken from the finished output, so a later isUpToDate sees matching values until the file
    // changes.
    record->setProperty ("output_bytes", item.output.getSize());
    record->setProperty ("output_modified_ms", item.output.getLastModificationTime().toMilliseconds());
    record->setProperty ("report", entry);
    const auto file = fileFor (outputFolder, item.name);
    if (! createFolder (file.getParentDirectory()))
        throw std::runtime_error (("cannot create " + file.getParentDirectory().getFullPathName()).toStdString());
    const auto text = juce::JSON::toString (juce::var (record));
    RenderReport::writeAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace OutputRecord
