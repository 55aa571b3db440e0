/*
 * Builds one PNG picture while audio streams through: addInput feeds the input Spectrogram, and
 * addOutput feeds the output Spectrogram and a libebur128 meter that gives a loudness reading
 * every 100 ms. All audio must be added before write, because write closes both spectrograms with
 * silence, colours them on one shared 80 dB scale, draws the reading curve against the target and
 * saves the picture through a hidden temporary file. Memory stays fixed: each spectrogram keeps
 * one column per picture column and one ring of FFT input, whatever the file's length.
 */
#include "LoudnessPlot.h"

#include <UiAssets.h>
#include <ebur128.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <stdexcept>

namespace
{
constexpr int fftOrder = 11;
// 2048-sample frames: at 48 kHz a frame spans about 43 ms and the bins are 23.4 Hz apart.
constexpr int fftLength = 1 << fftOrder;
constexpr int plotLeft = 70, plotRight = 20;
// 1200 - 70 - 20 = 1110 columns, one spectrogram frame each.
constexpr int plotWidth = LoudnessPlot::width - plotLeft - plotRight;
constexpr int spectrumRows = 280;
constexpr double lowestHz = 50.0;
constexpr float dynamicRangeDb = 80.0f;
// Spacing of loudness readings; at 44.1 kHz that is 4410 samples per reading.
constexpr double readingSeconds = 0.1;
// Ends of the loudness axis; readings below the floor break the curve instead of being drawn at
// the bottom.
constexpr float loudnessFloorLufs = -50.0f, loudnessTopLufs = -5.0f;

// Row 0 is the top (highest frequency); rows are spaced logarithmically.
double frequencyOfRow (int row, double nyquist)
{
    // Runs from just under 1 at row 0 to just above 0 at the last row. At 48 kHz row 0 maps to
    // about 19.8 kHz and row 279 to about 50.5 Hz. The top is capped at 20 kHz or Nyquist,
    // whichever is lower.
    const double fraction = 1.0 - (row + 0.5) / spectrumRows;
    return lowestHz * std::pow (std::min (20000.0, nyquist) / lowestHz, fraction);
}

juce::Colour heat (float level) // 0 .. 1
{
    // Built once, on the first call, and shared by every later call.
    static const juce::ColourGradient gradient = []
    {
        juce::ColourGradient g (juce::Colour (0xff000004), 0.0f, 0.0f, juce::Colour (0xfffcffa4), 1.0f, 0.0f, false);
        g.addColour (0.25, juce::Colour (0xff420a68));
        g.addColour (0.5, juce::Colour (0xff932667));
        g.addColour (0.75, juce::Colour (0xffdd513a));
        g.addColour (0.9, juce::Colour (0xfffca50a));
        return g;
    }();
    // Levels outside 0..1 take the colour at the nearer end.
    return gradient.getColourAtPosition (juce::jlimit (0.0, 1.0, (double) level));
}

juce::Font font (float size, bool bold = false)
{
    // Both typefaces are created once from embedded font data and reused for every size.
    static const auto regular = juce::Typeface::createSystemTypefaceFor (UiAssets::Montserrat_400Regular_ttf,
                                                                         (size_t) UiAssets::Montserrat_400Regular_ttfSize);
    static const auto heavy = juce::Typeface::createSystemTypefaceFor (UiAssets::Montserrat_700Bold_ttf,
                                                                       (size_t) UiAssets::Montserrat_700Bold_ttfSize);
    return juce::Font (bold ? heavy : regular).withHeight (size);
}
} // namespace

// Power spectra of the mono mix at one frame per picture column, each frame
// centred on its column's middle sample, kept in dB per display row.
class LoudnessPlot::Spectrogram
{
public:
    // Levels start at -200 dB, so a column not yet analysed reads as far below any scale.
    Spectrogram (double sampleRate, juce::int64 lengthInSamples)
        : length (lengthInSamples), nyquist (sampleRate / 2.0), levels ((size_t) (plotWidth * spectrumRows), -200.0f)
    {
        for (int i = 0; i < fftLength; ++i)
            window[(size_t) i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / fftLength);
        for (int row = 0; row < spectrumRows; ++row)
            rowBin[(size_t) row] = juce::jlimit (1, fftLength / 2, (int) std::lround (frequencyOfRow (row, nyquist) / nyquist * fftLength / 2));
    }

