// Stored weights decode to exactly the float32 bit patterns that were
// encoded, however the writer cut the base64 text into chunks.
#include "model/ModelJson.h"
#include "spectral/model/FloatArrayDecoder.h"
#include <cstring>
#include <gtest/gtest.h>
#include <random>

TEST (WeightDecoding, EveryBitPatternSurvivesAnyChunking)
{
    // Random bit patterns include NaNs, infinities, denormals and -0. The
    // counts give all three base64 endings ("", "=", "=="); the chunk lengths
    // put group boundaries everywhere, and 1024 is what writers use.
    std::mt19937 generator (3);
    for (size_t count : { 0, 1, 2, 3, 1000, 1001, 1002 })
    {
        std::vector<float> values (count);
        for (auto& value : values)
        {
            const std::uint32_t bits = generator();
            std::memcpy (&value, &bits, sizeof (bits));
        }

        for (size_t chunkLength : { 1024, 1023, 5, 4, 1 })
        {
            const auto decoded = nn::decodeFloatArray (ModelJson::base64Chunks (values, chunkLength), "test");
            ASSERT_EQ (decoded.size(), values.size()) << count << " floats in chunks of " << chunkLength;
            // An empty vector's data() may be null, which memcmp must not get.
            EXPECT_TRUE (count == 0 || std::memcmp (decoded.data(), values.data(), count * sizeof (float)) == 0)
                << count << " floats in chunks of " << chunkLength;
        }
    }
}
