/*
 * Wraps a loaded model whose input and output shapes the constructor checks. Each frame, process
 * reads the two previous band-feature rows from a two-frame ring and adds the new row. It loads
 * the recurrent state, runs the model unless a long run of floor frames has stopped it, and stores
 * the returned state back. The new speech activity and a raw curve bounded by maxAttenuation come
 * out. recurrentState holds the second layer's state first, then the first layer's.
 */
#include "spectral/NoiseReductionNetwork.h"
#include "spectral/NetworkInterface.h"
#include "processor/ProcessingSettings.h"

#include <algorithm>

NoiseReductionNetwork::NoiseReductionNetwork (std::unique_ptr<nn::Model> loadedModel)
    : model (std::move (loadedModel))
{
    // The input order (features, strength, first state, second state) matches modelInputs. The
    // output order matches the outputs array that process passes to predict.
    requireInterface (*model, "noise-reduction",
                      { { 3, BandFeatures::numBands }, { 1, 1 }, { gru1Units }, { gru2Units } },
                      { { BandFeatures::numBands }, { gru1Units }, { gru2Units }, { BandFeatures::numBands } });
}

NoiseReductionNetwork::ModeSettings NoiseReductionNetwork::modeSettings (int mode, float amount, float current) noexcept
{
    const double a = amount;
    switch (mode)
    {
        // Example: mode 0 at amount 0.6 gives min(2.5, 1.5) = 1.5 with strength 0.9. Any amount of
        // 1 or more hits the cap.
        case 0: return { (float) std::min (2.5, 2.5 * a), 0.9f };
        case 1: return { (float) std::min (2.0, 2.0 * a), 0.7f };
        case 2: return { (float) std::min (1.5, 1.5 * a), 0.5f };
        default: return { current, 0.5f };
    }
}

void NoiseReductionNetwork::process (const float* magnitudes, const ProcessingSettings& settings,
                                     std::atomic<float>& speechActivity, GainCurves::Curve& rawCurve) noexcept
{
    const auto mode = modeSettings ((int) settings.noiseExpert, settings.denoiseAmount, maxAttenuation);
    // maxAttenuation is kept from frame to frame, so a mode outside 0..2 keeps the last bound.
    maxAttenuation = mode.maxAttenuation;
    strengthInput = mode.strength;

    BandFeatures::Row features;
    const int floorBands = BandFeatures::compute (magnitudes, features);

    // Oldest row first: the frames two back and one back, then the new one.
    constexpr int bands = BandFeatures::numBands;
    for (int row = 0; row < 2; ++row)
    {
        // Row 0 takes the frame two back and row 1 the frame one back, both read before this
        // frame's push.
        const int frame = featureHistory.frameIndexBack (2 - row);
        for (int band = 0; band < bands; ++band)
            featureInput[(size_t) (row * bands + band)] = featureHistory.magnitude (frame, band);
    }
    std::copy (features.begin(), features.end(), featureInput.begin() + 2 * bands);
    // The push comes after the reads, so the next frame sees this row one back.
    featureHistory.push (features.data(), features.data());

    // process loads the state inputs itself, so its result does not depend on whether
    // prepareNextFrame ran.
    loadStateInputs();

    // The count grows only while compute reports every band at the floor. It starts at the limit,
    // so a stream that opens in silence skips the model at once.
    silentFrameCount = floorBands == bands ? silentFrameCount + 1 : 0;
    if (silentFrameCount >= silentFrameLimit)
    {
        // Long digital silence: restart cleanly when sound returns.
        silentFrameCount = silentFrameLimit; // saturate rather than count forever
        recurrentState.fill (0.0f);
        speechActivity = 0.0f;
        rawCurve.fill (0.0f);
        modelRanLastFrame = false;
        return;
    }

    float* outputs[] { bandOutput.data(), gru1StateOutput.data(), gru2StateOutput.data(), speechPresence.data() };
    model->predict (modelInputs().data(), outputs);
    modelRanLastFrame = true;

    // The first layer's output fills values 256..383 and the second's fills 0..255, matching the
    // order loadStateInputs reads.
    std::copy (gru1StateOutput.begin(), gru1StateOutput.end(), recurrentState.begin() + gru2Units);
    std::copy (gru2StateOutput.begin(), gru2StateOutput.end(), recurrentState.begin());

    // Speech presence over bands 5..99 (about 117 Hz to 5.9 kHz at 48 kHz).
    float presence = 0.0f;
    for (int band = 5; band <= 99; ++band)
        presence = std::max (presence, speechPresence[(size_t) band]);
    const float previous = speechActivity.load();
    // Example: a presence of 1.0 after 0 gives 0.7. When presence equals the previous value,
    // nothing is stored.
    if (presence != previous)
        speechActivity = 0.7f * presence + 0.3f * previous;

    GainCurves::expandBandsToBins (bandOutput, maxAttenuation, rawCurve);
}

void NoiseReductionNetwork::prepareNextFrame() noexcept
{
    loadStateInputs();
    // This reuses the feature and strength inputs left from the last process call, together with
    // the freshly loaded state.
    model->precompute (modelInputs().data());
}

void NoiseReductionNetwork::loadStateInputs() noexcept
{
    copyStateInput (recurrentState.data() + gru2Units, gru1StateInput.data(), gru1Units);
    copyStateInput (recurrentState.data(), gru2StateInput.data(), gru2Units);
}

std::array<const float*, 4> NoiseReductionNetwork::modelInputs() const noexcept
{
    return { featureInput.data(), &strengthInput, gru1StateInput.data(), gru2StateInput.data() };
}

void NoiseReductionNetwork::reset() noexcept
{
    // After a reset the first two frames read zero feature rows. silentFrameCount and
    // speechActivity stay as they are.
    recurrentState.fill (0.0f);
    featureHistory.clear();
    modelRanLastFrame = false;
}
