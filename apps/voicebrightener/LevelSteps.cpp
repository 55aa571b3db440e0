#include "LevelSteps.h"

#include <algorithm>
#include <cmath>

namespace LevelSteps
{
std::vector<juce::int64> find (const LoudnessTrack& track, double sampleRate, double windowSeconds, double thresholdLu)
{
    const int hop = track.hopSamples();
    const int window = std::max (1, (int) std::lround (windowSeconds * sampleRate / hop));

    struct Candidate { int block; double stepLu; };
    std::vector<Candidate> candidates;
    for (int i = window; i + window <= track.numBlocks(); ++i)
    {
        const auto before = track.loudnessOf (i - window, i);
        const auto after = track.loudnessOf (i, i + window);
        if (before && after && std::abs (*after - *before) >= thresholdLu)
            candidates.push_back ({ i, std::abs (*after - *before) });
    }

    // Around a step the difference rises and falls over a window either
    // side; its peak marks the step.
    std::stable_sort (candidates.begin(), candidates.end(),
                      [] (const Candidate& a, const Candidate& b) { return a.stepLu > b.stepLu; });
    std::vector<int> chosen;
    for (const auto& candidate : candidates)
        if (std::none_of (chosen.begin(), chosen.end(), [&] (int block) { return std::abs (block - candidate.block) < window; }))
            chosen.push_back (candidate.block);
    std::sort (chosen.begin(), chosen.end());

    // The 400 ms blocks that straddle a step at sample s are s / hop to
    // s / hop + 2; the difference peaks with about half of them on either side.
    std::vector<juce::int64> positions;
    for (int block : chosen)
        positions.push_back (std::max<juce::int64> (0, (juce::int64) (block - 1) * hop));
    return positions;
}
} // namespace LevelSteps
