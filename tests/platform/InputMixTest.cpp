#include "platform/InputMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace {

using platform::InputMix;

constexpr double kPi = 3.14159265358979323846;
constexpr int kLoud = 8000; // each tone's amplitude

// One input on a clock of its own: a tone, handed over in the server's
// fragments (`burst` of them at once) whenever its clock has made them.
struct STone {
    STone(int rate, int hz, double ppm, int frames, int burst = 1, int width = 1, int amplitude = kLoud)
        : clock(1.0 + ppm * 1e-6)
        , fragment(frames * burst)
        , channels(width)
        , block(size_t(fragment * channels))
    {
        // One whole number of its cycles, so that hours of it cost nothing
        // to make and never drift.
        cycle.resize(size_t(rate / std::gcd(rate, hz)));
        for (size_t i = 0; i < cycle.size(); ++i)
            cycle[i] = int16_t(std::lround(amplitude * std::sin(2 * kPi * hz * double(i) / rate)));
    }
    // Pushes what its clock has made by `now`, in frames of ours.
    void Feed(InputMix& mix, int input, int64_t now)
    {
        while (double(made + fragment) <= double(now) * clock) {
            for (int i = 0; i < fragment; ++i)
                for (int c = 0; c < channels; ++c)
                    block[size_t(i * channels + c)] = cycle[size_t(made + i) % cycle.size()];
            mix.Push(input, block.data(), fragment);
            made += fragment;
        }
    }
    double clock;
    int fragment;
    int channels;
    int64_t made = 0;
    std::vector<int16_t> cycle;
    std::vector<int16_t> block;
};

