// The private sound servers other tests stand on: each comes up with its
// output and microphone as the defaults, leaves the desktop's environment
// alone, and carries a tone played to the output to the output's monitor and
// a tone played into the microphone to the microphone only.
#include "peers/SoundServers.h"
#include "platform/SoundServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 44100;

// What one of the program's recordings delivered, holes as silence.
struct Delivered {
    std::mutex lock;
    std::vector<int16_t> samples;

    platform::ServerPcmCallback Callback()
    {
        return [this](const int16_t* p, int frames) {
            std::lock_guard hold(lock);
            if (p)
                samples.insert(samples.end(), p, p + 2 * frames);
            else
                samples.resize(samples.size() + 2 * size_t(frames), 0);
        };
    }
    size_t Frames()
    {
        std::lock_guard hold(lock);
        return samples.size() / 2;
    }
    // The first frame of a tone at least `level` loud, or npos.
    size_t Loud(int level)
    {
        std::lock_guard hold(lock);
        auto it = std::find_if(samples.begin(), samples.end(), [&](int16_t x) { return std::abs(x) >= level; });
        return it == samples.end() ? std::string::npos : size_t(it - samples.begin()) / 2;
    }
};

class SoundServers : public ::testing::TestWithParam<peers::SoundServerKind> {
protected:
    // Records a second of `source` through the server's own recorder,
    // waiting on the file's size rather than on a clock.
    std::vector<int16_t> Record(const std::string& source)
    {
        const std::string path = m_dir / (source + ".raw");
        const pid_t recorder
            = peers::Spawn({ "parec", "-d", source, "--raw", "--format=s16le", "--rate=" + std::to_string(kRate),
                               "--channels=2", "--latency-msec=50", path },
                m_dir / "parec.log");
        EXPECT_GT(recorder, 0);
        const uintmax_t wanted = static_cast<uintmax_t>(kRate) * 4 * 3 / 2;
        const bool filled = peers::WaitFor(
            [&] {
                std::error_code missing;
                const uintmax_t size = std::filesystem::file_size(path, missing);
                return !missing && size >= wanted;
            },
            std::chrono::seconds(15));
        peers::StopChild(recorder);
        EXPECT_TRUE(filled) << source << " recorded too little";
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    peers::TempDir m_dir;
    peers::ScopedEnv m_env;
    peers::PrivateSoundServer m_server;
};

} // namespace

TEST_P(SoundServers, ComeUpPrivatelyWithTheOutputAndTheMicrophoneAsDefaults)
{
    REQUIRE_SOUND_SERVER(GetParam());
    const char* desktopRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string before = desktopRuntime ? desktopRuntime : "";
    ASSERT_NO_FATAL_FAILURE(m_server.Start(GetParam(), m_dir, m_env));
    EXPECT_NE(std::getenv("XDG_RUNTIME_DIR"), before);
    EXPECT_EQ(std::string(std::getenv("PULSE_SERVER")), m_server.Address());

    const peers::SoundServerSnapshot snapshot = m_server.Snapshot();
    EXPECT_EQ(snapshot.defaultSink, peers::kSpeakersSink);
    EXPECT_EQ(snapshot.defaultSource, peers::kMicSource);
    auto has = [](const std::vector<peers::SoundServerSnapshot::Device>& list, const std::string& name) {
        return std::any_of(list.begin(), list.end(), [&](const auto& d) { return d.name == name; });
    };
    EXPECT_TRUE(has(snapshot.sinks, peers::kSpeakersSink)) << snapshot;
    EXPECT_TRUE(has(snapshot.sources, peers::kSpeakersMonitor)) << snapshot;
    EXPECT_TRUE(has(snapshot.sources, peers::kMicSource)) << snapshot;
    for (const auto& sink : snapshot.sinks)
        EXPECT_EQ(sink.volumes, std::vector<long>(2, 65536)) << sink.name;

    // A change shows in the snapshot and putting it back makes it equal.
    ASSERT_EQ(m_server.Pactl(std::string("set-source-volume ") + peers::kMicSource + " 50%"), 0);
    EXPECT_NE(m_server.Snapshot(), snapshot);
    ASSERT_EQ(m_server.Pactl(std::string("set-source-volume ") + peers::kMicSource + " 100%"), 0);
    EXPECT_EQ(m_server.Snapshot(), snapshot);

    // A recording that outlives the program's connection ends alone.
    std::unique_ptr<platform::ServerRecording> outliving;
    {
        const auto pSound = platform::SoundServer::Connect(std::chrono::seconds(5));
        ASSERT_NE(pSound, nullptr);
        outliving = pSound->Record(peers::kMicSource, 44100, 2, [](const int16_t*, int) {});
    }
    outliving.reset();
}

TEST_P(SoundServers, CarryATonePlayedToTheOutputAndAnotherIntoTheMicrophone)
{
    REQUIRE_SOUND_SERVER(GetParam());
    REQUIRE_TOOL("parec");
    ASSERT_NO_FATAL_FAILURE(m_server.Start(GetParam(), m_dir, m_env));
    ASSERT_GT(m_server.PlayTone(peers::ToneTo::Output, 440, -12), 0);
    ASSERT_GT(m_server.PlayTone(peers::ToneTo::Microphone, 660, -18), 0);

    const double output = 32767.0 * std::pow(10.0, -12 / 20.0);
    const double mic = 32767.0 * std::pow(10.0, -18 / 20.0);
    struct Row {
        const char* source;
        double at440;
        double at660;
    };
    for (const Row& row : { Row { peers::kSpeakersMonitor, output, 0 }, Row { peers::kMicSource, 0, mic } }) {
        SCOPED_TRACE(row.source);
        const std::vector<int16_t> samples = Record(row.source);
        ASSERT_GE(samples.size(), static_cast<size_t>(kRate) * 2);
        // The last half second, well after any player's start.
        const size_t from = samples.size() / 2 - kRate / 2;
        const size_t frames = kRate / 2;
        EXPECT_NEAR(peers::ToneAmplitude(samples, 2, 0, kRate, 440, from, frames), row.at440, output * 0.06);
        EXPECT_NEAR(peers::ToneAmplitude(samples, 2, 1, kRate, 660, from, frames), row.at660, mic * 0.06);
    }
}

