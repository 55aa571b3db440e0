#include "BatchFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Batch workers create an output's folders when they reach it, so two of
// them often create the same new folder at the same moment. Every one of
// them must succeed: a failure there fails a file that was fine.
TEST (ConcurrentFolder, EveryWorkerCreatingTheSameTreeSucceeds)
{
    const auto base = juce::File::createTempFile ("vb-folder-test");
    constexpr int workers = 16, rounds = 100;
    int failures = 0;
    for (int round = 0; round < rounds; ++round)
    {
        const auto folder = base.getChildFile (juce::String (round)).getChildFile ("sub/deeper/deepest");
        std::atomic<int> ready { 0 };
        std::atomic<int> failed { 0 };
        std::vector<std::thread> threads;
        for (int i = 0; i < workers; ++i)
            threads.emplace_back ([&]
            {
                // All start together, to make the race likely.
                ++ready;
                while (ready.load() < workers)
                    std::this_thread::yield();
                if (! createFolder (folder))
                    ++failed;
            });
        for (auto& thread : threads)
            thread.join();
        failures += failed.load();
        EXPECT_TRUE (folder.isDirectory());
    }
    EXPECT_EQ (failures, 0);
    base.deleteRecursively();
}

TEST (ConcurrentFolder, AFileInTheWayIsAFailure)
{
    const auto base = juce::File::createTempFile ("vb-folder-test");
    ASSERT_TRUE (base.getChildFile ("taken").create().wasOk());
    EXPECT_FALSE (createFolder (base.getChildFile ("taken")));
    EXPECT_FALSE (createFolder (base.getChildFile ("taken/below")));
    EXPECT_TRUE (createFolder (base.getChildFile ("free/below")));
    base.deleteRecursively();
}
