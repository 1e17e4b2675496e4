// Capture's own work per period on one core, for 60 s of 44.1 kHz stereo:
//   BM_SingleInputPeriods: today's path of a sound card's capture: a
//     stream hands each 50 ms period over as it was recorded.
//   BM_ServerMixOfTwoInputs: a sound server's capture recording the stereo
//     mix of two inputs: what the computer plays and a microphone on a clock
//     500 ppm faster, each handed over in the server's 20 ms fragments,
//     mixed at their gains (the microphone's fading) with its drift held.
//   BM_MixOfThreeInputs / BM_EarlierMixOfThreeInputs: the mix itself, of
//     what the computer plays, a line-in and a microphone on three clocks
//     (ours +100, +300 and -500 ppm), handed over in 20 ms fragments and
//     pulled in 50 ms periods: InputMix, each input through its resampler,
//     beside the earlier mix, which ran on the first input's clock and held
//     the others by dropping or repeating single frames.
// A run counts as done only when every period of the 60 s came out, and
// the last one holds the sum of what went in.

#include "platform/InputMix.h"
#include "platform/ServerWaveIn.h"

#include "fakes/FakeSoundServer.h"
#include "fakes/FakeWaveIn.h"
#include "fakes/ManualClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr int kPeriodFrames = kRate / 20;
constexpr int kFragmentFrames = kRate / 50;
constexpr int kPeriods = kSeconds * 20;
constexpr int16_t kMusic = 1000;
constexpr int16_t kMic = 300;

