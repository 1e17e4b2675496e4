// Capture's own work per period on one core, for 60 s of 44.1 kHz stereo:
//   BM_SingleInputPeriods: today's path of a sound card's capture: a
//     stream hands each 50 ms period over as it was recorded.
//   BM_ServerMixOfTwoInputs: a sound server's capture recording the stereo
//     mix of two inputs: what the computer plays and a microphone on a clock
//     500 ppm faster, each handed over in the server's 20 ms fragments,
//     mixed at their gains (the microphone's fading) with its drift held.
//   BM_MixOfThreeInputs / BM_ResamplersAloneOfThreeInputs: the mix itself,
//     of what the computer plays, a line-in and a microphone on three
//     clocks (ours +100, +300 and -500 ppm), handed over in 20 ms fragments
//     and pulled in 50 ms periods: InputMix, each input through its
//     resampler, beside its floor, the same inputs through libspeexdsp's
//     resamplers alone at fixed ratios and summed, which is most of the
//     mix's work (the mix must keep to 200x real time on one core).
// A run counts as done only when every period of the 60 s came out, and
// the last one holds the sum of what went in.

#include "platform/InputMix.h"
#include "platform/ServerWaveIn.h"

#include "fakes/FakeSoundServer.h"
#include "fakes/FakeWaveIn.h"
#include "fakes/ManualClock.h"

#include <benchmark/benchmark.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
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
        // The resampler passes a steady level within a part in a thousand.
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

// The floor under the same work: each input's fragments turned to floats
// and through its own libspeexdsp resampler, at the same quality, at a
// fixed ratio near its clock, back to 16 bits and summed with saturation,
// with none of the mix's cushions, steering, gain ramps or limiter.
void BM_ResamplersAloneOfThreeInputs(benchmark::State& state)
{
    std::vector<int16_t> out(size_t(kPeriodFrames) * 2);
    std::vector<float> resampled(out.size());
    std::vector<int32_t> sum(out.size());
    for (auto _ : state) {
        state.PauseTiming();
        using SResampler = std::unique_ptr<SpeexResamplerState, void (*)(SpeexResamplerState*)>;
        SThreeInputs inputs;
        std::vector<SResampler> resamplers;
        // What each holds, from a cushion on: the frames its clock made,
        // less those its resampler took.
        std::vector<float> held[kInputs];
        int64_t made[kInputs] = {};
        for (int i = 0; i < kInputs; ++i) {
            int error = 0;
            resamplers.emplace_back(speex_resampler_init(2, kRate, kRate, 1, &error), speex_resampler_destroy);
            if (!resamplers.back()) {
                state.SkipWithError("a resampler did not start");
                return;
            }
            speex_resampler_set_rate_frac(
                resamplers.back().get(), uint32_t(std::lround(kClocks[i] * 65521)), 65521, kRate, kRate);
            held[i].reserve(size_t(kCushionFrames + 2 * kPeriodFrames) * 2);
            held[i].assign(size_t(kCushionFrames) * 2, float(kLevels[i]));
        }
        state.ResumeTiming();
        int done = 0;
        for (int p = 1; p <= kPeriods; ++p) {
            std::fill(sum.begin(), sum.end(), 0);
            int produced = kPeriodFrames;
            for (int i = 0; i < kInputs; ++i) {
                const auto now = int64_t(double(p) * kPeriodFrames * kClocks[i]);
                // Its new frames as floats, a fragment at a time.
                for (auto left = size_t(now - made[i]) * 2; left > 0;) {
                    const size_t n = std::min(left, inputs.fragments[i].size());
                    held[i].insert(held[i].end(), inputs.fragments[i].begin(), inputs.fragments[i].begin() + n);
                    left -= n;
                }
                made[i] = now;
                auto inLen = uint32_t(held[i].size() / 2);
                auto outLen = uint32_t(kPeriodFrames);
                speex_resampler_process_interleaved_float(
                    resamplers[size_t(i)].get(), held[i].data(), &inLen, resampled.data(), &outLen);
                held[i].erase(held[i].begin(), held[i].begin() + std::ptrdiff_t(inLen) * 2);
                produced = std::min(produced, int(outLen));
                for (size_t s = 0; s < size_t(outLen) * 2; ++s)
                    sum[s] += platform::InputMix::ToSample(resampled[s]);
            }
            for (size_t s = 0; s < sum.size(); ++s)
                out[s] = int16_t(std::clamp(sum[s], int32_t(INT16_MIN), int32_t(INT16_MAX)));
            done += produced == kPeriodFrames ? 1 : 0;
        }
        benchmark::DoNotOptimize(out.data());
        if (done != kPeriods || std::abs(out.back() - (kLevels[0] + kLevels[1] + kLevels[2])) > 2) {
            state.SkipWithError("the resamplers did not carry every input throughout");
            return;
        }
    }
    state.counters["realtime_x"]
        = benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResamplersAloneOfThreeInputs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
