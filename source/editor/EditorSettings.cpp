#include "editor/EditorSettings.h"

juce::PropertiesFile::Options EditorSettings::fileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "VoiceBrightener";
    options.filenameSuffix = ".settings";
    // An absolute folder wins over the macOS library sub-folder below, so on
    // macOS the file lands in ~/Library/Quillmark, on Linux in ~/.config/Quillmark.
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("Quillmark")
                             .getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}
