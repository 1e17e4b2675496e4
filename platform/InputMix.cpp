#include "platform/InputMix.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace platform {

namespace {

// Inputs one mix may hold: the program mixes what the computer plays, a
// line-in and a microphone.
constexpr int kMaxInputs = 8;
// The resampler's quality: the sound server's own default for the same
// work. Its passband reaches past what an MP3 stream carries, its error is
// tens of dB below anything heard, and a higher one would cost the mix of
// three inputs most of its margin on one core.
constexpr int kQuality = 1;
// Ratios are set in steps of 1/65521 (15 ppm, a fortieth of a cent). The
// library keeps the fraction of a frame it stands at as a 32-bit product
// with this denominator, so it stays under 2^16, and a prime, so that no
// ratio near 1 is reduced to another denominator, which would move that
// fraction. Exactly 1 is never set: the library would fall back to a single
// phase and lose the fraction, which is heard as a click.
constexpr uint32_t kRatioOne = 65521;
// The most a ratio moves off 1: USB and Bluetooth devices run within a few
// hundred ppm of their rate, and 3000 ppm is five cents, still unheard.
constexpr double kMostCorrection = 3000e-6;
// How slowly the backlog estimate moves, in seconds: what an input holds
// after a pull jumps by a fragment of the server's, and this averages the
// fragments out so that the ratio sees only the drift.
constexpr double kSmoothingSeconds = 4.0;
// The loop that steers the ratio, by its natural frequency in radians a
// second, damped so that it settles without overshooting. It starts fast,
// so that a drifting clock is found within a minute while the cushion
// still covers the drift, and then slows: where the server's fragments and
// our pulls come at a steady rhythm, what is left after a pull steps by a
// part of a fragment each time the two rhythms slip past each other, and a
// slow loop follows such a step over minutes, by a few hundred ppm.
constexpr double kFastLoop = 0.1;
constexpr double kSlowLoop = 0.02;
constexpr double kLoopSlowsSeconds = 30.0;
constexpr double kDamping = 0.7;
// An input holding more than a pull, its cushion, a block of its own and
// what the owner's late window explains is cut back: it stalled and caught
// up in a burst, or nobody pulled for a while, and steering it back would
// take minutes of late sound. Until the owner says, the late window is
// this many of the least cushions.
constexpr int kLateCushions = 3;
// The largest block an input is taken to deliver: Bluetooth and network
// sources hand over a few hundred milliseconds at a time; anything larger
// is a burst after a stall, not the source's rhythm.
constexpr int kMostBlockMs = 250;
// A block is remembered for this long: a source's rhythm is found again
// within one window, and a single large delivery is forgotten within two.
constexpr int kBlockWindowSeconds = 30;

SpeexResamplerState* State(void* pState)
{
    return static_cast<SpeexResamplerState*>(pState);
}

} // namespace

void InputMix::ResamplerEnd::operator()(void* pState) const
{
    if (pState)
        speex_resampler_destroy(State(pState));
}

bool InputMix::Prepare(int inputs, int channels, int rate, int cushionFrames, int capacityFrames)
{
    m_inputs.clear();
    if (inputs < 1 || inputs > kMaxInputs || channels < 1 || channels > 2 || rate < 1000 || rate > 384000
        || cushionFrames < 0 || capacityFrames <= cushionFrames || capacityFrames > (1 << 22))
        return false;
    m_nChannels = channels;
    m_nRate = rate;
    m_nCushion = cushionFrames;
    m_nCapacity = capacityFrames;
    m_nLate = std::min(kLateCushions * cushionFrames, capacityFrames);
    const size_t samples = size_t(capacityFrames) * size_t(channels);
    m_scratch.reset(new (std::nothrow) float[samples]);
    m_sum.reset(new (std::nothrow) int32_t[samples]);
    if (!m_scratch || !m_sum || !m_limiter.Prepare(channels, rate, capacityFrames))
        return false;
    m_inputs.resize(size_t(inputs));
    for (Input& in : m_inputs) {
        int error = 0;
        in.ring.reset(new (std::nothrow) float[samples]);
        in.resampler.reset(speex_resampler_init(uint32_t(channels), uint32_t(rate), uint32_t(rate), kQuality, &error));
        if (!in.ring || !in.resampler) {
            m_inputs.clear();
            return false;
        }
        // Set once here, so that the library sizes its tables for fine
        // ratios now rather than in the first pull.
        SetRatio(in, 1.0);
    }
    return true;
}

void InputMix::SetRatio(Input& in, double ratio)
{
    uint32_t num = uint32_t(std::lround(ratio * kRatioOne));
    if (num == kRatioOne)
        num += ratio < 1.0 ? -1 : 1;
    if (num == in.ratio)
        return;
    in.ratio = num;
    in.stats.ratio = double(num) / kRatioOne;
    speex_resampler_set_rate_frac(State(in.resampler.get()), num, kRatioOne, uint32_t(m_nRate), uint32_t(m_nRate));
}

