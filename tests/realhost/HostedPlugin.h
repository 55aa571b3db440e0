#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <ostream>
#include <memory>
#include <vector>

// The plug-ins built on Linux, loaded from the build folder: one VST3 with
// mono and stereo layouts, and two LV2s, whose ports are fixed (mono, stereo).
enum class BuiltFormat { vst3, lv2, lv2Stereo };

// A name for test names and messages ("VST3", "LV2", "LV2Stereo").
const char* formatLabel (BuiltFormat format);

// The host's name of the plug-in format ("VST3" or "LV2").
const char* hostFormatName (BuiltFormat format);

// What hosts list the plug-in as.
const char* pluginName (BuiltFormat format);

// Channels in and out of a new instance.
int defaultChannels (BuiltFormat format);

// Test names and messages show the format by name.
inline void PrintTo (BuiltFormat format, std::ostream* stream) { *stream << formatLabel (format); }

// What the host's scan of the built bundle finds (one entry expected).
juce::OwnedArray<juce::PluginDescription> scanBuiltPlugin (BuiltFormat format);

// Instantiates the built plug-in through juce::AudioPluginFormatManager, as a
// DAW does after a scan. Returns null and sets `error` on failure.
std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (BuiltFormat format, double sampleRate,
                                                            int maximumBlockSize, juce::String& error);

// Channel layout the plug-in runs with: one or two channels in and out.
bool useChannels (juce::AudioPluginInstance& plugin, int channels);

// Readies the instance as a host does before playback, including the moment
// of message handling after which a VST3 host knows the new latency.
void prepare (juce::AudioPluginInstance& plugin, double sampleRate, int maximumBlockSize);

// Feeds `input` through the plug-in in blocks whose sizes cycle through
// `blockSizes`, as one continuous stream, and returns what came out. A block
// starting at sample s is host-bypassed when `hostBypassed (s)` is true.
juce::AudioBuffer<float> runStream (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                    const std::vector<int>& blockSizes,
                                    const std::function<bool (int)>& hostBypassed = {});

// Band-limited noise with a slow level envelope, roughly like speech in level.
juce::AudioBuffer<float> speechLikeNoise (int channels, int samples, float peak, juce::uint32 seed = 1);

// The host-visible parameter for one of the plug-in's parameter IDs.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, BuiltFormat format,
                                              const juce::String& parameterId);

// The identifier a host stores for a plug-in parameter ID (automation, projects).
juce::String hostParameterId (BuiltFormat format, const juce::String& parameterId);

// Sets a parameter as a host's automation does, from its plain value.
void setPlainValue (juce::AudioProcessorParameter& parameter, float plainValue, float minimum, float maximum);

// Largest |a[i] - b[i - delay]| over channel `channel` from sample `from` on.
float largestDelayedDifference (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input,
                                int channel, int delay, int from, int to);

// Lag in [lowest, highest] at which the output best matches the input over output samples [from, to).
int bestLag (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int channel,
             int from, int to, int lowest, int highest);

bool allFinite (const juce::AudioBuffer<float>& buffer);
