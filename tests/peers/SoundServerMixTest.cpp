// The program's own mix over a real desktop sound server (a private
// PulseAudio, and a private PipeWire through its PulseAudio protocol): the
// controller and its mixer model on the server's mixer and capture, a tone
// played to the default output, another on the microphone, the broadcast
// heard through a real Icecast 2 and decoded.
#include "engine/stream/CDJDataMan.h"

#include "engine/stream/CSysSoundOff2.h"
#include "foundation/Ini.h"
#include "peers/ControllerOnWindow.h"
#include "peers/IcecastServer.h"
#include "peers/SoundServers.h"
#include "platform/ServerMixer.h"
#include "platform/ServerWaveIn.h"

#include "fakes/FakeMainWindow.h"
#include "support/RequireTool.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace {

using testutil::IcecastServer;

constexpr int kRate = 44100;
constexpr double kMusicHz = 440.0;
constexpr double kMicHz = 660.0;
constexpr double kToneDbfs = -12.0;

double Db(double ratio)
{
    return 20.0 * std::log10(std::max(ratio, 1e-9));
}

class SoundServerMix : public ::testing::TestWithParam<peers::SoundServerKind> {
protected:
    void SetUp() override
    {
        REQUIRE_SOUND_SERVER(GetParam());
        for (const char* tool : { "icecast2", "curl", "mpg123" })
            TAVDJ_REQUIRE_TOOL(ToolOnPath(tool), tool);
        if (::geteuid() == 0)
            TAVDJ_REQUIRE_TOOL(ToolOnPath("setpriv"), "setpriv");
        ASSERT_TRUE(m_icecast.Start()) << m_icecast.ErrorLog();
        m_home = std::make_unique<TempHome>();
        ASSERT_NO_FATAL_FAILURE(m_server.Start(GetParam(), m_dir, m_env, Desktop()));
        ASSERT_GT(m_server.PlayTone(peers::ToneTo::Output, kMusicHz, kToneDbfs, 120), 0);
        ASSERT_GT(m_server.PlayTone(peers::ToneTo::Microphone, kMicHz, kToneDbfs, 120), 0);
        m_pSound = platform::SoundServer::Connect(std::chrono::seconds(5));
        ASSERT_NE(m_pSound, nullptr) << m_server.Logs();
        m_pMixer = std::make_unique<platform::ServerMixer>(*m_pSound);
        // Every loss told as it ends, where the program waits a minute
        // between tellings: the rows weigh what a listener heard against
        // them.
        m_pCapture = std::make_unique<platform::ServerWaveIn>(*m_pMixer, platform::Clock::System(), 0);
        ASSERT_NO_FATAL_FAILURE(StartTheController());
        m_before = m_server.Snapshot();
    }

    void ExpectTheMusicHolds(
        const std::string& name, double seconds, const std::function<void()>& events, bool quietMachine = false);

    // How long a listener may hear the rows whose role and input begin with
    // `row` ("마이크 (latemic)") gone, in milliseconds, by what the client log
    // says the mix lost of them. A machine loaded past what the server keeps
    // up with now and then delivers nothing for longer than an input's
    // cushion, at any moment; the mix tells each such loss once the row
    // plays again: the sound lost, and for each time it ran dry a fade back
    // in across one pull (a fade out before it too where it was cut back or
    // skipped ahead), each touching one 10 ms window more than it lasts.
    static constexpr int kFadeMs = 50;
    int AllowedGoneMs(const std::string& row)
    {
        int allowed = 0;
        for (const std::string& line : m_window.Texts()) {
            const size_t counts = line.find(" - 끊김 ");
            unsigned dry = 0, cut = 0, late = 0;
            double seconds = 0;
            if (line.starts_with("녹음 손실 : " + row) && counts != std::string::npos
                && std::sscanf(line.c_str() + counts, " - 끊김 %u회, 넘침 %u회, 늦은 읽기 %u회, 잃은 소리 %lf초", &dry,
                       &cut, &late, &seconds)
                    == 4)
                allowed += int(std::lround(seconds * 1000)) + int(dry) * (kFadeMs + 10)
                    + int(cut + late) * (2 * kFadeMs + 10);
        }
        return allowed;
    }
    // The listener heard `heardMs` of a row gone: no more than the mix says
    // it lost, waiting a while for the telling.
    void ExpectNoMoreGoneThanLost(int heardMs, const std::string& row, const std::string& what)
    {
        if (heardMs > AllowedGoneMs(row))
            (void)m_window.RunUntil([&] { return heardMs <= AllowedGoneMs(row); }, 3000);
        std::string log;
        for (const std::string& line : m_window.Texts())
            log += "\n" + line;
        EXPECT_LE(heardMs, AllowedGoneMs(row)) << what << log;
    }

