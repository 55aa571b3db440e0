#pragma once

// The current block's settings, copied from the parameters once at the top of
// every block so the engines never touch the parameter tree. Switches are
// bools, amounts 0..1, loudness amount in dB, target in LUFS, expert modes as
// whole numbers held in floats (readers truncate).
struct ProcessingSettings
{
    bool denoiseOn = true;
    float denoiseAmount = 0.0f;
    float compressorThresholdDb = -28.0f; // fixed for the processor's life
    float compressorRatio = 3.0f;         // fixed for the processor's life
    bool compressorOn = true;
    float compressorAmount = 1.0f;
    float loudnessAmount = 0.0f;          // dB
    bool loudnessOn = true;
    float eqAmount = 0.0f;
    bool eqOn = true;
    float lufsTarget = -16.0f;            // LUFS
    bool bypass = false;
    bool autoLevel = true;
    // Refreshed by the first block before anything reads them; zero until then
    // rather than indeterminate.
    float noiseExpert = 0.0f;
    float eqExpert = 0.0f;
    float compExpert = 0.0f;
    float loudnessExpert = 0.0f;
};