void InputMix::SetLateWindow(int frames)
{
    m_nLate = std::clamp(frames, 0, m_nCapacity);
}

void InputMix::SetFragment(int input, int frames)
{
    if (input >= 0 && input < Inputs())
        m_inputs[size_t(input)].fragment = std::clamp(frames, 0, m_nCapacity);
}

// What covers the input's largest block with half the least cushion to
// spare for the server's scheduling: where the ratio holds the backlog
// after a pull at the cushion on average, the backlog just before a block
// comes is half a block lower, and right after the input primed, a whole
// block lower.
int InputMix::CushionOf(const Input& in) const
{
    return std::max(m_nCushion, BlockOf(in) + m_nCushion / 2);
}

int InputMix::BlockOf(const Input& in) const
{
    const int most = std::min(m_nRate * kMostBlockMs / 1000, m_nCapacity / 4);
    return std::min(std::max({ in.fragment, in.blockNow, in.blockBefore }), most);
}

void InputMix::Push(int input, const int16_t* pSamples, int frames)
{
    if (input < 0 || input >= Inputs() || frames <= 0)
        return;
    Input& in = m_inputs[size_t(input)];
    in.blockNow = std::max(in.blockNow, std::min(frames, m_nCapacity));
    // More than the ring holds: only the newest part counts.
    if (frames > m_nCapacity) {
        if (pSamples)
            pSamples += size_t(frames - m_nCapacity) * size_t(m_nChannels);
        frames = m_nCapacity;
    }
    const int overflow = in.fill + frames - m_nCapacity;
    if (overflow > 0)
        Skip(in, overflow);
    int end = (in.start + in.fill) % m_nCapacity;
    int done = 0;
    while (done < frames) {
        const int n = std::min(frames - done, m_nCapacity - end);
        // Kept as the resampler reads it, which saves it converting each
        // sample on every channel's pass.
        float* pDst = in.ring.get() + size_t(end) * size_t(m_nChannels);
        const size_t count = size_t(n) * size_t(m_nChannels);
        if (pSamples)
            std::copy_n(pSamples + size_t(done) * size_t(m_nChannels), count, pDst);
        else
            std::fill_n(pDst, count, 0.0f);
        done += n;
        end = (end + n) % m_nCapacity;
    }
    in.fill += frames;
    in.stats.maxBacklog = std::max(in.stats.maxBacklog, in.fill);
}

void InputMix::Skip(Input& in, int frames)
{
    frames = std::min(frames, in.fill);
    in.start = (in.start + frames) % m_nCapacity;
    in.fill -= frames;
}

int InputMix::Take(Input& in, int frames)
{
    SpeexResamplerState* pState = State(in.resampler.get());
    in.windowFrames += frames;
    if (in.windowFrames >= m_nRate * kBlockWindowSeconds) {
        in.blockBefore = std::exchange(in.blockNow, 0);
        in.windowFrames = 0;
    }
    const int cushion = CushionOf(in);
    const int enough = frames + cushion;
    if (!in.primed) {
        // Silent until the cushion is there, so that the first frames it
        // plays are not followed by a gap; what it holds past the cushion
        // goes unheard, and it fades in across the block.
        // The resampler looks this far ahead before its first frame.
        const int ahead = speex_resampler_get_input_latency(pState);
        in.leaving = false;
        in.lateSkip = false;
        if (in.fill < enough + ahead) {
            in.stats.silentFrames += in.dry ? uint64_t(frames) : 0;
            return 0;
        }
        Skip(in, in.fill - enough - ahead);
        speex_resampler_reset_mem(pState);
        speex_resampler_skip_zeros(pState);
        in.primed = true;
        in.dry = false;
        in.average = cushion;
        in.gain = 0;
    } else if (in.leaving) {
        // Faded out across the last pull: the cut lands in silence, and
        // this pull fades in from there.
        in.leaving = false;
        const int over = std::max(in.fill - enough, 0);
        Skip(in, over);
        in.stats.skippedFrames += uint64_t(over);
        in.average = cushion;
    } else {
        const bool late = std::exchange(in.lateSkip, false);
        // A block of its own may land just before a late reader's pull.
        const bool burst = in.fill > enough + m_nLate + BlockOf(in);
        if (late ? in.fill > enough : burst) {
            ++(late ? in.stats.lateSkips : in.stats.resets);
            in.leaving = true;
        }
    }
    int produced = 0;
    while (produced < frames && in.fill > 0) {
        auto inLen = uint32_t(std::min(in.fill, m_nCapacity - in.start));
        auto outLen = uint32_t(frames - produced);
        speex_resampler_process_interleaved_float(pState, in.ring.get() + size_t(in.start) * size_t(m_nChannels),
            &inLen, m_scratch.get() + size_t(produced) * size_t(m_nChannels), &outLen);
        if (inLen == 0 && outLen == 0)
            break;
        Skip(in, int(inLen));
        produced += int(outLen);
    }
    if (produced < frames) {
        // It stopped delivering: what it held plays, then it fills its
        // cushion again.
        in.primed = false;
        in.dry = true;
        ++in.stats.underruns;
        in.stats.silentFrames += uint64_t(frames - produced);
    } else {
        Steer(in, frames);
    }
    return produced;
}

