/*
 * Wraps the equalisation model. The constructor checks its input and output shapes. process turns
 * each frame's magnitudes into band features, feeds them to the model with both recurrent states,
 * stores the states it returns and expands its band output into a per-bin curve. prepareNextFrame
 * loads the same state inputs early so the model can precompute, and reset clears the state.
 */
#include "spectral/EqualisationNetwork.h"
#include "spectral/NetworkInterface.h"
#include "processor/ProcessingSettings.h"

#include <algorithm>

EqualisationNetwork::EqualisationNetwork (std::unique_ptr<nn::Model> loadedModel)
    : model (std::move (loadedModel))
{
    requireInterface (*model, "equalisation",
                      { { 1, BandFeatures::numBands }, { gru1Units }, { gru2Units } },
                      { { BandFeatures::numBands }, { gru1Units }, { gru2Units } });
}

bool EqualisationNetwork::process (const float* magnitudes, const ProcessingSettings& settings,
                                   GainCurves::Curve& rawCurve) noexcept
{
    // The amount bounds how far a band may be lowered; raises stay unbounded.
    maxAttenuation = settings.eqAmount * 1.2f;

    const int floorBands = BandFeatures::compute (magnitudes, features);

    loadStateInputs();

    // A frame counts as silent only when all 128 bands sit at the floor, and any other frame
    // restarts the count. Because the count starts at the limit, a silent first frame is skipped
    // at once. After that, with the limit at 10, the tenth silent frame in a row stops the model.
    // The count is then held at the limit so that later silent frames stay skipped.
    silentFrameCount = floorBands == BandFeatures::numBands ? silentFrameCount + 1 : 0;
    if (silentFrameCount >= silentFrameLimit)
    {
        silentFrameCount = silentFrameLimit;
        recurrentState.fill (0.0f);
        modelRanLastFrame = false;
        return false;
    }

    float* outputs[] { bandOutput.data(), gru1StateOutput.data(), gru2StateOutput.data() };
    model->predict (modelInputs().data(), outputs);
    modelRanLastFrame = true;

    // The returned states go back into recurrentState in its layout, the first layer's after
    // gru2Units and the second's at the start, where the next loadStateInputs reads them.
    std::copy (gru1StateOutput.begin(), gru1StateOutput.end(), recurrentState.begin() + gru2Units);
    std::copy (gru2StateOutput.begin(), gru2StateOutput.end(), recurrentState.begin());

    GainCurves::expandBandsToBins (bandOutput, maxAttenuation, rawCurve);
    return true;
}

void EqualisationNetwork::prepareNextFrame() noexcept
{
    loadStateInputs();
    model->precompute (modelInputs().data());
}

void EqualisationNetwork::loadStateInputs() noexcept
{
    copyStateInput (recurrentState.data() + gru2Units, gru1StateInput.data(), gru1Units);
    copyStateInput (recurrentState.data(), gru2StateInput.data(), gru2Units);
}

std::array<const float*, 3> EqualisationNetwork::modelInputs() const noexcept
{
    return { features.data(), gru1StateInput.data(), gru2StateInput.data() };
}

void EqualisationNetwork::reset() noexcept
{
    // silentFrameCount is left as it is, so a reset does not change how soon silence stops the
    // model.
    recurrentState.fill (0.0f);
    modelRanLastFrame = false;
}
