#pragma once

#include "spectral/BandFeatures.h"
#include "spectral/FrameHistory.h"
#include "spectral/GainCurves.h"
#include "spectral/model/Model.h"

#include <atomic>
#include <array>
#include <memory>

struct ProcessingSettings;

// Runs the noise-reduction network once per frame on the band features of
// the two previous frames and the newest one, and turns its output into a
// raw per-bin attenuation curve and the engine's speech activity.
class NoiseReductionNetwork
{
public:
    static constexpr int gru1Units = 128;
    static constexpr int gru2Units = 256;

    // Checks the model's interface; throws nn::ModelLoadError if it does not fit.
    explicit NoiseReductionNetwork (std::unique_ptr<nn::Model> model);

    // One frame: magnitudes are bins 0..393 of the newest analysed frame.
    // Always fills rawCurve (all zeros while the silent-frame rule holds).
    void process (const float* magnitudes, const ProcessingSettings& settings,
                  std::atomic<float>& speechActivity, GainCurves::Curve& rawCurve) noexcept;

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

    // Clears the recurrent state and the feature history.
    void reset() noexcept;

    // Mode settings for a noise expert mode and amount: the bound of the
    // curve and the network's strength input.
    struct ModeSettings { float maxAttenuation; float strength; };
    static ModeSettings modeSettings (int mode, float amount, float currentMaxAttenuation) noexcept;

    const nn::Model& getModel() const noexcept { return *model; }

    float maxAttenuation = 8.0f;
    // Values 0..255: the second recurrent layer's state; 256..383: the first's.
    std::array<float, gru2Units + gru1Units> recurrentState {};
    FrameHistory featureHistory { 2, BandFeatures::numBands };
    int silentFrameLimit = 10;
    int silentFrameCount = 10; // a stream that starts in silence does not run the network

private:
    // The recurrent state (non-finite values as 0) into the model's state inputs.
    void loadStateInputs() noexcept;
    // The model's inputs, in its order.
    std::array<const float*, 4> modelInputs() const noexcept;

    std::unique_ptr<nn::Model> model;
    bool modelRanLastFrame = false; // false after a reset, a silent frame or a frame switched off
    std::array<float, 3 * BandFeatures::numBands> featureInput {};
    float strengthInput = 0.5f;
    std::array<float, gru1Units> gru1StateInput {};
    std::array<float, gru2Units> gru2StateInput {};
    BandFeatures::Row bandOutput {}, speechPresence {};
    std::array<float, gru1Units> gru1StateOutput {};
    std::array<float, gru2Units> gru2StateOutput {};
};
