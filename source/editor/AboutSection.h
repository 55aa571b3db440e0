#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The about window's content: name and version, credits, a contact link
// and a link to the maker's web site.
class AboutSection : public juce::Component
{
public:
    static constexpr int sectionWidth = 200;
    static constexpr int sectionHeight = 160;

    AboutSection();

    void resized() override;

    juce::Label versionLabel;
    juce::HyperlinkButton contactLink;
    juce::Label creditsLabel;
    juce::Label spareLabel;  // kept empty and unplaced
    juce::HyperlinkButton webLink;

private:
    int fontSize = 12;    // px, every font in the section
    int lineHeight = 12;  // px, vertical layout unit
    int topMargin = 10;   // px
};
