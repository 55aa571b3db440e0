#include "ProcessorFixture.h"

#include <cmath>
#include <limits>

// Offline callers start the automatic level at a measured gain: every engine
// starts there, with no ramp from the old gain, and the first block keeps it
// and shows it in "loudness_amount".
TEST (AutomaticLevelStart, EveryEngineStartsAtTheGainGiven)
{
    struct Case { const char* name; float startDb; float expectedDb; };
    const Case cases[] = {
        { "a gain inside the range", 9.5f, 9.5f },
        { "clamped to the top of the range", 55.0f, 40.0f },
        { "clamped to the bottom of the range", -35.0f, -20.0f },
        { "not a number starts at unity", std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorFixture fixture;
        fixture.useLayout (juce::AudioChannelSet::stereo());
        fixture.set ("autolevel_toggle", 1.0f);
        fixture.prepare();
        fixture.processor.setAutomaticLevelStart (c.startDb);
        for (auto* engine : { &fixture.processor.monoEngine, &fixture.processor.leftEngine, &fixture.processor.rightEngine })
        {
            EXPECT_FLOAT_EQ (engine->autoLevelGainDb.load(), c.expectedDb);
            EXPECT_FLOAT_EQ (engine->appliedLoudnessGain, std::pow (10.0f, c.expectedDb / 20.0f)) << "no ramp from the old gain";
        }

        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        fixture.process (silence);
        fixture.processor.publishAutomaticGain();
        EXPECT_NEAR (fixture.get ("loudness_amount"), c.expectedDb, 0.05f);
        EXPECT_FLOAT_EQ (fixture.processor.rightEngine.autoLevelGainDb.load(), c.expectedDb) << "silence does not move it";
    }
}

// Where the material's level steps, offline callers start the controller
// afresh: the trend built up from the earlier material goes, and the gain
// moves to the new start with the usual ramp rather than a jump.
TEST (AutomaticLevelStart, RestartDropsTheTrendAndRampsToTheNewGain)
{
    ProcessorFixture fixture;
    fixture.useLayout (juce::AudioChannelSet::stereo());
    fixture.set ("autolevel_toggle", 1.0f);
    fixture.prepare();
    fixture.processor.setAutomaticLevelStart (2.0f);
    for (auto* engine : { &fixture.processor.monoEngine, &fixture.processor.leftEngine, &fixture.processor.rightEngine })
    {
        engine->levelTrend = 4.0f;
        engine->trendCounter = 300;
    }

    fixture.processor.restartAutomaticLevel (-6.0f);
    for (auto* engine : { &fixture.processor.monoEngine, &fixture.processor.leftEngine, &fixture.processor.rightEngine })
    {
        EXPECT_FLOAT_EQ (engine->autoLevelGainDb.load(), -6.0f);
        EXPECT_EQ (engine->levelTrend, 0.0f);
        EXPECT_EQ (engine->trendCounter, 0);
        EXPECT_FLOAT_EQ (engine->appliedLoudnessGain, std::pow (10.0f, 2.0f / 20.0f)) << "the ramp starts from the gain applied last";
    }

    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    fixture.process (silence);
    EXPECT_FLOAT_EQ (fixture.processor.rightEngine.appliedLoudnessGain, std::pow (10.0f, -6.0f / 20.0f));
}