// The music's recording goes on untouched while other devices come and go
// and the default input changes: no stretch of a fainter tone over 20 ms and
// no splice (a recording ended and started again joins at another phase).
// A recording of an input that goes carries nothing of another input, and
// delivers again when its input is back.
TEST_P(SoundServers, RecordingsOutliveOtherDevicesAndNeverFollowAnotherInput)
{
    REQUIRE_SOUND_SERVER(GetParam());
    ASSERT_NO_FATAL_FAILURE(m_server.Start(GetParam(), m_dir, m_env));
    const double amplitude = 32767.0 * std::pow(10.0, -12 / 20.0);
    ASSERT_GT(m_server.PlayTone(peers::ToneTo::Output, 440, -12, 120), 0);
    ASSERT_GT(m_server.PlayTone(peers::ToneTo::Microphone, 660, -12, 120), 0);
    const auto pSound = platform::SoundServer::Connect(std::chrono::seconds(5));
    ASSERT_NE(pSound, nullptr);

    Delivered music, other;
    const auto musicRecording = pSound->Record(peers::kSpeakersMonitor, kRate, 2, music.Callback());
    ASSERT_TRUE(peers::WaitFor([&] { return music.Loud(int(amplitude / 2)) != std::string::npos; }, 20s));
    // Each change's module, by the name it loads, for its unloading.
    std::map<std::string, std::string> modules;
    auto change = [&](const std::string& args, const std::string& module) {
        const bool unload = args == "unload-module";
        std::string id;
        const size_t before = music.Frames();
        ASSERT_EQ(m_server.Pactl(unload ? args + " " + modules[module] : args, &id), 0) << args << " " << module;
        if (!unload && !module.empty())
            modules[module] = id.substr(0, id.find('\n'));
        ASSERT_TRUE(peers::WaitFor([&] { return music.Frames() > before + kRate / 5; }, 10s)) << args;
    };
    ASSERT_NO_FATAL_FAILURE(change("load-module module-null-sink sink_name=other", "other"));
    const auto otherRecording = pSound->Record("other.monitor", kRate, 2, other.Callback());
    for (const auto& [args, module] : std::initializer_list<std::pair<std::string, std::string>> {
             { "load-module module-null-sink sink_name=more", "more" },
             { "load-module module-remap-source source_name=othermic master=more.monitor", "othermic" },
             { "set-default-source othermic", "" }, { "set-default-source speakers.monitor", "" },
             { "set-default-source more.monitor", "" }, { "set-default-source mic", "" }, { "unload-module", "other" },
             { "unload-module", "othermic" }, { "unload-module", "more" },
             { "load-module module-null-sink sink_name=other", "other" } })
        ASSERT_NO_FATAL_FAILURE(change(args, module));
    // The other output back under its name: its recording delivers again.
    const size_t otherFrames = other.Frames();
    EXPECT_TRUE(peers::WaitFor([&] { return other.Frames() > otherFrames + kRate / 5; }, 20s));
    {
        std::lock_guard hold(other.lock);
        EXPECT_LT(peers::Rms(other.samples, 0, other.samples.size()), 30.0) << "another input was recorded";
    }

    const size_t first = music.Loud(int(amplitude / 2));
    std::vector<int16_t> x;
    {
        std::lock_guard hold(music.lock);
        x = music.samples;
    }
    const double step = 2.0 * std::cos(2.0 * M_PI * 440 / kRate);
    size_t quiet = 0, longestQuiet = 0, splices = 0;
    // From 10 ms past the tone's first loud frame, once the server's
    // resampler has settled.
    for (size_t i = 2 * (first + kRate / 100); i + 2 < x.size(); i += 2) {
        // Exact zeros are holes the server left itself (on a loaded machine
        // its graph or the player underruns by a block of 512 or 1024
        // frames); a recording of ours ended and started again leaves none,
        // only the jump in phase.
        const bool hole = x[i - 2] == 0 || x[i] == 0 || x[i + 2] == 0;
        quiet = !hole && std::abs(x[i]) < amplitude / 4 ? quiet + 1 : 0;
        longestQuiet = std::max(longestQuiet, quiet);
        splices += !hole && std::abs(x[i + 2] - step * x[i] + x[i - 2]) > amplitude / 10;
    }
    EXPECT_LT(longestQuiet, size_t(kRate / 50));
    EXPECT_EQ(splices, 0u);
    EXPECT_TRUE(m_server.SessionManagerRuns()) << m_server.Logs();
    Delivered fresh;
    const auto freshRecording = pSound->Record(peers::kMicSource, kRate, 2, fresh.Callback());
    EXPECT_TRUE(peers::WaitFor([&] { return fresh.Loud(int(amplitude / 2)) != std::string::npos; }, 20s));
}

INSTANTIATE_TEST_SUITE_P(BothServers, SoundServers,
    ::testing::Values(peers::SoundServerKind::PulseAudio, peers::SoundServerKind::PipeWire),
    [](const auto& row) { return std::string(peers::SoundServerName(row.param)); });
