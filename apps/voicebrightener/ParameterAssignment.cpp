/*
 * Sets one processor parameter from user text. It looks up the ID, parses the text strictly as a
 * number or an on/off word, checks the value against the parameter's own range and step, and only
 * then sets it through its normalised 0..1 value. Every failure returns a message and leaves the
 * parameter untouched.
 */
#include "ParameterAssignment.h"

#include <cmath>

namespace
{
// Lists the IDs of every parameter that has one, in the processor's order, for the unknown-ID
// message.
juce::String knownIds (juce::AudioProcessorValueTreeState& parameters)
{
    juce::StringArray ids;
    for (auto* parameter : parameters.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->paramID);
    return ids.joinIntoString (", ");
}

bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    const auto lower = trimmed.toLowerCase();
    // The words are matched case-insensitively after trimming, so "ON" and " off " are accepted.
    if (lower == "true" || lower == "on") { value = 1.0; return true; }
    if (lower == "false" || lower == "off") { value = 0.0; return true; }

    // Every character must belong to the number: "12abc" is an error, not 12.
    auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    value = std::strtod (start, &end);
    // The parse must consume something and stop exactly at the terminator. Text such as "inf" or
    // "nan" can parse but is rejected by isfinite.
    return end != start && *end == '\0' && std::isfinite (value);
}
} // namespace

juce::String assignParameter (juce::AudioProcessorValueTreeState& parameters,
                              const juce::String& id, const juce::String& valueText)
{
    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr)
        return "unknown parameter \"" + id + "\"; known: " + knownIds (parameters);

    double value = 0.0;
    if (! parseNumber (valueText, value))
        return "parameter " + id + ": \"" + valueText + "\" is not a number";

    const auto& range = parameter->getNormalisableRange();
    if (value < range.start || value > range.end)
        return "parameter " + id + ": " + valueText + " is outside " + juce::String (range.start) + " .. "
               + juce::String (range.end);

    // A step of 1 or more counts as a whole-number parameter. For example, a toggle with interval
    // 1 rejects 0.5 even though 0.5 lies inside 0..1.
    const bool wholeNumbersOnly = range.interval >= 1.0f;
    if (wholeNumbersOnly && value != std::floor (value))
        return "parameter " + id + ": " + valueText + " must be a whole number";

    // The real value is mapped through the parameter's range to the normalised form that
    // setValueNotifyingHost expects.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    return {};
}