    void add (const juce::AudioBuffer<float>& block, int offset, int count)
    {
        const int channels = block.getNumChannels();
        for (int i = offset; i < offset + count; ++i)
        {
            float mix = 0.0f;
            for (int c = 0; c < channels; ++c)
                mix += block.getSample (c, i);
            // Channels are averaged, so a stereo file's mono mix keeps the scale of a single
            // channel.
            ring[(size_t) (position % fftLength)] = mix / (float) channels;
            ++position;
            // The loop is a while because several columns can share one frame end. This happens at
            // the start, where frameEndFor never returns less than fftLength, and on files shorter
            // than the picture is wide.
            while (nextColumn < plotWidth && position >= frameEndFor (nextColumn))
                analyse (nextColumn++);
        }
    }

    void finish() // columns whose frames run past the end see silence there
    {
        // Pushes zeros one at a time until every column is analysed. Columns whose frames end past
        // the last real sample see zeros for their remainder.
        while (nextColumn < plotWidth)
        {
            ring[(size_t) (position % fftLength)] = 0.0f;
            ++position;
            if (position >= frameEndFor (nextColumn))
                analyse (nextColumn++);
        }
    }

    float level (int column, int row) const { return levels[(size_t) (row * plotWidth + column)]; }
    float loudest() const { return *std::max_element (levels.begin(), levels.end()); }

private:
    juce::int64 frameEndFor (int column) const
    {
        // For a 60 s file at 48 kHz (2,880,000 samples), column 0 is centred on sample 1297 and
        // its frame ends at 2321. Column 1 is centred on 3891.
        const auto centre = (juce::int64) (((double) column + 0.5) * (double) length / plotWidth);
        // A frame never ends before fftLength, so the first frames hold a full ring of real
        // samples.
        return std::max<juce::int64> (fftLength, centre + fftLength / 2);
    }

    void analyse (int column)
    {
        std::fill (work.begin(), work.end(), 0.0f);
        for (int i = 0; i < fftLength; ++i)
            work[(size_t) i] = ring[(size_t) ((position + i) % fftLength)] * window[(size_t) i];
        // JUCE's frequency-only transform works in place on an array of twice the FFT length. The
        // fill above clears what the last transform left in the upper half.
        fft.performFrequencyOnlyForwardTransform (work.data(), true);
        for (int row = 0; row < spectrumRows; ++row)
        {
            // A full-scale sine peaks near N/2 in its bin, and the Hann window halves that to
            // about N/4. Dividing by N/4 therefore puts such a sine near 0 dB.
            const float magnitude = work[(size_t) rowBin[(size_t) row]] / (fftLength / 4.0f);
            // The tiny offset keeps the logarithm finite for silence, which bottoms out at -200
            // dB.
            levels[(size_t) (row * plotWidth + column)] = 20.0f * std::log10 (magnitude + 1.0e-10f);
        }
    }

    juce::int64 length;
    double nyquist;
    juce::dsp::FFT fft { fftOrder };
    std::array<float, fftLength> window {};
    std::array<float, fftLength> ring {};
    std::array<float, 2 * fftLength> work {};
    std::array<int, spectrumRows> rowBin {};
    juce::int64 position = 0;
    int nextColumn = 0;
    std::vector<float> levels;
};

LoudnessPlot::LoudnessPlot (int numChannels, double sampleRate, juce::int64 lengthInSamples, std::optional<double> targetLufs)
    : rate (sampleRate), length (lengthInSamples), target (targetLufs),
      input (std::make_unique<Spectrogram> (sampleRate, lengthInSamples)),
      output (std::make_unique<Spectrogram> (sampleRate, lengthInSamples)),
      meter (numChannels, sampleRate, EBUR128_MODE_S),
      // A 3 s window says most about speech; on a short file it would
      // leave hardly anything to draw, so the 400 ms window stands in.
      windowSeconds ((double) lengthInSamples / sampleRate >= 6.0 ? 3.0 : 0.4),
      samplesPerReading ((int) std::lround (readingSeconds * sampleRate)),
      samplesToNextReading (samplesPerReading)
{
}

