#include "platform/MixLimiter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using platform::MixLimiter;

// One input alone at full scale is a sum within it: whatever its shape, the
// limiter hands it on bit for bit, only later by its look-ahead.
TEST(MixLimiter, AFullScaleInputPassesBitForBit)
{
    constexpr int kFrames = 4410;
    MixLimiter limiter;
    ASSERT_TRUE(limiter.Prepare(2, 44100, kFrames));
    // A square wave from one end of 16 bits to the other, 441 Hz.
    std::vector<int32_t> sum(size_t(kFrames) * 2);
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] = (i / 100) % 2 ? 32767 : -32768;
    std::vector<int16_t> out(sum.size());
    std::vector<int16_t> all;
    for (int block = 0; block < 3; ++block) {
        limiter.Process(sum.data(), out.data(), kFrames);
        all.insert(all.end(), out.begin(), out.end());
    }
    const size_t delay = size_t(limiter.Delay()) * 2;
    ASSERT_GT(delay, 0u);
    for (size_t i = delay; i < all.size(); ++i)
        ASSERT_EQ(all[i], sum[(i - delay) % sum.size()]) << "sample " << i;
}

} // namespace