    // How the desktop's devices are made.
    virtual peers::SoundServerSetup Desktop() const { return {}; }

    // The program's controller on the server's mixer and capture, set up
    // as at the program's start.
    void StartTheController()
    {
        DJDataManSystems systems;
        systems.pMixer = m_pMixer.get();
        systems.pWaveIn = m_pCapture.get();
        m_dj = std::make_unique<CDJDataMan>(m_home->Path("SETTING.ini"), systems);
        ASSERT_NO_FATAL_FAILURE(peers::StartController(
            m_dj, m_window, m_icecast.Port(), IcecastServer::kPassword, [](DJSettings& s) { s.m_nFormatN = 3; }));
    }

    void TearDown() override
    {
        m_dj.reset();
        m_pCapture.reset();
        m_pMixer.reset();
        m_pSound.reset();
        RestoreSystemSounds();
    }

    // `seconds` of the station as a listener of `icecast` hears it, decoded;
    // meanwhile, if any, runs once the listener has started.
    peers::Wav Hear(const std::string& name, double seconds, const std::function<void()>& meanwhile = {},
        IcecastServer* pIcecast = nullptr)
    {
        const std::string path = m_dir / name;
        IcecastServer& icecast = pIcecast ? *pIcecast : m_icecast;
        peers::ListenWhileTheWindowRuns(
            m_window, icecast.Url("/live"), path, uintmax_t(128 * 1000 / 8 * seconds), meanwhile);
        std::string errors;
        EXPECT_EQ(peers::Run("mpg123 -q -w '" + path + ".wav' '" + path + "' 2>&1", &errors), 0) << errors;
        peers::Wav wav;
        EXPECT_TRUE(peers::ReadWav(path + ".wav", &wav));
        return wav;
    }

    // A second and a half of the station as a listener hears it, decoded,
    // and each tone's level in tenths of a second of its last part.
    // Tenths: the mix follows a microphone on a clock of its own with a
    // resampler, which moves its pitch by the clocks' difference; a long
    // window would take that for a loss.
    // A machine loaded past what any sound server keeps up with starves the
    // road for a moment now and then. That lowers a tone in the window it
    // falls in and spreads some of it over the others' frequencies, about
    // -37 dB for a 20 ms gap, while a tone that is there is there in every
    // window. So a tone's level is the middle window's, and whether a tone
    // is gone is told by its quietest window.
    struct Heard {
        double music = 0;
        double mic = 0;
        double musicLeast = 0;
        double micLeast = 0;
    };
    Heard Listen(const std::string& name)
    {
        const peers::Wav wav = Hear(name, 1.5);
        Heard heard;
        const size_t frames = wav.samples.size() / 2;
        if (wav.channels != 2 || frames < size_t(kRate))
            return heard;
        const size_t window = size_t(kRate / 10);
        std::array<double, 9> music {}, mic {};
        const size_t from = frames - music.size() * window - size_t(kRate / 20);
        for (size_t i = 0; i < music.size(); ++i) {
            music[i] = peers::ToneAmplitude(wav.samples, 2, 0, kRate, kMusicHz, from + i * window, window);
            mic[i] = peers::ToneAmplitude(wav.samples, 2, 0, kRate, kMicHz, from + i * window, window);
        }
        heard.musicLeast = *std::min_element(music.begin(), music.end());
        heard.micLeast = *std::min_element(mic.begin(), mic.end());
        const size_t middle = music.size() / 2;
        std::nth_element(music.begin(), music.begin() + long(middle), music.end());
        std::nth_element(mic.begin(), mic.begin() + long(middle), mic.end());
        heard.music = music[middle];
        heard.mic = mic[middle];
        return heard;
    }

    // The station once `tone` is there at all, listened to until it is and
    // then once more to measure it: a new recording of the server's may
    // take seconds on a loaded machine to bring its first sound, while the
    // meter still shows what went before.
    Heard ListenOnceThere(const std::string& name, double Heard::*tone, double thereDb)
    {
        const double played = 32767.0 * std::pow(10.0, kToneDbfs / 20.0);
        Heard heard;
        for (int i = 0; i < 6 && Db(heard.*tone / played) < thereDb; ++i)
            heard = Listen(name + "-" + std::to_string(i) + ".mp3");
        return Listen(name + ".mp3");
    }

