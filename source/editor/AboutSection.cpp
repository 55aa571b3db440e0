/*
 * Builds the about section's content: a version label, a credits label and two hyperlink buttons,
 * all sharing one font size, then gives the section its fixed size. The constructor fills in texts
 * and fonts; resized places each child on fixed rows counted in lineHeight units below topMargin.
 */
#include "editor/AboutSection.h"

#include "editor/ProductInfo.h"

// The contact link's URL carries a subject built from the versioned name, escaped so its spaces
// and punctuation can sit inside the URL.
AboutSection::AboutSection()
    : contactLink ("Contact us",
                   juce::URL ("mailto:" + juce::String (ProductInfo::contactAddress)
                              + "?subject=" + juce::URL::addEscapeChars (ProductInfo::versionedName(), false))),
      webLink ("quillmark.example", juce::URL (ProductInfo::webAddress))
{
    for (auto* child : std::initializer_list<juce::Component*> {
             &versionLabel, &contactLink, &creditsLabel, &spareLabel, &webLink })
        addAndMakeVisible (child);

    const juce::Font font ((float) fontSize);
    versionLabel.setFont (font);
    creditsLabel.setFont (font);

    for (auto* link : { &contactLink, &webLink })
        link->setFont (font, false, juce::Justification::left);

    versionLabel.setText (juce::String (ProductInfo::makerName) + " " + ProductInfo::productName
                              + "\nVersion: " + ProductInfo::version,
                          juce::dontSendNotification);
    creditsLabel.setText ("Speech clean-up with two small\n"
                          "neural networks, a compressor\n"
                          "and a loudness leveller.\n"
                          "Fonts: Montserrat (SIL OFL 1.1).\n"
                          "Licensed under the GNU GPL v3.",
                          juce::dontSendNotification);

    setSize (sectionWidth, sectionHeight);
}

void AboutSection::resized()
{
    // Laid out on the section's nominal width: the window's border may make
    // the content a pixel or two narrower.
    const int width = sectionWidth;
    // Rows in lineHeight units: the version takes rows 0 to 1, the credits rows 3 to 7, and the
    // links rows 9 and 10, so with L = 12 and M = 10 the web link spans y 130 to 142, inside the
    // 160 px height.
    const int L = lineHeight, M = topMargin;

    versionLabel.setBounds (10, M, width - 20, 2 * L);
    creditsLabel.setBounds (10, 3 * L + M, width - 20, 5 * L);
    // The links sit 5 px further in than the labels but keep the same width, so they end at x 195
    // of the 200 px section.
    contactLink.setBounds (15, 9 * L + M, width - 20, L);
    webLink.setBounds (15, 10 * L + M, width - 20, L);
}