void InputMix::Steer(Input& in, int frames)
{
    const double seconds = double(frames) / m_nRate;
    in.age += seconds;
    in.average += (in.fill - in.average) * std::min(1.0, seconds / kSmoothingSeconds);
    const double loop = kSlowLoop + (kFastLoop - kSlowLoop) * std::exp(-in.age / kLoopSlowsSeconds);
    // Seconds of sound past the cushion: a clock faster than ours gathers
    // them, and the ratio goes up to take them in.
    const double error = (in.average - CushionOf(in)) / m_nRate;
    in.drift = std::clamp(in.drift + loop * loop * error * seconds, -kMostCorrection, kMostCorrection);
    SetRatio(in, 1.0 + std::clamp(in.drift + 2 * kDamping * loop * error, -kMostCorrection, kMostCorrection));
}

void InputMix::MixInto(const float* pSrc, int frames, Input& in, int32_t target)
{
    target = in.leaving ? 0 : std::clamp(target, int32_t(0), kMaxGain);
    const int channels = m_nChannels;
    int32_t* pSum = m_sum.get();
    if (target == in.gain) {
        if (target == 0)
            return;
        for (int i = 0, n = frames * channels; i < n; ++i)
            pSum[i] += Scale(ToSample(pSrc[i]), target);
        return;
    }
    // The gain moves in 1/65536ths of a Q15 step per frame.
    const int64_t from = int64_t(in.gain) << 16;
    const int64_t step = ((int64_t(target) << 16) - from) / std::max(frames, 1);
    int64_t gain = from;
    for (int f = 0; f < frames; ++f) {
        gain += step;
        const int32_t g = f + 1 == frames ? target : int32_t(gain >> 16);
        for (int c = 0; c < channels; ++c)
            pSum[f * channels + c] += Scale(ToSample(pSrc[f * channels + c]), g);
    }
    in.gain = target;
}

void InputMix::Pull(int16_t* pOut, int frames, const int32_t* pGains)
{
    // No input could cover a pull past what it holds: the owner never asks
    // one (ServerWaveIn sizes the inputs by its period), and the rest of
    // such a block is silence.
    if (frames > m_nCapacity) {
        std::fill_n(pOut + size_t(m_nCapacity) * size_t(m_nChannels),
            size_t(frames - m_nCapacity) * size_t(m_nChannels), int16_t(0));
        frames = m_nCapacity;
    }
    frames = std::max(frames, 0);
    const size_t samples = size_t(frames) * size_t(m_nChannels);
    if (m_inputs.empty() || frames == 0) {
        std::memset(pOut, 0, samples * sizeof(int16_t));
        return;
    }
    std::memset(m_sum.get(), 0, samples * sizeof(int32_t));
    for (size_t i = 0; i < m_inputs.size(); ++i) {
        Input& in = m_inputs[i];
        const int covered = Take(in, frames);
        if (covered == 0)
            continue;
        std::memset(m_scratch.get() + size_t(covered) * size_t(m_nChannels), 0,
            (samples - size_t(covered) * size_t(m_nChannels)) * sizeof(float));
        MixInto(m_scratch.get(), frames, in, pGains[i]);
    }
    m_limiter.Process(m_sum.get(), pOut, frames);
}

void InputMix::Restart(int input)
{
    if (input < 0 || input >= Inputs())
        return;
    Input& in = m_inputs[size_t(input)];
    in.start = 0;
    in.fill = 0;
    in.primed = false;
    in.leaving = false;
    in.lateSkip = false;
    in.dry = false;
    in.drift = 0;
    in.age = 0;
    in.fragment = 0;
    in.blockNow = 0;
    in.blockBefore = 0;
    in.windowFrames = 0;
    SetRatio(in, 1.0);
}

void InputMix::SkipLate()
{
    for (Input& in : m_inputs)
        in.lateSkip = in.primed;
}

InputMix::Stats InputMix::InputStats(int input) const
{
    return input >= 0 && input < Inputs() ? m_inputs[size_t(input)].stats : Stats {};
}

int InputMix::Backlog(int input) const
{
    return input >= 0 && input < Inputs() ? m_inputs[size_t(input)].fill : 0;
}

int InputMix::Cushion(int input) const
{
    return input >= 0 && input < Inputs() ? CushionOf(m_inputs[size_t(input)]) : 0;
}

bool InputMix::IsPlaying(int input) const
{
    return input >= 0 && input < Inputs() && m_inputs[size_t(input)].primed;
}

} // namespace platform