void BM_SingleInputPeriods(benchmark::State& state)
{
    const std::vector<int16_t> period(size_t(kPeriodFrames) * 2, kMusic);
    std::vector<int16_t> out(period.size());
    for (auto _ : state) {
        state.PauseTiming();
        FakeWaveInBackend backend;
        std::unique_ptr<platform::WaveInStream> stream;
        if (backend.Open(0, platform::WaveIn::StreamFormat(kRate, 2), &stream) != platform::WaveInResult::Ok) {
            state.SkipWithError("the stream did not open");
            return;
        }
        state.ResumeTiming();
        int done = 0;
        for (int p = 0; p < kPeriods; ++p) {
            backend.Feed(period);
            if (stream->ReadPeriod(out.data(), kPeriodFrames) == platform::WaveInStream::ReadResult::Ok)
                ++done;
        }
        benchmark::DoNotOptimize(out.data());
        if (done != kPeriods || out.back() != kMusic) {
            state.SkipWithError("not every period came through");
            return;
        }
    }
    state.counters["realtime_x"]
        = benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SingleInputPeriods)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServerMixOfTwoInputs(benchmark::State& state)
{
    const std::vector<int16_t> music(size_t(kFragmentFrames) * 2, kMusic);
    const std::vector<int16_t> mic(size_t(kFragmentFrames) * 2, kMic);
    std::vector<int16_t> out(size_t(kPeriodFrames) * 2);
    const platform::ServerLines lines = FakeSoundServer::SpeakersAndMicrophone();
    for (auto _ : state) {
        state.PauseTiming();
        FakeSoundServer server;
        server.SetLines(lines);
        platform::ServerMixer mixer(server);
        ManualClock clock;
        platform::ServerWaveIn capture(mixer, clock);
        std::unique_ptr<platform::WaveInStream> stream;
        if (capture.Open(0, platform::WaveIn::StreamFormat(kRate, 2), &stream) != platform::WaveInResult::Ok) {
            state.SkipWithError("the stream did not open");
            return;
        }
        // The microphone at its talk-over level, so both inputs are mixed.
        std::shared_ptr<platform::MixerDevice> device = mixer.Open(0);
        if (!device || !device->SetValues(3, 1, 1, { 32768 })) {
            state.SkipWithError("the microphone fader did not open");
            return;
        }
        // The first read takes in the plan (silence after the grace).
        clock.Advance(1000);
        (void)stream->ReadPeriod(out.data(), kPeriodFrames);
        state.ResumeTiming();
        int done = 0;
        double micDue = 0;
        int64_t fed = 0;
        int64_t micFed = 0;
        while (done < kPeriods) {
            (void)server.Feed("speakers.monitor", music.data(), kFragmentFrames);
            fed += kFragmentFrames;
            micDue = double(fed) * 1.0005;
            while (double(micFed + kFragmentFrames) <= micDue) {
                (void)server.Feed("mic", mic.data(), kFragmentFrames);
                micFed += kFragmentFrames;
            }
            if (fed < int64_t(done + 1) * kPeriodFrames)
                continue;
            // A period is handed over when the clock says it is due.
            clock.Advance(1000 / 20);
            if (stream->ReadPeriod(out.data(), kPeriodFrames) == platform::WaveInStream::ReadResult::Ok)
                ++done;
        }
        benchmark::DoNotOptimize(out.data());
        // The recording fader (32767) is a hair under unity, and the
        // resampler passes a steady level within a part in a thousand.
        if (std::abs(out.back() - (kMusic + kMic)) > 2) {
            state.SkipWithError("the mix did not carry both inputs");
            return;
        }
    }
    state.counters["realtime_x"]
        = benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServerMixOfTwoInputs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The earlier mix, kept here alone as the yardstick the mix is measured
// against: the first input led, the mix ran on its clock, and the others
// were held in step by dropping or repeating single frames.
namespace earlier {

constexpr int kMaxInputs = 8;
constexpr double kAverageWeight = 1.0 / 32;
constexpr int kResetCushions = 4;
constexpr int kOffsetPerCorrection = 128;
constexpr int kFramesPerCorrection = 700;

int16_t Saturate(int32_t value)
{
    return int16_t(std::clamp(value, int32_t(INT16_MIN), int32_t(INT16_MAX)));
}

int32_t Scale(int16_t sample, int32_t gain)
{
    return (int32_t(sample) * gain + (1 << 14)) >> 15;
}

class EarlierMix {
public:
    bool Prepare(int inputs, int channels, int cushionFrames, int capacityFrames);
    [[nodiscard]] int Available() const { return m_inputs.empty() ? 0 : m_inputs.front().fill; }
    [[nodiscard]] int Inputs() const { return int(m_inputs.size()); }
    void Push(int input, const int16_t* pSamples, int frames);
    void Pull(int16_t* pOut, int frames, const int32_t* pGains);

private:
    struct Input {
        std::unique_ptr<int16_t[]> ring;
        int start = 0;
        int fill = 0;
        bool primed = false;
        double average = 0;
        double allowance = 0;
        int32_t gain = 0;
    };
    void Read(Input& in, int16_t* pDst, int frames);
    void Skip(Input& in, int frames);
    int TakeFollower(Input& in, int frames, int leadFill);
    void MixInto(const int16_t* pSrc, int frames, Input& in, int32_t target);

    std::vector<Input> m_inputs;
    int m_nChannels = 0;
    int m_nCushion = 0;
    int m_nCapacity = 0;
    std::unique_ptr<int16_t[]> m_scratch;
    std::unique_ptr<int32_t[]> m_sum;
};

bool EarlierMix::Prepare(int inputs, int channels, int cushionFrames, int capacityFrames)
{
    m_inputs.clear();
    if (inputs < 1 || inputs > kMaxInputs || channels < 1 || channels > 2 || cushionFrames < 0
        || capacityFrames <= cushionFrames || capacityFrames > (1 << 22))
        return false;
    m_nChannels = channels;
    m_nCushion = cushionFrames;
    m_nCapacity = capacityFrames;
    const size_t samples = size_t(capacityFrames) * size_t(channels);
    m_scratch.reset(new (std::nothrow) int16_t[samples]);
    m_sum.reset(new (std::nothrow) int32_t[samples]);
    if (!m_scratch || !m_sum)
        return false;
    m_inputs.resize(size_t(inputs));
    for (Input& in : m_inputs) {
        in.ring.reset(new (std::nothrow) int16_t[samples]);
        if (!in.ring) {
            m_inputs.clear();
            return false;
        }
    }
    return true;
}

void EarlierMix::Push(int input, const int16_t* pSamples, int frames)
{
    if (input < 0 || input >= Inputs() || frames <= 0)
        return;
    Input& in = m_inputs[size_t(input)];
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
        int16_t* pDst = in.ring.get() + size_t(end) * size_t(m_nChannels);
        const size_t bytes = size_t(n) * size_t(m_nChannels) * sizeof(int16_t);
        if (pSamples)
            std::memcpy(pDst, pSamples + size_t(done) * size_t(m_nChannels), bytes);
        else
            std::memset(pDst, 0, bytes);
        done += n;
        end = (end + n) % m_nCapacity;
    }
    in.fill += frames;
}

void EarlierMix::Read(Input& in, int16_t* pDst, int frames)
{
    int done = 0;
    while (done < frames) {
        const int n = std::min(frames - done, m_nCapacity - in.start);
        std::memcpy(pDst + size_t(done) * size_t(m_nChannels), in.ring.get() + size_t(in.start) * size_t(m_nChannels),
            size_t(n) * size_t(m_nChannels) * sizeof(int16_t));
        done += n;
        in.start = (in.start + n) % m_nCapacity;
    }
    in.fill -= frames;
}

void EarlierMix::Skip(Input& in, int frames)
{
    frames = std::min(frames, in.fill);
    in.start = (in.start + frames) % m_nCapacity;
    in.fill -= frames;
}

int EarlierMix::TakeFollower(Input& in, int frames, int leadFill)
{
    const int target = std::max(frames, leadFill) + m_nCushion;
    if (!in.primed) {
        if (in.fill < target)
            return 0;
        Skip(in, in.fill - target);
        in.primed = true;
        in.average = m_nCushion;
    }
    if (in.fill < frames) {
        const int got = in.fill;
        Read(in, m_scratch.get(), got);
        in.primed = false;
        return got;
    }
    if (in.fill - leadFill > m_nCushion * kResetCushions) {
        Skip(in, in.fill - target);
        in.average = m_nCushion;
    }
    in.average += (double(in.fill - leadFill) - in.average) * kAverageWeight;
    const double margin = std::max(1.0, m_nCushion / 4.0);
    const double off = in.average - m_nCushion;
    in.allowance
        = std::min(in.allowance + double(frames) / kFramesPerCorrection, 1.0 + double(frames) / kFramesPerCorrection);
    const int most = int(in.allowance);
    const int wanted = std::clamp(int(std::abs(off) / kOffsetPerCorrection), 1, std::max(most, 1));
    int drops = 0;
    int repeats = 0;
    if (most < 1) {
    } else if (off > margin) {
        while (drops < wanted && in.fill > frames + drops) {
            ++drops;
            in.average -= 1;
        }
    } else if (off < -margin) {
        while (repeats < wanted && frames > 2 * (repeats + 1)) {
            ++repeats;
            in.average += 1;
        }
    }
    const int corrections = drops + repeats;
    int done = 0;
    for (int k = 0; k < corrections; ++k) {
        const int segment = (frames - done) / (corrections - k);
        int16_t* pDst = m_scratch.get() + size_t(done) * size_t(m_nChannels);
        if (drops > 0) {
            Read(in, pDst, segment);
            Skip(in, 1);
        } else {
            Read(in, pDst, segment - 1);
            std::memcpy(pDst + size_t(segment - 1) * size_t(m_nChannels),
                pDst + size_t(segment - 2) * size_t(m_nChannels), size_t(m_nChannels) * sizeof(int16_t));
        }
        done += segment;
    }
    in.allowance -= corrections;
    Read(in, m_scratch.get() + size_t(done) * size_t(m_nChannels), frames - done);
    return frames;
}

void EarlierMix::MixInto(const int16_t* pSrc, int frames, Input& in, int32_t target)
{
    target = std::clamp(target, int32_t(0), platform::InputMix::kMaxGain);
    const int channels = m_nChannels;
    int32_t* pSum = m_sum.get();
    if (target == in.gain) {
        const int32_t gain = target;
        if (gain == 0)
            return;
        for (int i = 0, n = frames * channels; i < n; ++i)
            pSum[i] += Scale(pSrc[i], gain);
        return;
    }
    const int64_t from = int64_t(in.gain) << 16;
    const int64_t step = ((int64_t(target) << 16) - from) / std::max(frames, 1);
    int64_t gain = from;
    for (int f = 0; f < frames; ++f) {
        gain += step;
        const int32_t g = f + 1 == frames ? target : int32_t(gain >> 16);
        for (int c = 0; c < channels; ++c)
            pSum[f * channels + c] += Scale(pSrc[f * channels + c], g);
    }
    in.gain = target;
}

void EarlierMix::Pull(int16_t* pOut, int frames, const int32_t* pGains)
{
    frames = std::clamp(frames, 0, m_nCapacity);
    const size_t samples = size_t(frames) * size_t(m_nChannels);
    if (m_inputs.empty() || frames == 0) {
        std::memset(pOut, 0, samples * sizeof(int16_t));
        return;
    }
    std::memset(m_sum.get(), 0, samples * sizeof(int32_t));
    const int leadFill = m_inputs.front().fill;
    for (size_t i = 0; i < m_inputs.size(); ++i) {
        Input& in = m_inputs[i];
        int covered;
        if (i == 0) {
            covered = std::min(frames, in.fill);
            Read(in, m_scratch.get(), covered);
        } else {
            covered = TakeFollower(in, frames, leadFill);
        }
        std::memset(m_scratch.get() + size_t(covered) * size_t(m_nChannels), 0,
            (samples - size_t(covered) * size_t(m_nChannels)) * sizeof(int16_t));
        MixInto(m_scratch.get(), frames, in, pGains[i]);
    }
    const int32_t* pSum = m_sum.get();
    for (size_t i = 0; i < samples; ++i)
        pOut[i] = Saturate(pSum[i]);
}

} // namespace earlier