LoudnessPlot::~LoudnessPlot() = default;

void LoudnessPlot::addInput (const juce::AudioBuffer<float>& block, int offset, int count)
{
    input->add (block, offset, count);
}

void LoudnessPlot::addOutput (const juce::AudioBuffer<float>& block, int offset, int count)
{
    output->add (block, offset, count);
    while (count > 0)
    {
        // The block is split at reading boundaries, so each reading follows exactly
        // samplesPerReading more samples.
        const int n = std::min (count, samplesToNextReading);
        meter.add (block, offset, n);
        offset += n;
        count -= n;
        samplesToNextReading -= n;
        if (samplesToNextReading == 0)
        {
            // Readings whose window still reaches back before the start would
            // show a rise that is not in the audio.
            double lufs = -HUGE_VAL;
            // Reading n (counted from 0) is taken at (n + 1) × 0.1 s. With the 3 s window the
            // first real reading is therefore number 29, at 3.0 s, and the earlier ones are stored
            // as -inf. The epsilon absorbs products such as 4 × 0.1 landing a hair off.
            const bool windowFull = (double) (shortTermLufs.size() + 1) * readingSeconds >= windowSeconds - 1.0e-9;
            if (windowFull)
                windowSeconds >= 3.0 ? ebur128_loudness_shortterm (meter.state(), &lufs) : ebur128_loudness_momentary (meter.state(), &lufs);
            shortTermLufs.push_back ((float) lufs);
            samplesToNextReading = samplesPerReading;
        }
    }
}

