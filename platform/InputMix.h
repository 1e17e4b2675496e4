#pragma once

#include "platform/MixLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// Thread: none of its own; its owner serialises every call. Allocates only
// in Prepare.
// Mixes several recorded inputs into one stream, each at its own gain, at
// the pace its owner pulls: the program's own steady clock, not any input's.
// Every input runs on a clock of its own (a USB microphone beside the
// built-in card drifts by hundreds of ppm, and neither keeps the computer's
// time), so each keeps a cushion of frames and passes through a resampler
// whose ratio follows that cushion: the backlog stays bounded over any
// length of broadcast, and the correction is a pitch change of a few cents
// at most, which no ear hears, rather than a step in the waveform. Each
// input's cushion fits what it delivers: the fragment its server granted
// and the largest block it was seen to hand over, so a source that comes
// in blocks of a few hundred milliseconds (Bluetooth, USB, the network)
// never runs dry between two of them. An input that has not filled its
// cushion, or that ran dry, is silence in its own row alone. The sum passes
// a limiter (MixLimiter): bit for bit while it stays within full scale, its
// gain lowered smoothly where it would pass it, at the cost of a few
// milliseconds' delay (Delay()).
class InputMix {
public:
    struct Stats {
        uint64_t resets = 0; // cut back after a burst past what a late reader explains
        uint64_t underruns = 0; // pulls it could not cover (silence in its row)
        uint64_t lateSkips = 0; // cut back because the reader skipped ahead (SkipLate)
        uint64_t silentFrames = 0; // frames of its row left silent by underruns, until it primed again
        uint64_t skippedFrames = 0; // frames cut back, by resets and late skips
        int maxBacklog = 0; // the most frames it held
        double ratio = 1.0; // its resampler's current ratio, input frames per output frame
    };

    // Q15 gains: 32768 passes an input as it is.
    static constexpr int32_t kUnity = 32768;
    // Gains above +6 dB are taken as +6 dB: that keeps every product of a
    // sample and a gain within 32 bits.
    static constexpr int32_t kMaxGain = 65536;

    // A resampled sample back in 16 bits: rounded to nearest, halves away
    // from zero, -0 to 0, and clamped to full scale, which the resampler
    // rings a little past after a full-scale step. Written without a branch,
    // so that a loop over it goes several samples at a time: every row
    // passes here on every pull. The half added is a hair under a half, so
    // that the float just under 0.5 does not round up to 1 in the sum.
    static int16_t ToSample(float value)
    {
        value = std::min(std::max(value, -32768.0f), 32767.0f);
        return int16_t(value + std::copysign(0.49999997f, value));
    }
    // A sample at a Q15 gain, rounded to nearest, halves up: kUnity keeps
    // every sample as it is; 32767, a hair under it, moves each sample of
    // 16385 and up or -16384 and down one step towards zero (which is why
    // the recording fader's middle is taken as kUnity).
    static int32_t Scale(int16_t sample, int32_t gain) { return (int32_t(sample) * gain + (1 << 14)) >> 15; }

    // `rate`: the rate of every input and of the mix. `cushionFrames`: the
    // least each input holds beyond what a pull takes, to ride out the
    // server handing its fragments over late. `capacityFrames`: the most
    // any input holds; older frames go first. A pull takes at most that
    // many frames. False when a size is out of range or memory is short.
    [[nodiscard]] bool Prepare(int inputs, int channels, int rate, int cushionFrames, int capacityFrames);
    [[nodiscard]] int Inputs() const { return int(m_inputs.size()); }
    // Frames the limiter's look-ahead delays the mix by.
    [[nodiscard]] int Delay() const { return m_limiter.Delay(); }
    // How late the owner's reader may be and still catch up by pulling the
    // periods it missed back to back: an input holding that much more than
    // its cushion is kept, not cut back. Three minimum cushions until set.
    void SetLateWindow(int frames);
    // The fragment the input's server granted: its cushion covers at least
    // that. 0: not known.
    void SetFragment(int input, int frames);

    // Appends frames of one input, one delivery of its server; null samples
    // are silence.
    void Push(int input, const int16_t* pSamples, int frames);
    // Mixes exactly `frames` frames into pOut (interleaved). Each input's
    // gain ramps from the last Pull's to pGains[i] across the block, so
    // fades move without steps.
    void Pull(int16_t* pOut, int frames, const int32_t* pGains);
    // Forgets one input's frames, clock and blocks: its device was replaced.
    void Restart(int input);
    // The reader skipped the periods it missed: every input lets go of what
    // it holds past a pull and its cushion, fading out across the next pull
    // and in across the one after, so the skip is never a step.
    void SkipLate();

    [[nodiscard]] Stats InputStats(int input) const;
    // Frames an input holds now.
    [[nodiscard]] int Backlog(int input) const;
    // The cushion an input keeps now, in frames.
    [[nodiscard]] int Cushion(int input) const;
    // True while the input fills its row: its cushion was full, and it has
    // not run dry since.
    [[nodiscard]] bool IsPlaying(int input) const;

private:
    // Ends the resampler's state, which only InputMix.cpp knows.
    struct ResamplerEnd {
        void operator()(void* pState) const;
    };

    struct Input {
        std::unique_ptr<float[]> ring; // what the resampler reads
        std::unique_ptr<void, ResamplerEnd> resampler;
        int start = 0; // first frame held
        int fill = 0; // frames held
        bool primed = false; // its cushion was full and it plays
        bool leaving = false; // fading out; cut back to its cushion at the next pull
        bool lateSkip = false; // the cut back is a late skip, not a burst's
        bool dry = false; // it ran dry and its row is silent until it primes
        int fragment = 0; // what its server granted
        int blockNow = 0; // its largest delivery in this window of pulls
        int blockBefore = 0; // ... and in the window before
        int windowFrames = 0; // frames pulled in this window
        double average = 0; // smoothed frames held after a pull
        double drift = 0; // what its clock is found to run off ours, as ratio - 1
        double age = 0; // seconds it has played since its clock was new
        uint32_t ratio = 0; // the resampler's ratio, in 1/2^20ths
        int32_t gain = 0; // the gain the last Pull ended at
        Stats stats;
    };

    void Skip(Input& in, int frames);
    [[nodiscard]] int CushionOf(const Input& in) const;
    [[nodiscard]] int BlockOf(const Input& in) const;
    void SetRatio(Input& in, double ratio);
    // Resamples `frames` frames of `in` into m_scratch. Returns how many of
    // them it covers (0: silent).
    int Take(Input& in, int frames);
    // Moves its ratio towards holding its cushion, after a pull.
    void Steer(Input& in, int frames);
    void MixInto(const float* pSrc, int frames, Input& in, int32_t target);

    std::vector<Input> m_inputs;
    int m_nChannels = 0;
    int m_nRate = 0;
    int m_nCushion = 0; // the least any input keeps
    int m_nCapacity = 0;
    int m_nLate = 0;
    std::unique_ptr<float[]> m_scratch;
    std::unique_ptr<int32_t[]> m_sum;
    MixLimiter m_limiter;
};

} // namespace platform