    // On air, with the music on the meter.
    void GoOnAir()
    {
        std::string text;
        int code = -9;
        ASSERT_EQ(m_dj->Connect(&text, &code), 1) << code << " " << text << "\n" << m_icecast.ErrorLog();
        ASSERT_TRUE(m_window.RunUntil([&] { return m_dj->GetBytesSent() > 0; }, 5000));
        ASSERT_TRUE(m_window.RunUntil([&] { return m_dj->GetPeakLevel() > 40; }, 5000)) << m_dj->GetPeakLevel();
    }

    // Waits until the program's connection to the server sees `input`
    // there or gone.
    bool ServerHas(const std::string& input, bool there)
    {
        return m_window.RunUntil(
            [&] {
                platform::ServerLines lines;
                (void)m_pSound->Lines(&lines);
                const bool has = std::any_of(lines.inputs.begin(), lines.inputs.end(),
                    [&](const platform::ServerInput& in) { return in.name == input; });
                return has == there;
            },
            10000);
    }

    // Holds talk-over on or off until its fade has run, and a little more
    // for what was in the road already.
    void TalkOver(bool on)
    {
        ASSERT_NE(m_dj->StartTalkOverFade(on), 0);
        ASSERT_TRUE(m_window.RunUntil([&] { return !m_dj->IsFadeRunning(); }, 5000));
        m_window.RunFor(700);
    }

    int SourceIndex(const std::string& name)
    {
        CMixerDeviceList& list = m_dj->MixerDevices();
        for (int s = 0; s < list.GetSourceCount(0); ++s) {
            std::string line;
            list.GetSourceName(0, s, &line);
            if (line == name)
                return s;
        }
        return -1;
    }

    // The recording lines, one a line, for a failure's message.
    std::string LineNames()
    {
        CMixerDeviceList& list = m_dj->MixerDevices();
        std::string names;
        for (int s = 0; s < list.GetSourceCount(0); ++s) {
            std::string line;
            list.GetSourceName(0, s, &line);
            names += line + "\n";
        }
        return names;
    }

    IcecastServer m_icecast;
    std::unique_ptr<TempHome> m_home;
    peers::TempDir m_dir;
    peers::ScopedEnv m_env;
    peers::PrivateSoundServer m_server;
    std::unique_ptr<platform::SoundServer> m_pSound;
    std::unique_ptr<platform::ServerMixer> m_pMixer;
    std::unique_ptr<platform::ServerWaveIn> m_pCapture;
    FakeMainWindow m_window;
    std::unique_ptr<CDJDataMan> m_dj;
    peers::SoundServerSnapshot m_before;
};

} // namespace

TEST_P(SoundServerMix, TalkOverFadesTheMusicAndBringsInTheMicrophoneAndAChosenLineIsRecordedAlone)
{
    const double played = 32767.0 * std::pow(10.0, kToneDbfs / 20.0);
    CMixerDeviceList& list = m_dj->MixerDevices();
    ASSERT_EQ(list.EnumCaptureMixers(), 1);
    ASSERT_EQ(list.SelectMixer(list.FindWaveInMixer(0)), 1);
    std::string product;
    list.GetMixerName(&product);
    EXPECT_EQ(product, peers::SoundServerName(GetParam()));
    EXPECT_EQ(SourceIndex(platform::ServerMixer::kStereoMixName), 0);
    const int mic = SourceIndex(peers::kMicDescription);
    EXPECT_GT(mic, 0) << LineNames();
    EXPECT_GT(SourceIndex(std::string("Monitor of ") + peers::kSpeakersDescription), mic);

    std::string text;
    int code = -9;
    ASSERT_EQ(m_dj->Connect(&text, &code), 1) << code << " " << text << "\n" << m_icecast.ErrorLog();
    ASSERT_TRUE(m_window.RunUntil([&] { return m_dj->GetBytesSent() > 0; }, 5000));
    // The broadcast's capture is a new stream of the server's, which takes a
    // moment to bring the music: the meter shows it.
    ASSERT_TRUE(m_window.RunUntil([&] { return m_dj->GetPeakLevel() > 40; }, 5000)) << m_dj->GetPeakLevel();
    m_window.RunFor(500);

    // A new presenter's station: the music as the computer plays it, and
    // no microphone.
    const Heard normal = Listen("normal.mp3");
    EXPECT_NEAR(Db(normal.music / played), 0.0, 3.0) << normal.music;
    EXPECT_LT(Db(normal.micLeast / played), -40.0) << normal.micLeast;

    TalkOver(true);
    const Heard talking = Listen("talking.mp3");
    EXPECT_LE(Db(talking.music / normal.music), -9.0) << talking.music;
    EXPECT_NEAR(Db(talking.mic / played), 0.0, 3.0) << talking.mic;

    TalkOver(false);
    const Heard after = Listen("after.mp3");
    EXPECT_NEAR(Db(after.music / played), 0.0, 3.0) << after.music;
    EXPECT_LT(Db(after.micLeast / played), -40.0) << after.micLeast;

    // The microphone chosen as the recording line: it alone, as it is.
    ASSERT_EQ(list.SelectSourceLine(mic, 0), 1);
    const Heard alone = ListenOnceThere("alone", &Heard::mic, -20.0);
    EXPECT_NEAR(Db(alone.mic / played), 0.0, 3.0) << alone.mic;
    EXPECT_LT(Db(alone.musicLeast / played), -40.0) << alone.musicLeast;

    m_dj->Disconnect();
    // The desktop is as it was: the program's levels are its own.
    EXPECT_EQ(m_server.Snapshot(), m_before);
}