void LoudnessPlot::write (const juce::File& file) const
{
    // write is const, but the spectrograms are reached through unique_ptr, so they can still be
    // finished here. A second call finds every column already done.
    input->finish();
    output->finish();

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff16161d));
    const auto textColour = juce::Colour (0xffd8d8e0);
    const double seconds = (double) length / rate;

    // Both spectrograms share one scale: the loudest point of either is the top.
    const float top = std::max (input->loudest(), output->loudest());
    auto drawSpectrogram = [&] (const Spectrogram& spectrogram, int y, const juce::String& title)
    {
        g.setColour (textColour);
        g.setFont (font (15.0f, true));
        g.drawText (title, plotLeft, y - 22, plotWidth, 20, juce::Justification::left);
        for (int column = 0; column < plotWidth; ++column)
            for (int row = 0; row < spectrumRows; ++row)
                image.setPixelAt (plotLeft + column, y + row,
                                  heat ((spectrogram.level (column, row) - (top - dynamicRangeDb)) / dynamicRangeDb));
        g.setFont (font (12.0f));
        for (double hz : { 100.0, 1000.0, 10000.0 })
        {
            // Rows fall in frequency from the top, so the first row at or below each mark is where
            // its label and line go.
            for (int row = 0; row < spectrumRows; ++row)
                if (frequencyOfRow (row, rate / 2.0) <= hz)
                {
                    g.setColour (textColour);
                    g.drawText (hz >= 1000.0 ? juce::String ((int) (hz / 1000.0)) + " kHz" : juce::String ((int) hz) + " Hz",
                                0, y + row - 8, plotLeft - 8, 16, juce::Justification::right);
                    g.setColour (textColour.withAlpha (0.25f));
                    g.drawHorizontalLine (y + row, (float) plotLeft, (float) (plotLeft + plotWidth));
                    break;
                }
        }
    };
    drawSpectrogram (*input, 40, "Input");
    drawSpectrogram (*output, 40 + spectrumRows + 36, "Output (same colour scale, " + juce::String ((int) dynamicRangeDb) + " dB range)");

    // Short-term loudness of the output against the target.
    const int loudnessTop = 40 + 2 * (spectrumRows + 36);
    const int loudnessHeight = height - loudnessTop - 40;
    auto yOf = [&] (float lufs)
    {
        const float clamped = juce::jlimit (loudnessFloorLufs, loudnessTopLufs, lufs);
        // -5 LUFS maps to the top and -50 LUFS to the bottom. For example, -23 LUFS lands at 672 +
        // 18 / 45 × 148 ≈ 731.
        return (float) loudnessTop + (loudnessTopLufs - clamped) / (loudnessTopLufs - loudnessFloorLufs) * (float) loudnessHeight;
    };
    g.setColour (textColour);
    g.setFont (font (15.0f, true));
    g.drawText ("Output loudness (LUFS, " + juce::String (windowSeconds >= 3.0 ? "3 s" : "400 ms") + " window)"
                    + (target ? ", target " + juce::String (*target, 0) + " LUFS" : juce::String()),
                plotLeft, loudnessTop - 22, plotWidth, 20, juce::Justification::left);
    g.setColour (juce::Colour (0xff22222c));
    g.fillRect (plotLeft, loudnessTop, plotWidth, loudnessHeight);
    g.setFont (font (12.0f));
    for (float lufs = -50.0f; lufs <= -10.0f; lufs += 10.0f)
    {
        g.setColour (textColour.withAlpha (0.2f));
        g.drawHorizontalLine ((int) yOf (lufs), (float) plotLeft, (float) (plotLeft + plotWidth));
        g.setColour (textColour);
        g.drawText (juce::String ((int) lufs), 0, (int) yOf (lufs) - 8, plotLeft - 8, 16, juce::Justification::right);
    }
    if (target)
    {
        g.setColour (juce::Colour (0xff4fc3f7));
        const float y = yOf ((float) *target);
        const float dashes[] { 8.0f, 6.0f };
        g.drawDashedLine ({ (float) plotLeft, y, (float) (plotLeft + plotWidth), y }, dashes, 2, 1.5f);
    }
    juce::Path curve;
    bool drawing = false;
    for (size_t i = 0; i < shortTermLufs.size(); ++i)
    {
        // Reading i describes audio up to (i + 1) × 0.1 s, so it is drawn at that time.
        const float x = (float) plotLeft + (float) ((double) (i + 1) * readingSeconds / seconds * plotWidth);
        if (! std::isfinite (shortTermLufs[i]) || shortTermLufs[i] < loudnessFloorLufs)
        {
            // A silent or too-quiet reading ends the current sub-path, and the next drawable
            // reading starts a new one.
            drawing = false;
            continue;
        }
        if (drawing)
            curve.lineTo (x, yOf (shortTermLufs[i]));
        else
            curve.startNewSubPath (x, yOf (shortTermLufs[i]));
        drawing = true;
    }
    g.setColour (juce::Colour (0xfffca50a));
    g.strokePath (curve, juce::PathStrokeType (2.0f));

    // Time axis under everything.
    g.setColour (textColour);
    // Tick spacing grows with the length; a 90 s file gets ticks at 0, 30, 60 and 90 s.
    const double step = seconds <= 15 ? 1.0 : seconds <= 60 ? 5.0 : seconds <= 300 ? 30.0 : seconds <= 1800 ? 120.0 : 600.0;
    for (double t = 0.0; t <= seconds; t += step)
    {
        const int x = plotLeft + (int) (t / seconds * plotWidth);
        g.drawVerticalLine (x, (float) (loudnessTop + loudnessHeight), (float) (loudnessTop + loudnessHeight + 5));
        g.drawText (juce::String (t, 0) + " s", x - 30, loudnessTop + loudnessHeight + 6, 60, 16, juce::Justification::centred);
    }

    // The PNG goes to a hidden file beside the target. The inner scope closes the stream before
    // that file replaces the target.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            throw std::runtime_error (("cannot write the picture " + file.getFullPathName()).toStdString());
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        throw std::runtime_error (("cannot write the picture " + file.getFullPathName()).toStdString());
}
