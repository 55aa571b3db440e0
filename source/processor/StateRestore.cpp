#include "processor/StateRestore.h"
#include "processor/ParameterLayout.h"

#include <charconv>
#include <cmath>

namespace
{
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// ValueTrees hold no text, and ValueTree::fromXml asserts on it.
void removeTextElements (juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        removeTextElements (*child);
}
} // namespace

namespace StateRestore
{
std::optional<double> finiteNumber (const juce::String& text)
{
    // std::from_chars ignores the C locale, which may use a decimal comma.
    auto digits = text.trim().toStdString();
    if (! digits.empty() && digits.front() == '+')
        digits.erase (0, 1);
    double value = 0.0;
    const auto* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars (digits.data(), end, value);
    if (digits.empty() || error != std::errc() || stop != end || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<juce::ValueTree> treeToRestore (juce::XmlElement& document,
                                              juce::AudioProcessorValueTreeState& parameters)
{
    if (! document.hasTagName (stateTreeType.toString()))
        return std::nullopt;
    removeTextElements (document);
    auto tree = juce::ValueTree::fromXml (document);

    // The framework applies every child whose id names a parameter, whatever its type.
    bool anyUsable = false;
    for (auto entry : tree)
    {
        const auto id = entry[idProperty].toString();
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr || ! entry.hasProperty (valueProperty))
            continue;

        const auto range = parameters.getParameterRange (id);
        if (const auto number = finiteNumber (entry[valueProperty].toString()))
        {
            // Clamped here as the framework would, and before the conversion
            // to float, which is undefined for doubles beyond float's range.
            entry.setProperty (valueProperty, (float) juce::jlimit ((double) range.start, (double) range.end, *number), nullptr);
            anyUsable = true;
        }
        else
        {
            entry.setProperty (valueProperty, parameters.getRawParameterValue (id)->load(), nullptr);
        }
    }
    if (! anyUsable)
        return std::nullopt;
    return tree;
}
} // namespace StateRestore