// The 10 ms windows a listener who joins mid-stream may hear nothing in:
// the first frames it gets draw on earlier ones it never had.
constexpr size_t kJoiningWindows = 30;

// The amplitudes of a tone in the 10 ms windows of the first channel.
std::vector<double> Windows(const peers::Wav& wav, double hz)
{
    std::vector<double> windows;
    const size_t window = size_t(kRate / 100);
    if (wav.channels != 2)
        return windows;
    for (size_t from = 0; from + window <= wav.samples.size() / 2; from += window)
        windows.push_back(peers::ToneAmplitude(wav.samples, 2, 0, kRate, hz, from, window));
    return windows;
}

TEST_P(SoundServerMix, GoingOnAirAndAReconnectCarryTheMusicFromTheStreamsFirstByte)
{
    // A server that hands a listener its stream from the first byte.
    IcecastServer bursting;
    testutil::IcecastLimits limits;
    limits.burstBytes = 64 * 1024;
    {
        // Not in the presenter's private folders, which icecast's user
        // cannot enter.
        peers::ScopedEnv outside;
        outside.Set("TMPDIR", "/tmp");
        ASSERT_TRUE(bursting.Start(limits)) << bursting.ErrorLog();
    }
    EditSettings(*m_dj, [&](DJSettings& s) { s.m_nPort = bursting.Port(); });
    // The presenter has heard the music in the program before going on air.
    ASSERT_TRUE(m_window.RunUntil([&] { return m_dj->GetPeakLevel() > 40; }, 10000)) << m_dj->GetPeakLevel();
    const double played = 32767.0 * std::pow(10.0, kToneDbfs / 20.0);
    for (const char* round : { "on-air", "reconnect" }) {
        std::string text;
        int code = -9;
        ASSERT_EQ(m_dj->Connect(&text, &code), 1) << code << " " << text << "\n" << bursting.ErrorLog();
        ASSERT_TRUE(m_window.RunUntil([&] { return m_dj->GetBytesSent() > 0; }, 5000));
        const std::vector<double> windows = Windows(Hear(std::string(round) + ".mp3", 1.0, {}, &bursting), kMusicHz);
        const auto first = std::find_if(windows.begin(), windows.end(), [&](double a) { return a > played / 2; });
        EXPECT_LE(first - windows.begin(), 10)
            << round << ": 440 Hz heard only after " << (first - windows.begin()) * 10 << " ms";
        m_dj->Disconnect();
    }
}

