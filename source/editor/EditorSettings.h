#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The editor's per-user settings file (independent of any host project):
// <user application data>/Quillmark/VoiceBrightener.settings, XML.
namespace EditorSettings
{
inline constexpr const char* uiScalingKey = "ui_scaling";
inline constexpr const char* oneTimes = "1x";
inline constexpr const char* twoTimes = "2x";

juce::PropertiesFile::Options fileOptions();
} // namespace EditorSettings
