#pragma once

#include <cstdint>
#include <memory>

namespace platform {

// Thread: none of its own; its owner serialises every call. Allocates only
// in Prepare.
// Brings a mix's sum within 16 bits by turning its gain down, never by
// bending single samples: a sum that stays within full scale passes bit for
// bit, and one that would pass it is lowered by a gain that falls over the
// look-ahead before the loud part arrives and recovers slowly after it, so
// the waveform keeps its shape and nothing is added to it but a slow change
// of level. The look-ahead is a delay of everything passing through: a few
// milliseconds of latency, the same for every sample.
class MixLimiter {
public:
    // How far ahead the gain looks, and so the delay it adds: a power of
    // two of frames, less one, up to this (2.9 ms at 44.1 kHz).
    static constexpr int kLookAheadMs = 3;
    // How long the gain stays down after the loudest part of the sum has
    // passed before it recovers (a power of two of frames from this on):
    // longer than the gap between the peaks of a 50 Hz bass, so that a
    // steady tone keeps a steady gain rather than one that swells between
    // its peaks.
    static constexpr int kHoldMs = 20;
    // The time constant the gain recovers with once the hold is over.
    static constexpr int kReleaseMs = 200;

    // `mostFrames`: the longest block Process takes. False when a size is
    // out of range or memory is short. Starts at unity gain, in silence.
    [[nodiscard]] bool Prepare(int channels, int rate, int mostFrames);
    // Frames everything is delayed by.
    [[nodiscard]] int Delay() const { return m_nDelay; }

    // Hands over `frames` frames (at most Prepare's `mostFrames`, else
    // nothing happens) of interleaved sums, delayed by Delay(), within
    // full scale.
    void Process(const int32_t* pSum, int16_t* pOut, int frames);

private:
    // Back to unity gain and silence in the delay.
    void Reset();
    // The gain the frame now entering needs, in 1/2^30ths: unity unless
    // one of its samples would pass full scale.
    [[nodiscard]] int32_t Needed(const int32_t* pFrame) const;
    // Moves the gain one frame on, for a frame entering that needs `need`.
    int32_t Step(int32_t need);

    int m_nChannels = 0;
    int m_nDelay = 0;
    int m_nMost = 0;
    int32_t m_nRelease = 0; // what is left of the gain's shortfall after a frame, in 1/2^30ths
    // What passes: Delay() frames of the last block, then the new block.
    std::unique_ptr<int32_t[]> m_line;
    // The lowest needed gain over the hold, up to the frame entering, as a
    // queue of the frames (by number) whose need rises from the oldest on;
    // frames that need unity are not kept.
    std::unique_ptr<int32_t[]> m_holdGain;
    std::unique_ptr<int64_t[]> m_holdFrame;
    int m_nHold = 0; // frames in the hold, a power of two above Delay()
    int m_holdFirst = 0;
    int m_holdCount = 0;
    // The gain after the hold and the release, for the last Delay() + 1
    // frames (a power of two), and their sum: their average is the gain
    // applied, which so falls in a straight line over the look-ahead.
    std::unique_ptr<int32_t[]> m_box;
    int m_boxAt = 0;
    int64_t m_boxSum = 0;
    int32_t m_gain = 0; // the last gain after the hold and the release
    int64_t m_frame = 0; // frames that have entered
    bool m_resting = true; // the gain is at unity and nothing ahead needs less
};

} // namespace platform
