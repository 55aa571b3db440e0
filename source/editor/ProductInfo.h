#pragma once

#include <juce_core/juce_core.h>

// Names and addresses the editor shows. The version is the one the plug-in
// reports to the host.
namespace ProductInfo
{
inline constexpr const char* makerName = "Quillmark";
inline constexpr const char* productName = "VoiceBrightener";
inline constexpr const char* version = JucePlugin_VersionString;
inline constexpr const char* contactAddress = "support@quillmark.example";
inline constexpr const char* webAddress = "https://quillmark.example";

inline juce::String versionedName()
{
    return juce::String (productName) + " Version: " + version;
}
} // namespace ProductInfo