namespace {

// What the computer plays, a line-in and a microphone, on clocks of their
// own against ours, each handed over in the server's 20 ms fragments.
constexpr int kInputs = 3;
constexpr double kClocks[kInputs] = { 1.0001, 1.0003, 0.9995 };
constexpr int16_t kLevels[kInputs] = { 1000, 300, 200 };
constexpr int32_t kGains[kInputs]
    = { platform::InputMix::kUnity, platform::InputMix::kUnity, platform::InputMix::kUnity };
constexpr int kCushionFrames = kRate * 40 / 1000;

struct SThreeInputs {
    SThreeInputs()
    {
        for (int i = 0; i < kInputs; ++i)
            fragments[i].assign(size_t(kFragmentFrames) * 2, kLevels[i]);
    }
    // Hands over what each input's clock has made by `now`, in our frames.
    template <class TMix> void Feed(TMix& mix, int64_t now)
    {
        for (int i = 0; i < kInputs; ++i)
            for (; double(fed[i] + kFragmentFrames) <= double(now) * kClocks[i]; fed[i] += kFragmentFrames)
                mix.Push(i, fragments[i].data(), kFragmentFrames);
    }
    std::vector<int16_t> fragments[kInputs];
    int64_t fed[kInputs] = {};
};

void BM_MixOfThreeInputs(benchmark::State& state)
{
    std::vector<int16_t> out(size_t(kPeriodFrames) * 2);
    for (auto _ : state) {
        state.PauseTiming();
        platform::InputMix mix;
        SThreeInputs inputs;
        if (!mix.Prepare(kInputs, 2, kRate, kCushionFrames, kRate)) {
            state.SkipWithError("the mix did not prepare");
            return;
        }
        state.ResumeTiming();
        // Every pull is a period of ours: the mix always hands one over.
        for (int p = 1; p <= kPeriods; ++p) {
            inputs.Feed(mix, int64_t(p) * kPeriodFrames);
            mix.Pull(out.data(), kPeriodFrames, kGains);
        }
        benchmark::DoNotOptimize(out.data());
        bool steady = true;
        for (int i = 0; i < kInputs; ++i)
            steady = steady && mix.InputStats(i).underruns == 0 && mix.InputStats(i).resets == 0;
        if (!steady || std::abs(out.back() - (kLevels[0] + kLevels[1] + kLevels[2])) > 2) {
            state.SkipWithError("the mix did not carry every input throughout");
            return;
        }
    }
    state.counters["realtime_x"]
        = benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixOfThreeInputs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EarlierMixOfThreeInputs(benchmark::State& state)
{
    std::vector<int16_t> out(size_t(kPeriodFrames) * 2);
    for (auto _ : state) {
        state.PauseTiming();
        earlier::EarlierMix mix;
        SThreeInputs inputs;
        if (!mix.Prepare(kInputs, 2, kCushionFrames, kRate)) {
            state.SkipWithError("the mix did not prepare");
            return;
        }
        state.ResumeTiming();
        // It hands a period over whenever the first input has delivered one.
        int done = 0;
        for (int64_t now = kFragmentFrames; done < kPeriods; now += kFragmentFrames) {
            inputs.Feed(mix, now);
            for (; done < kPeriods && mix.Available() >= kPeriodFrames; ++done)
                mix.Pull(out.data(), kPeriodFrames, kGains);
        }
        benchmark::DoNotOptimize(out.data());
        if (out.back() != kLevels[0] + kLevels[1] + kLevels[2]) {
            state.SkipWithError("the earlier mix did not carry every input");
            return;
        }
    }
    state.counters["realtime_x"]
        = benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EarlierMixOfThreeInputs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