TEST_P(SoundServerMix, AMicrophonePluggedInLaterTalksOverAndOutlastsAStalledOutput)
{
    // The presenter started the program before plugging the microphone in.
    m_dj.reset();
    ASSERT_EQ(m_server.Pactl("unload-module module-remap-source"), 0);
    ASSERT_TRUE(ServerHas(peers::kMicSource, false));
    ASSERT_NO_FATAL_FAILURE(StartTheController());
    ASSERT_NO_FATAL_FAILURE(GoOnAir());
    const Heard normal = Listen("normal.mp3");

    // The fixture's microphone feed made into a microphone again.
    ASSERT_EQ(m_server.Pactl("load-module module-remap-source source_name=latemic master=micfeed.monitor"), 0);
    ASSERT_TRUE(ServerHas("latemic", true));
    const double played = 32767.0 * std::pow(10.0, kToneDbfs / 20.0);
    TalkOver(true);
    const Heard talking = Listen("talking.mp3");
    EXPECT_LE(Db(talking.music / normal.music), -9.0) << talking.music << " of " << normal.music;
    EXPECT_NEAR(Db(talking.mic / played), 0.0, 3.0) << talking.mic;

    // The output stalls while the presenter talks: the voice goes on.
    const std::vector<double> windows = Windows(Hear("stalled.mp3", 3.0,
                                                    [&] {
                                                        m_window.RunFor(600);
                                                        EXPECT_EQ(m_server.Pactl("suspend-sink speakers 1"), 0);
                                                    }),
        kMicHz);
    EXPECT_EQ(m_server.Pactl("suspend-sink speakers 0"), 0);
    int gap = 0;
    int longest = 0;
    size_t ends = 0;
    // After the frames a listener joining mid-stream cannot decode yet.
    for (size_t i = kJoiningWindows; i < windows.size(); ++i) {
        gap = windows[i] < played / 4 ? gap + 1 : 0;
        if (gap > longest)
            ends = i;
        longest = std::max(longest, gap);
    }
    // The voice goes on whatever the output does.
    ExpectNoMoreGoneThanLost(longest * 10 > kFadeMs ? longest * 10 : 0, "마이크 (latemic)",
        "the voice was gone for " + std::to_string(longest * 10) + " ms, until " + std::to_string((ends + 1) * 10)
            + " ms");
    EXPECT_GT(windows.size(), 200u);
}

namespace {

// Goes on air with the stereo mix and listens for `seconds` while `events`
// run; the session manager (on PipeWire) runs on in the same process, and
// every 10 ms of the music stays within 1 dB of the rest, but for what a
// loaded machine loses on its own (none on a quiet one).
void SoundServerMix::ExpectTheMusicHolds(
    const std::string& name, double seconds, const std::function<void()>& events, bool quietMachine)
{
    const pid_t manager = m_server.SessionManager();
    ASSERT_NO_FATAL_FAILURE(GoOnAir());
    CMixerDeviceList& list = m_dj->MixerDevices();
    ASSERT_EQ(list.EnumCaptureMixers(), 1);
    ASSERT_EQ(list.SelectMixer(list.FindWaveInMixer(0)), 1);
    ASSERT_EQ(list.SelectSourceLine(SourceIndex(platform::ServerMixer::kStereoMixName), 0), 1);
    m_window.RunFor(500);
    const peers::Wav wav = Hear(name, seconds, events);
    EXPECT_TRUE(m_server.SessionManagerRuns()) << "session manager " << manager << " is gone\n" << m_server.Logs();
    std::vector<double> windows = Windows(wav, kMusicHz);
    ASSERT_GT(windows.size(), size_t(seconds * 80));
    windows.erase(windows.begin(), windows.begin() + kJoiningWindows);
    std::vector<double> sorted = windows;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const auto low = std::min_element(windows.begin(), windows.end());
    // A loaded server now and then misses a cycle of its graph itself and
    // leaves a hole of one of its 21 ms quanta in what it records from the
    // output, which no program mends; a few such holes, each touching at
    // most three windows, are the server's. Anything longer only where the
    // mix says it lost sound.
    constexpr size_t kServerHoleWindows = 3;
    constexpr int kServerHoles = 3;
    int holes = 0;
    int downMs = 0;
    std::string where;
    for (size_t i = 0, run = 0; i < windows.size(); ++i) {
        if (Db(windows[i] / median) > -1.0)
            continue;
        where += " " + std::to_string((i + kJoiningWindows) * 10);
        run = i > 0 && Db(windows[i - 1] / median) <= -1.0 ? run + 1 : 1;
        const bool ends = i + 1 == windows.size() || Db(windows[i + 1] / median) > -1.0;
        if (ends && run <= kServerHoleWindows && holes < kServerHoles)
            ++holes;
        else if (ends)
            downMs += int(run) * 10;
    }
    std::ostringstream what;
    what << "more than 1 dB down at" << where << " ms; the music dipped to " << Db(*low / median) << " dB at "
         << (low - windows.begin() + kJoiningWindows) * 10 << " ms";
    if (quietMachine)
        EXPECT_TRUE(where.empty()) << what.str();
    else
        ExpectNoMoreGoneThanLost(downMs, "음악", what.str());
}

} // namespace

