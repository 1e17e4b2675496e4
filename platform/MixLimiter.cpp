#include "platform/MixLimiter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace platform {

namespace {

// Gains are in 1/2^30ths: a sum of eight inputs at +6 dB times a gain
// still fits in 64 bits, and the smallest step is far below a 16-bit one.
constexpr int kShift = 30;
constexpr int64_t kOne = int64_t(1) << kShift;
// A gain this close to unity is unity: on the loudest sample it is under
// half a step, and the gain comes to rest rather than creeping up for ever.
constexpr int64_t kCloseToOne = kOne >> 16;

// The largest power of two not above `frames` (at least 2), so that the
// rings below wrap and average by a mask and a shift, not a division.
int PowerOfTwo(int frames)
{
    int power = 2;
    while (power * 2 <= frames)
        power *= 2;
    return power;
}

} // namespace

bool MixLimiter::Prepare(int channels, int rate, int mostFrames)
{
    m_nMost = 0;
    if (channels < 1 || channels > 2 || rate < 1000 || rate > 384000 || mostFrames < 1 || mostFrames > (1 << 22))
        return false;
    m_nChannels = channels;
    m_nDelay = PowerOfTwo(rate * kLookAheadMs / 1000) - 1;
    m_nHold = 2 * PowerOfTwo(rate * kHoldMs / 1000 - 1);
    m_nRelease = int32_t(std::lround(std::exp(-1000.0 / (double(kReleaseMs) * rate)) * double(kOne)));
    m_line.reset(new (std::nothrow) int32_t[(size_t(m_nDelay) + size_t(mostFrames)) * size_t(channels)]);
    m_holdGain.reset(new (std::nothrow) int32_t[size_t(m_nHold)]);
    m_holdFrame.reset(new (std::nothrow) int64_t[size_t(m_nHold)]);
    m_box.reset(new (std::nothrow) int32_t[size_t(m_nDelay) + 1]);
    if (!m_line || !m_holdGain || !m_holdFrame || !m_box)
        return false;
    m_nMost = mostFrames;
    Reset();
    return true;
}

void MixLimiter::Reset()
{
    if (m_nMost == 0)
        return;
    std::fill_n(m_line.get(), size_t(m_nDelay) * size_t(m_nChannels), 0);
    std::fill_n(m_box.get(), size_t(m_nDelay) + 1, int32_t(kOne));
    m_boxAt = 0;
    m_boxSum = kOne * (m_nDelay + 1);
    m_holdFirst = 0;
    m_holdCount = 0;
    m_gain = int32_t(kOne);
    m_resting = true;
}

int32_t MixLimiter::Needed(const int32_t* pFrame) const
{
    // The sample furthest past full scale, as a part of the full scale on
    // its side.
    int64_t most = INT16_MAX;
    int64_t scale = INT16_MAX;
    for (int c = 0; c < m_nChannels; ++c) {
        const int64_t sum = pFrame[c];
        if (sum > INT16_MAX && sum * scale > most * INT16_MAX) {
            most = sum;
            scale = INT16_MAX;
        } else if (sum < INT16_MIN && -sum * scale > most * -INT16_MIN) {
            most = -sum;
            scale = -INT16_MIN;
        }
    }
    // Rounded down, so that the sum at this gain rounds to full scale at
    // most.
    return most == scale ? int32_t(kOne) : int32_t((scale << kShift) / most);
}

int32_t MixLimiter::Step(int32_t need)
{
    const int mask = m_nHold - 1;
    if (m_holdCount > 0 && m_holdFrame[size_t(m_holdFirst)] <= m_frame - m_nHold) {
        m_holdFirst = (m_holdFirst + 1) & mask;
        --m_holdCount;
    }
    if (need < kOne) {
        while (m_holdCount > 0 && m_holdGain[size_t((m_holdFirst + m_holdCount - 1) & mask)] >= need)
            --m_holdCount;
        const size_t last = size_t((m_holdFirst + m_holdCount) & mask);
        m_holdGain[last] = need;
        m_holdFrame[last] = m_frame;
        ++m_holdCount;
    }
    const int64_t held = m_holdCount > 0 ? m_holdGain[size_t(m_holdFirst)] : kOne;
    int64_t shortfall = ((kOne - m_gain) * m_nRelease) >> kShift;
    if (shortfall < kCloseToOne)
        shortfall = 0;
    m_gain = int32_t(std::min(held, kOne - shortfall));
    m_boxSum += m_gain - m_box[size_t(m_boxAt)];
    m_box[size_t(m_boxAt)] = m_gain;
    m_boxAt = (m_boxAt + 1) & m_nDelay;
    ++m_frame;
    // Every gain averaged here, of the last Delay() + 1 frames, is at most
    // the lowest need of a hold that reaches back to the frame leaving the
    // delay now, so their average, rounded down, brings that frame within
    // full scale.
    return int32_t(m_boxSum >> std::countr_zero(unsigned(m_nDelay + 1)));
}

void MixLimiter::Process(const int32_t* pSum, int16_t* pOut, int frames)
{
    if (frames < 1 || frames > m_nMost)
        return;
    const size_t held = size_t(m_nDelay) * size_t(m_nChannels);
    const size_t samples = size_t(frames) * size_t(m_nChannels);
    int32_t* pLine = m_line.get();
    std::copy_n(pSum, samples, pLine + held);
    // Most blocks stay within full scale all through while the gain rests
    // at unity: those pass as they are, several samples at a time.
    uint32_t over = 0;
    for (size_t i = 0; i < samples; ++i)
        over |= uint32_t(uint32_t(pSum[i] - INT16_MIN) > uint32_t(UINT16_MAX));
    if (m_resting && over == 0) {
        std::copy_n(pLine, samples, pOut);
        m_frame += frames;
    } else {
        for (int f = 0; f < frames; ++f) {
            const int64_t gain = Step(Needed(pLine + held + size_t(f) * size_t(m_nChannels)));
            for (int c = 0; c < m_nChannels; ++c) {
                const size_t i = size_t(f) * size_t(m_nChannels) + size_t(c);
                pOut[i] = int16_t((pLine[i] * gain + kOne / 2) >> kShift);
            }
        }
        m_resting = m_gain == kOne && m_holdCount == 0 && m_boxSum == kOne * (m_nDelay + 1);
    }
    std::memmove(pLine, pLine + samples, held * sizeof(int32_t));
}

} // namespace platform
