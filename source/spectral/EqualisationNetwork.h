#pragma once

#include "spectral/BandFeatures.h"
#include "spectral/GainCurves.h"
#include "spectral/model/Model.h"

#include <array>
#include <memory>

struct ProcessingSettings;

// Runs the equalisation network once per frame on the newest band features
// and turns its output into a raw per-bin correction curve.
class EqualisationNetwork
{
public:
    static constexpr int gru1Units = 128;
    static constexpr int gru2Units = 192;

    // Checks the model's interface; throws nn::ModelLoadError if it does not fit.
    explicit EqualisationNetwork (std::unique_ptr<nn::Model> model);

    // One frame: magnitudes are bins 0..393 of the newest analysed frame.
    // Returns false while the silent-frame rule holds (the caller then clears
    // its curve); otherwise fills rawCurve, bounded by maxAttenuation.
    bool process (const float* magnitudes, const ProcessingSettings& settings, GainCurves::Curve& rawCurve) noexcept;

    // Between frames: does ahead the part of the next frame's network that
    // needs only the recurrent state (see nn::Model::precompute). The next
    // process() gives the same result with or without it.
    void prepareNextFrame() noexcept;

    // Before a frame: when the model did not run on the last one (after a
    // reset, in digital silence), brings part of its weights into the cache
    // (see nn::Model::warmWeights). While it runs every frame its weights stay
    // cached, and warming them anyway would cost a fifth of the throughput.
    void warmWeightsIfIdle (int part, int parts) noexcept
    {
        if (! modelRanLastFrame)
            model->warmWeights (part, parts);
    }

    // A frame on which its module was switched off: the model did not run.
    void skipFrame() noexcept { modelRanLastFrame = false; }

    // Clears the recurrent state.
    void reset() noexcept;

    const nn::Model& getModel() const noexcept { return *model; }

    float maxAttenuation = 8.0f;
    // Values 0..191: the second recurrent layer's state; 192..319: the first's.
    std::array<float, gru2Units + gru1Units> recurrentState {};
    int silentFrameLimit = 10;
    int silentFrameCount = 10;

private:
    // The recurrent state (non-finite values as 0) into the model's state inputs.
    void loadStateInputs() noexcept;
    // The model's inputs, in its order.
    std::array<const float*, 3> modelInputs() const noexcept;

    std::unique_ptr<nn::Model> model;
    bool modelRanLastFrame = false; // false after a reset, a silent frame or a frame switched off
    BandFeatures::Row features {};
    std::array<float, gru1Units> gru1StateInput {};
    std::array<float, gru2Units> gru2StateInput {};
    BandFeatures::Row bandOutput {};
    std::array<float, gru1Units> gru1StateOutput {};
    std::array<float, gru2Units> gru2StateOutput {};
};