TEST_P(SoundServerMix, DevicesThatComeAndGoLeaveTheMusicUntouched)
{
    // A headset plugged in, chosen as the default input, and unplugged.
    ExpectTheMusicHolds("changes.mp3", 4.0, [&] {
        m_window.RunFor(500);
        std::string sink;
        EXPECT_EQ(m_server.Pactl("load-module module-null-sink sink_name=headset", &sink), 0);
        ASSERT_NO_FATAL_FAILURE(m_server.PlugMicrophone("headmic", "Headset"));
        EXPECT_TRUE(ServerHas("headmic", true));
        EXPECT_EQ(m_server.Pactl("set-default-source headmic"), 0);
        m_window.RunFor(300);
        EXPECT_EQ(m_server.Pactl(std::string("set-default-source ") + peers::kMicSource), 0);
        m_window.RunFor(300);
        m_server.UnplugMicrophone("headmic");
        // pactl says the module's index, one line.
        EXPECT_EQ(m_server.Pactl("unload-module " + std::to_string(std::atoi(sink.c_str()))), 0);
        EXPECT_TRUE(ServerHas("headmic", false));
    });
}

// The desktop as it is built on PipeWire, its devices nodes (PulseAudio's
// the same of modules), through the events that once made the session
// manager fail, each after the one before has reached the program and
// 2.5 s apart as a person plugs and clicks.
class SoundServerDesktop : public SoundServerMix {
protected:
    peers::SoundServerSetup Desktop() const override
    {
        peers::SoundServerSetup setup;
        setup.nodes = true;
        return setup;
    }
};

TEST_P(SoundServerDesktop, AHeadsetPluggedChosenAndUnpluggedLeavesTheSessionManagerAndTheMusic)
{
    ExpectTheMusicHolds("headset.mp3", 17.0, [&] {
        const auto apart = [&] { m_window.RunFor(2500); };
        apart();
        std::string sink;
        EXPECT_EQ(
            m_server.Pactl(
                "load-module module-null-sink sink_name=gadget sink_properties=device.description=Headset", &sink),
            0);
        EXPECT_TRUE(ServerHas("gadget.monitor", true));
        apart();
        ASSERT_NO_FATAL_FAILURE(m_server.PlugMicrophone("headset", "Headset Microphone"));
        EXPECT_TRUE(ServerHas("headset", true));
        apart();
        EXPECT_EQ(m_server.Pactl("set-default-source headset"), 0);
        apart();
        EXPECT_EQ(m_server.Pactl(std::string("set-default-source ") + peers::kMicSource), 0);
        apart();
        m_server.UnplugMicrophone("headset");
        EXPECT_TRUE(ServerHas("headset", false));
        apart();
        EXPECT_EQ(m_server.Pactl("unload-module " + std::to_string(std::atoi(sink.c_str()))), 0);
        EXPECT_TRUE(ServerHas("gadget.monitor", false));
    });
}