// A narrow notch: twice at each tone's frequency, what is left of two pure
// tones is the mix's own noise, and a step in the waveform (a frame dropped
// or repeated) stands out as a click of all frequencies.
struct SNotch {
    SNotch(double hz, int rate)
    {
        const double w = 2 * kPi * hz / rate;
        const double r = 1 - kPi * 30.0 / rate; // 30 Hz wide
        b1 = -2 * std::cos(w);
        a1 = r * b1;
        a2 = r * r;
    }
    double operator()(double x)
    {
        const double y = x + b1 * x1 + x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    double b1, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Two inputs on clocks of their own, 440 Hz and 660 Hz, mixed at unity on
// the program's clock in 50 ms pulls for a long broadcast, faster than
// real time.
struct SDriftCase {
    const char* name;
    int rate;
    double ppm440; // how much faster each input's clock runs than ours
    double ppm660;
    int fragment440; // frames the server hands over at a time
    int fragment660;
    int minutes;
    int burst440 = 1; // its fragments come this many at once (a busy server)
    int channels = 1;
    int replacedAtMinute = 0; // the 660 Hz device is replaced then by one this much off ours
    double ppmReplaced = 0;
    double pitchPpm = 300; // how far the ratio may wander off the clock
};

class InputMixDrift : public testing::TestWithParam<SDriftCase> { };

TEST_P(InputMixDrift, HoldsABoundedBacklogWithoutAClick)
{
    const SDriftCase& c = GetParam();
    const int period = c.rate / 20;
    const int cushion = c.rate * 40 / 1000;
    InputMix mix;
    ASSERT_TRUE(mix.Prepare(2, c.channels, c.rate, cushion, c.rate));
    const int32_t gains[2] = { InputMix::kUnity, InputMix::kUnity };
    STone tones[2] = { STone(c.rate, 440, c.ppm440, c.fragment440, c.burst440, c.channels),
        STone(c.rate, 660, c.ppm660, c.fragment660, 1, c.channels) };
    SNotch notches[4] = { { 440 * tones[0].clock, c.rate }, { 440 * tones[0].clock, c.rate },
        { 660 * tones[1].clock, c.rate }, { 660 * tones[1].clock, c.rate } };
    std::vector<int16_t> out(size_t(period * c.channels));
    // Past the first minute the clocks are found; from there on, each
    // 100 ms window of what the notches leave is measured against the
    // tones, and each input's backlog after a pull against its cushion.
    int64_t settled = int64_t(c.rate) * 60;
    double residual = 0;
    double worst = 0;
    int farthest[2] = { 0, 0 };
    double wandered[2] = { 0, 0 };
    for (int64_t now = period; now <= int64_t(c.rate) * 60 * c.minutes; now += period) {
        if (c.replacedAtMinute > 0 && now == int64_t(c.rate) * 60 * c.replacedAtMinute) {
            // Its clock is new: found again within a minute.
            mix.Restart(1);
            tones[1] = STone(c.rate, 660, c.ppmReplaced, c.fragment660, 1, c.channels);
            tones[1].made = int64_t(double(now) * tones[1].clock);
            notches[2] = notches[3] = SNotch(660 * tones[1].clock, c.rate);
            settled = now + int64_t(c.rate) * 60;
        }
        for (int i = 0; i < 2; ++i)
            tones[i].Feed(mix, i, now);
        mix.Pull(out.data(), period, gains);
        for (int f = 0; f < period; ++f) {
            double x = out[size_t(f * c.channels)];
            for (SNotch& notch : notches)
                x = notch(x);
            residual += x * x;
        }
        if (now <= settled) {
            residual = 0;
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            farthest[i] = std::max(farthest[i], std::abs(mix.Backlog(i) - mix.Cushion(i)));
            wandered[i] = std::max(wandered[i], std::abs(mix.InputStats(i).ratio - tones[i].clock));
        }
        if (now % (2 * period) == 0) {
            worst = std::max(worst, residual / (2.0 * period) / (double(kLoud) * kLoud));
            residual = 0;
        }
    }
    EXPECT_LT(10 * std::log10(worst), -60.0);
    for (int i = 0; i < 2; ++i) {
        const InputMix::Stats stats = mix.InputStats(i);
        EXPECT_EQ(stats.resets, 0u) << i;
        EXPECT_EQ(stats.underruns, 0u) << i;
        // The ratio found each clock and stays within half a cent of it;
        // the backlog stays within a burst of fragments of the cushion, a
        // third of it to spare, and held at most a pull more while it
        // filled its cushion.
        // Its cushion fits its blocks, and never less than asked.
        EXPECT_LT(wandered[i], c.pitchPpm * 1e-6) << i;
        EXPECT_GE(mix.Cushion(i), std::max(cushion, tones[i].fragment)) << i;
        EXPECT_LE(farthest[i], tones[i].fragment + mix.Cushion(i) / 3) << i;
        EXPECT_LE(stats.maxBacklog, 2 * period + mix.Cushion(i) + tones[i].fragment) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, InputMixDrift,
    testing::Values(SDriftCase { "UsbMicFasterAnHour", 4000, 0.0, 500.0, 80, 64, 60 },
        SDriftCase { "UsbMicSlowerAnHour", 4000, 0.0, -500.0, 80, 64, 60 },
        SDriftCase { "TwoThousandPpmApartAnHour", 4000, -1000.0, 1000.0, 80, 64, 60 },
        SDriftCase { "BothOffOurClockAnHour", 4000, 250.0, 2250.0, 80, 80, 60 },
        SDriftCase { "SameClock", 4000, 0.0, 0.0, 80, 80, 10 },
        SDriftCase { "CdRateStereoFasterFiveMinutes", 44100, 0.0, 500.0, 882, 1024, 5, 1, 2 },
        SDriftCase { "FarApartClocks", 44100, 300.0, -1200.0, 882, 1000, 3 },
        SDriftCase { "InBurstsOnTheSameClock", 44100, 0.0, 0.0, 882, 256, 3, 3 },
        SDriftCase { "InBurstsUsbMicSlower", 44100, 0.0, -500.0, 882, 256, 5, 4 },
        SDriftCase { "ReplacedDeviceOnANewClock", 4000, 0.0, 800.0, 80, 64, 5, 1, 1, 2, -800.0 },
        // Bluetooth and USB sources deliver in blocks whatever is asked;
        // the backlog after a pull steps by a block, the ratio by two cents.
        SDriftCase { "BlocksOf85And200MsFiveMinutes", 44100, 200.0, -300.0, 3749, 8820, 5, 1, 1, 0, 0, 1200 }),
    [](const testing::TestParamInfo<SDriftCase>& row) { return std::string(row.param.name); });

// Gains and sums on steady levels of two inputs.
struct SGainCase {
    const char* name;
    int16_t first;
    int16_t second;
    int32_t firstGain;
    int32_t secondGain;
    int16_t expected;
};

class InputMixGain : public testing::TestWithParam<SGainCase> { };

TEST_P(InputMixGain, SumsAreScaledAndLimited)
{
    const SGainCase& c = GetParam();
    constexpr int kFrames = 64;
    InputMix mix;
    ASSERT_TRUE(mix.Prepare(2, 1, 8000, 16, kFrames * 4));
    const std::vector<int16_t> first(kFrames, c.first);
    const std::vector<int16_t> second(kFrames, c.second);
    const int32_t gains[2] = { c.firstGain, c.secondGain };
    std::vector<int16_t> out(kFrames);
    // The inputs fill their cushions, fade in and then play at the gains,
    // which the limiter's look-ahead hands on a little later.
    for (int block = 0; block < 5; ++block) {
        mix.Push(0, first.data(), kFrames);
        mix.Push(1, second.data(), kFrames);
        mix.Pull(out.data(), kFrames, gains);
    }
    // The resampler passes a steady level within a part in a thousand.
    for (int16_t sample : out)
        ASSERT_NEAR(sample, c.expected, std::abs(c.expected) / 1000 + 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, InputMixGain,
    testing::Values(SGainCase { "UnityPassesAsIs", 12345, 0, 32768, 32768, 12345 },
        SGainCase { "HalfGain", 10000, 0, 16384, 0, 5000 },
        SGainCase { "TwoInputsAdd", 1000, 2000, 32768, 32768, 3000 },
        SGainCase { "FullScaleSumIsLimitedNotWrapped", 30000, 30000, 32768, 32768, 32767 },
        SGainCase { "NegativeSumIsLimited", -30000, -30000, 32768, 32768, -32768 },
        SGainCase { "SixDecibelsUpIsTurnedDownToFullScale", 20000, 0, 65536, 0, 32767 },
        SGainCase { "GainPastTheTopIsTheTop", 10000, 0, 1 << 20, 0, 20000 },
        SGainCase { "MutedSecond", 100, 32000, 32768, 0, 100 }),
    [](const testing::TestParamInfo<SGainCase>& row) { return std::string(row.param.name); });

// Two inputs, 440 Hz and 660 Hz, each mixed alone and both together: each
// input's path is its own, so what both give is the sum of what each gives
// alone, sample for sample, whatever the second goes through, unless that
// sum would pass full scale: then the limiter turns it down smoothly.
enum class ETrouble { None, Stall, Burst, Restart };

struct SRowCase {
    const char* name;
    ETrouble trouble; // what happens to the second input after 4 s
    int amplitude;
    int32_t gain;
    uint64_t underruns;
    uint64_t resets;
};

class InputMixRows : public testing::TestWithParam<SRowCase> { };

TEST_P(InputMixRows, EachInputStaysInItsOwnRowAndLoudSumsAreTurnedDown)
{
    const SRowCase& c = GetParam();
    constexpr int kRate = 8000;
    constexpr int kPeriod = kRate / 20;
    InputMix mixes[3]; // the first alone, the second alone, both
    const int32_t gains[2] = { c.gain, c.gain };
    const STone first(kRate, 440, 0, 160, 1, 1, c.amplitude);
    const STone second(kRate, 660, 300, 128, 1, 1, c.amplitude);
    STone tones[3][2] = { { first, second }, { first, second }, { first, second } };
    std::vector<int16_t> out[3];
    for (int m = 0; m < 3; ++m) {
        ASSERT_TRUE(mixes[m].Prepare(2, 1, kRate, kRate / 25, kRate));
        out[m].resize(kPeriod);
    }
    int loudest = 0;
    int lowered = 0;
    double lowest = 1; // the lowest gain the sum was brought down by
    double previous = 1; // and the last one seen
    int silentPulls = 0;
    int soundingAtTheEnd = 0;
    for (int64_t now = kPeriod; now <= kRate * 12; now += kPeriod) {
        for (int m = 0; m < 3; ++m) {
            if (m != 1)
                tones[m][0].Feed(mixes[m], 0, now);
            if (m == 0)
                continue;
            if (c.trouble == ETrouble::Stall && now > kRate * 4 && now <= kRate * 6)
                tones[m][1].made = int64_t(double(now) * tones[m][1].clock); // lost
            if (c.trouble == ETrouble::Burst && now == kRate * 4)
                tones[m][1].made -= kRate / 2; // half a second more comes at once
            if (c.trouble == ETrouble::Restart && now == kRate * 4)
                mixes[m].Restart(1);
            tones[m][1].Feed(mixes[m], 1, now);
        }
        for (int m = 0; m < 3; ++m)
            mixes[m].Pull(out[m].data(), kPeriod, gains);
        for (int f = 0; f < kPeriod; ++f) {
            const int32_t sum = out[0][size_t(f)] + out[1][size_t(f)];
            const int16_t mixed = out[2][size_t(f)];
            loudest = std::max(loudest, std::abs(sum));
            if (mixed == sum)
                continue;
            // Turned down, never wrapped, by a gain that moves slowly (it
            // falls over the look-ahead and recovers over a fifth of a
            // second), where shaping single samples would jump.
            ++lowered;
            ASSERT_LE(std::abs(mixed), std::abs(sum)) << "at " << now;
            ASSERT_TRUE(mixed == 0 || (mixed > 0) == (sum > 0)) << "at " << now;
            if (std::abs(sum) < 4000)
                continue;
            const double gain = double(mixed) / sum;
            ASSERT_NEAR(gain, previous, 0.02 + 1.0 / std::abs(sum)) << "at " << now;
            previous = gain;
            lowest = std::min(lowest, gain);
        }
        // Past what the limiter's look-ahead still holds of the last pull.
        const bool silent
            = std::all_of(out[1].begin() + mixes[1].Delay(), out[1].end(), [](int16_t v) { return v == 0; });
        silentPulls += silent && now >= kRate * 4 ? 1 : 0;
        soundingAtTheEnd += !silent && now > kRate * 11 ? 1 : 0;
    }
    // The tones meet at their peaks now and then. A sum within full scale
    // passes as it is however near it comes; the loudest here is 1.7 dB
    // over, and no lower gain than that takes it to full scale.
    const int peaks = 2 * c.amplitude * c.gain / InputMix::kUnity;
    EXPECT_GT(loudest, peaks * 99 / 100);
    if (peaks <= INT16_MAX)
        EXPECT_EQ(lowered, 0);
    else
        EXPECT_GT(lowered, kRate);
    EXPECT_GT(lowest, 0.8);
    const InputMix::Stats stats = mixes[2].InputStats(1);
    EXPECT_EQ(stats.underruns, c.underruns);
    EXPECT_EQ(stats.resets, c.resets);
    // A stall is silent while it lasts and a little after, until the
    // cushion is full again; a restart only until the cushion is full.
    EXPECT_EQ(silentPulls > 0, c.trouble == ETrouble::Stall || c.trouble == ETrouble::Restart);
    EXPECT_LE(silentPulls, c.trouble == ETrouble::Stall ? 2 * 20 + 3 : 2);
    EXPECT_EQ(soundingAtTheEnd, 20);
    EXPECT_LE(mixes[2].Backlog(1), kPeriod + kRate / 25 + 128);
    EXPECT_EQ(mixes[2].InputStats(0).underruns + mixes[2].InputStats(0).resets, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, InputMixRows,
    testing::Values(SRowCase { "StalledDevice", ETrouble::Stall, kLoud, InputMix::kUnity, 1, 0 },
        SRowCase { "BurstAfterAPause", ETrouble::Burst, kLoud, InputMix::kUnity, 0, 1 },
        SRowCase { "ReplacedDevice", ETrouble::Restart, kLoud, InputMix::kUnity, 0, 0 },
        SRowCase { "SumsUpToFullScalePassAsIs", ETrouble::None, 16380, InputMix::kUnity, 0, 0 },
        SRowCase { "SumsPastFullScaleAreTurnedDown", ETrouble::None, 10000, InputMix::kMaxGain, 0, 0 }),
    [](const testing::TestParamInfo<SRowCase>& row) { return std::string(row.param.name); });

// Two inputs at full scale and in phase sum to +6 dBFS: the limiter brings
// the sum down to full scale by its gain, not by bending the peaks, so no
// harmonic is added. A 50 Hz bass is the hardest case: the gain holds over
// the gap between its peaks.
TEST(InputMix, ASumPastFullScaleIsTurnedDownWithoutDistortion)
{
    constexpr int kRate = 48000;
    constexpr int kPeriod = kRate / 20;
    for (const int hz : { 50, 440 }) {
        InputMix mix;
        ASSERT_TRUE(mix.Prepare(2, 1, kRate, kRate / 25, kRate));
        const int32_t gains[2] = { InputMix::kUnity, InputMix::kUnity };
        STone tones[2] = { STone(kRate, hz, 0, 960, 1, 1, 32767), STone(kRate, hz, 0, 960, 1, 1, 32767) };
        std::vector<int16_t> out(kRate);
        for (int64_t now = kPeriod; now <= kRate * 3; now += kPeriod) {
            for (int i = 0; i < 2; ++i)
                tones[i].Feed(mix, i, now);
            mix.Pull(out.data() + (now - kPeriod) % kRate, kPeriod, gains);
        }
        // The last second, Hann-windowed (the resampler moves the pitch a
        // little), by a DFT at each harmonic.
        const auto level = [&out](int at) {
            double re = 0;
            double im = 0;
            for (size_t i = 0; i < out.size(); ++i) {
                const double x = out[i] * (1 - std::cos(2 * kPi * double(i) / double(out.size())));
                re += x * std::cos(2 * kPi * at * double(i) / kRate);
                im += x * std::sin(2 * kPi * at * double(i) / kRate);
            }
            return std::hypot(re, im);
        };
        const auto [least, most] = std::minmax_element(out.begin(), out.end());
        EXPECT_GE(*most, 32700) << hz;
        EXPECT_LE(*least, -32700) << hz;
        const double fundamental = level(hz);
        for (int k = 2; k <= 7; ++k)
            EXPECT_LT(20 * std::log10(level(k * hz) / fundamental), -40.0) << hz << " Hz, harmonic " << k;
    }
}

// A resampled sample back in 16 bits, and a sample at a gain.
TEST(InputMix, SamplesRoundToNearestAndClamp)
{
    const std::pair<float, int16_t> samples[]
        = { { -0.0f, 0 }, { 0.49999997f, 0 }, { 0.5f, 1 }, { -0.5f, -1 }, { 1.5f, 2 }, { -2.5f, -3 },
              { 32766.5f, 32767 }, { 32767.4f, 32767 }, { 40000.0f, 32767 }, { -32768.6f, -32768 }, { -1e9f, -32768 } };
    for (const auto& [value, expected] : samples)
        EXPECT_EQ(InputMix::ToSample(value), expected) << value;
    EXPECT_EQ(InputMix::Scale(32767, InputMix::kUnity), 32767);
    EXPECT_EQ(InputMix::Scale(-32768, InputMix::kUnity), -32768);
    EXPECT_EQ(InputMix::Scale(32767, 32767), 32766);
    EXPECT_EQ(InputMix::Scale(16384, 32767), 16384);
    EXPECT_EQ(InputMix::Scale(-3, 16384), -1);
}

TEST(InputMix, AGainChangeRampsAcrossTheBlockAndMissingFramesAreSilence)
{
    constexpr int kFrames = 100;
    InputMix mix;
    ASSERT_TRUE(mix.Prepare(1, 1, 8000, 20, 1000));
    const std::vector<int16_t> ones(kFrames * 2, 10000);
    std::vector<int16_t> out(kFrames);
    int32_t gain = 0;
    // In the server's 20-frame fragments, which its cushion covers.
    const auto push = [&](int frames) {
        for (int done = 0; done < frames; done += 20)
            mix.Push(0, ones.data(), 20);
    };
    push(kFrames * 2);
    mix.Pull(out.data(), kFrames, &gain);
    gain = InputMix::kUnity;
    push(kFrames);
    mix.Pull(out.data(), kFrames, &gain);
    // From silence up to unity, never back down, ending at unity (all
    // comes out later by the limiter's look-ahead).
    const auto delay = size_t(mix.Delay());
    ASSERT_LT(delay, size_t(kFrames / 2));
    for (int i = 1; i < kFrames; ++i)
        ASSERT_GE(out[size_t(i)], out[size_t(i) - 1]);
    EXPECT_LT(out[delay], 500);
    // What it holds plays, then silence.
    push(kFrames / 2);
    mix.Pull(out.data(), kFrames, &gain);
    EXPECT_NEAR(out[delay - 1], 10000, 10);
    EXPECT_NEAR(out[kFrames / 2], 10000, 10);
    EXPECT_EQ(mix.InputStats(0).underruns, 1u);
    EXPECT_EQ(mix.Backlog(0), 0);
    // A pull past what an input can hold is silence past it, and from the
    // first frame the look-ahead did not hold back already.
    out.assign(1200, 7);
    mix.Pull(out.data(), 1200, &gain);
    EXPECT_EQ(out[delay], 0);
    EXPECT_EQ(out.back(), 0);
    // A larger fragment granted by the server makes a larger cushion.
    EXPECT_EQ(mix.Cushion(0), 30); // its 20-frame blocks and half the least
    mix.SetFragment(0, 100);
    EXPECT_EQ(mix.Cushion(0), 110);
}

} // namespace