// A settings file naming a microphone that is not plugged in at this start:
// the station carries the stereo mix, never what now stands at the stored
// number, and the window is told so; plugging the microphone in puts it on
// air as the recording line, with no one choosing it again.
TEST_P(SoundServerMix, AStoredMicrophoneThatIsAbsentGivesTheStereoMixUntilItIsPluggedIn)
{
    const double played = 32767.0 * std::pow(10.0, kToneDbfs / 20.0);
    ASSERT_TRUE(m_dj->SaveSettings());
    ASSERT_TRUE(IniWriteStrings(
        { { "Source", "Source", "1" }, { "Source", "SourceName", "usbmic" } }, m_home->Path("SETTING.ini")));
    m_dj->LoadSettings("녹음");
    // As the window chooses the line at start.
    CMixerDeviceList& list = m_dj->MixerDevices();
    ASSERT_EQ(list.EnumCaptureMixers(), 1);
    ASSERT_EQ(list.SelectMixer(list.FindWaveInMixer(0)), 1);
    ASSERT_EQ(SourceIndex(peers::kMicDescription), 1) << LineNames();
    const DJSettings& settings = m_dj->Settings();
    CMixerDeviceList::StoredLine found = CMixerDeviceList::StoredLine::Found;
    (void)list.SelectSourceLineById(settings.m_strSourceName, settings.m_nSource, settings.m_nDest, &found);
    EXPECT_EQ(found, CMixerDeviceList::StoredLine::MissingKept) << "the window would not tell the presenter";
    EXPECT_EQ(list.GetCurrentSource(), SourceIndex(platform::ServerMixer::kStereoMixName));

    std::string text;
    int code = -9;
    ASSERT_EQ(m_dj->Connect(&text, &code), 1) << code << " " << text << "\n" << m_icecast.ErrorLog();
    ASSERT_TRUE(m_window.RunUntil([&] { return m_dj->GetPeakLevel() > 40; }, 5000)) << m_dj->GetPeakLevel();
    const Heard mix = ListenOnceThere("stereo-mix", &Heard::music, -6.0);
    EXPECT_NEAR(Db(mix.music / played), 0.0, 3.0) << mix.music;
    EXPECT_LT(Db(mix.micLeast / played), -40.0) << mix.micLeast;

    // The USB microphone plugged in: the fixture's microphone feed as a
    // second microphone.
    ASSERT_EQ(m_server.Pactl("load-module module-remap-source source_name=usbmic master=micfeed.monitor"), 0);
    const Heard alone = ListenOnceThere("usb-microphone", &Heard::mic, -6.0);
    EXPECT_NEAR(Db(alone.mic / played), 0.0, 3.0) << alone.mic;
    EXPECT_LT(Db(alone.musicLeast / played), -40.0) << alone.musicLeast;
    m_dj->Disconnect();
}

// A session manager restarted on air: the capture bridges with silence
// meanwhile (which the client log tells), and the music comes back by
// itself once it runs again.
TEST_P(SoundServerDesktop, TheMusicComesBackWithARestartedSessionManager)
{
    if (GetParam() != peers::SoundServerKind::PipeWire)
        GTEST_SKIP() << "PulseAudio has no session manager";
    ASSERT_NO_FATAL_FAILURE(GoOnAir());
    ASSERT_NO_FATAL_FAILURE(m_server.RestartSessionManager(
        [&] { EXPECT_TRUE(m_window.RunUntil([&] { return !m_pSound->IsConnected(); }, 10000)); }));
    EXPECT_TRUE(m_window.RunUntil([&] { return m_pSound->IsConnected(); }, 10000));
    std::string version;
    (void)peers::Run("wireplumber --version", &version);
    if (version.find("libwireplumber 0.4.") != std::string::npos)
        GTEST_SKIP() << "WirePlumber 0.4 started again links no stream there, not even a plain player's";
    const Heard back = ListenOnceThere("back", &Heard::music, -3.0);
    const double played = 32767.0 * std::pow(10.0, kToneDbfs / 20.0);
    EXPECT_NEAR(Db(back.music / played), 0.0, 3.0) << back.music << "\n" << m_server.Logs();
}

// A broadcast left running with nothing else happening, as a presenter's
// evening is: the music never drops out at the listener, and whatever the
// mix lost is in the client log. It runs for TAVDJ_BROADCAST_SECONDS (a
// minute unless set), by hand on a quiet machine before a release:
//   peer_tests --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_ALongBroadcast*'
TEST_P(SoundServerMix, DISABLED_ALongBroadcastNeverDropsOut)
{
    const char* pSeconds = std::getenv("TAVDJ_BROADCAST_SECONDS");
    const double seconds = pSeconds ? std::max(std::atof(pSeconds), 5.0) : 60.0;
    ExpectTheMusicHolds("long.mp3", seconds, {}, true);
    for (const std::string& line : m_window.Texts())
        std::printf("client log: %s\n", line.c_str());
}

const auto kServerName = [](const testing::TestParamInfo<peers::SoundServerKind>& row) {
    return std::string(peers::SoundServerName(row.param));
};
INSTANTIATE_TEST_SUITE_P(Servers, SoundServerMix,
    testing::Values(peers::SoundServerKind::PulseAudio, peers::SoundServerKind::PipeWire), kServerName);
INSTANTIATE_TEST_SUITE_P(Servers, SoundServerDesktop,
    testing::Values(peers::SoundServerKind::PulseAudio, peers::SoundServerKind::PipeWire), kServerName);
