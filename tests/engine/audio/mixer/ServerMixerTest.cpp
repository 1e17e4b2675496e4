// The sound server's mixer and capture as the engine's mixer model sees
// them: lines by the server's descriptions, the playback rows talk-over
// fades, the choice of recording line and the gains in the program's mix.
#include "engine/audio/mixer/CMixerDeviceList.h"
#include "engine/audio/mixer/CMixerLineVolume.h"
#include "platform/MixLimiter.h"
#include "platform/ServerWaveIn.h"

#include "fakes/FakeSoundServer.h"
#include "fakes/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

using platform::ServerInputKind;

constexpr int kRate = 44100;
constexpr int kPeriod = kRate / 20;

platform::ServerLines DesktopLines()
{
    platform::ServerLines lines;
    lines.product = "PipeWire";
    lines.defaultMonitor = "speakers.monitor";
    lines.defaultInput = "usbmic";
    lines.inputs = {
        { "speakers.monitor", "Monitor of Speakers", ServerInputKind::Monitor },
        { "webcam", "Webcam Microphone", ServerInputKind::Microphone },
        { "hdmi.monitor", "Monitor of HDMI", ServerInputKind::Monitor },
        { "linein", "Line In", ServerInputKind::LineIn },
        { "usbmic", "USB Microphone", ServerInputKind::Microphone },
    };
    return lines;
}

// A level as the mix passes it: resampling moves a constant by a hair.
#define EXPECT_LEVEL(heard, level) EXPECT_NEAR(heard, level, 2 + std::abs(level) / 1000)

// Every sample of a period at `level`.
bool Steady(const std::vector<int16_t>& period, int level)
{
    return std::all_of(
        period.begin(), period.end(), [&](int16_t v) { return std::abs(v - level) <= 2 + level / 1000; });
}

struct Desk {
    FakeSoundServer server;
    platform::ServerMixer mixer { server };
    ManualClock clock;
    platform::ServerWaveIn capture { mixer, clock };
    std::unique_ptr<platform::WaveInStream> stream;

    Desk() { server.SetLines(DesktopLines()); }

    void Open(int channels = 2)
    {
        ASSERT_EQ(
            capture.Open(0, platform::WaveIn::StreamFormat(kRate, channels), &stream), platform::WaveInResult::Ok);
    }

    // One period of a constant on every recording of `input`.
    void Feed(const std::string& input, int16_t value)
    {
        const std::vector<int16_t> samples(size_t(kPeriod) * 2, value);
        (void)server.Feed(input, samples.data(), kPeriod);
    }

    // One period read when the clock says it is due.
    std::vector<int16_t> Read()
    {
        std::vector<int16_t> out(size_t(kPeriod) * 2, 7);
        clock.Advance(1000 / 20);
        EXPECT_EQ(stream->ReadPeriod(out.data(), kPeriod), platform::WaveInStream::ReadResult::Ok);
        return out;
    }

    // The next periods the capture hands over, with the inputs each fed a
    // constant, a period ahead of the reads; the last one's mean, once
    // gains have ramped and every input is in step (resampling leaves a
    // constant a step off here and there).
    int16_t Period(const std::vector<std::pair<std::string, int16_t>>& feeds)
    {
        // A read takes in the current plan of inputs; the feeds then reach
        // the recordings it started.
        (void)Read();
        std::vector<int16_t> out;
        for (int round = 0; round < 4; ++round) {
            for (int ahead = 0; ahead < (round == 0 ? 2 : 1); ++ahead) {
                for (auto& [input, value] : feeds)
                    Feed(input, value);
            }
            out = Read();
        }
        return int16_t(std::lround(std::accumulate(out.begin(), out.end(), 0.0) / double(out.size())));
    }
};

TEST(ServerMixer, RecordingLinesAreTheStereoMixThenInputsThenMonitorsByDescription)
{
    Desk d;
    CMixerDeviceList list(d.mixer);
    ASSERT_EQ(list.EnumCaptureMixers(), 1);
    ASSERT_EQ(list.FindWaveInMixer(0), 0);
    ASSERT_EQ(list.SelectMixer(0), 1);
    std::string name;
    list.GetMixerName(&name);
    EXPECT_EQ(name, "PipeWire");
    ASSERT_EQ(list.GetDestinationCount(), 1);
    std::vector<std::string> names;
    for (int s = 0; s < list.GetSourceCount(0); ++s) {
        list.GetSourceName(0, s, &name);
        names.push_back(name);
    }
    EXPECT_EQ(names,
        (std::vector<std::string> { "스테레오 믹스", "Webcam Microphone", "Line In", "USB Microphone",
            "Monitor of Speakers", "Monitor of HDMI" }));
    // No mute switches: the list chooses, and the desktop keeps its own.
    std::vector<int> switches { 1 };
    EXPECT_EQ(list.SaveSwitchStates(0, &switches), 1);
    EXPECT_TRUE(switches.empty());

    // Two inputs of one description stay two lines.
    platform::ServerLines twins = DesktopLines();
    twins.inputs[1].description = "USB Microphone";
    d.server.SetLines(twins);
    ASSERT_EQ(list.SelectMixer(0), 1);
    list.GetSourceName(0, 1, &name);
    EXPECT_EQ(name, "USB Microphone");
    list.GetSourceName(0, 3, &name);
    EXPECT_EQ(name, "USB Microphone (2)");
}

struct SRowCase {
    int row;
    int opens; // OpenPreset's answer
    bool bare = false; // the server has no input at all
};

class ServerMixerRows : public testing::TestWithParam<SRowCase> { };

TEST_P(ServerMixerRows, OnlyMusicLineInAndMicrophoneAreThere)
{
    Desk d;
    if (GetParam().bare)
        d.server.SetLines({});
    CMixerLineVolume line(d.mixer);
    EXPECT_EQ(line.OpenPreset(GetParam().row), GetParam().opens);
    if (GetParam().opens)
        EXPECT_EQ(line.SetRange(0, 65536), GetParam().row == 5 ? 0 : 32768);
    else
        EXPECT_EQ(line.GetVolume(), -1);
}

INSTANTIATE_TEST_SUITE_P(Rows, ServerMixerRows,
    testing::Values(SRowCase { 0, 0 }, SRowCase { 1, 1 }, SRowCase { 2, 1 }, SRowCase { 3, 0 }, SRowCase { 4, 0 },
        SRowCase { 5, 1 }, SRowCase { 0, 0, true }, SRowCase { 1, 1, true }, SRowCase { 2, 1, true },
        SRowCase { 5, 1, true }));

TEST(ServerMixer, TheStereoMixRecordsMusicLineInAndTheDefaultMicrophoneAtTheirFaders)
{
    Desk d;
    ASSERT_NO_FATAL_FAILURE(d.Open());
    const std::vector<std::pair<std::string, int16_t>> feeds { { "speakers.monitor", 1000 }, { "linein", 100 },
        { "usbmic", 4000 } };
    // Outside talk-over the microphone is off; music and line-in pass as
    // they are.
    EXPECT_LEVEL(d.Period(feeds), 1100);
    EXPECT_EQ(d.server.Recorded(), (std::vector<std::string> { "speakers.monitor", "linein", "usbmic" }));
    EXPECT_EQ(d.server.lastRate, kRate);

    // Talk-over as the controller's fade sets it at the defaults.
    CMixerLineVolume music(d.mixer);
    CMixerLineVolume lineIn(d.mixer);
    CMixerLineVolume mic(d.mixer);
    ASSERT_EQ(music.OpenPreset(1), 1);
    ASSERT_EQ(lineIn.OpenPreset(2), 1);
    ASSERT_EQ(mic.OpenPreset(5), 1);
    for (CMixerLineVolume* pLine : { &music, &lineIn, &mic })
        (void)pLine->SetRange(0, 65536);
    music.SetVolume(9830);
    lineIn.SetVolume(0);
    mic.SetVolume(32768);
    EXPECT_LEVEL(d.Period(feeds), 300 + 4000);
    // +6 dB at full faders, and sums limited.
    mic.SetVolume(65536);
    const std::vector<std::pair<std::string, int16_t>> loud { { "speakers.monitor", 0 }, { "usbmic", 30000 } };
    EXPECT_LEVEL(d.Period(loud), 32767);
    // The limiter's gain comes back up over a fifth of a second.
    (void)d.Period({ { "speakers.monitor", 0 } });

    // Without the default among the microphones, the first microphone.
    platform::ServerLines lines = DesktopLines();
    lines.defaultInput = "hdmi.monitor";
    d.server.SetLines(lines);
    EXPECT_LEVEL(d.Period({ { "speakers.monitor", 0 }, { "webcam", 10 } }), 20);
    EXPECT_EQ(d.server.Recorded(), (std::vector<std::string> { "speakers.monitor", "linein", "webcam" }));
    // Only the microphone's recording was new.
    EXPECT_EQ(d.server.started, 4);
}

TEST(ServerMixer, ADeviceThatComesOrGoesTouchesOnlyItsOwnRow)
{
    Desk d;
    // Started with no microphone: the rows are there all the same.
    platform::ServerLines lines = DesktopLines();
    lines.inputs.erase(lines.inputs.begin() + 1);
    lines.inputs.pop_back();
    d.server.SetLines(lines);
    ASSERT_NO_FATAL_FAILURE(d.Open());
    CMixerLineVolume mic(d.mixer);
    ASSERT_EQ(mic.OpenPreset(5), 1);
    (void)mic.SetRange(0, 65536);
    mic.SetVolume(32768);
    EXPECT_LEVEL(d.Period({ { "speakers.monitor", 1000 } }), 1000);
    EXPECT_EQ(d.server.started, 2);

    // One plugged in joins at its fader; the music plays on unbroken.
    d.server.SetLines(DesktopLines());
    EXPECT_LEVEL(d.Period({ { "speakers.monitor", 1000 }, { "usbmic", 100 } }), 1100);
    EXPECT_EQ(d.server.started, 3);
    // The output stalls: the microphone goes on alone.
    EXPECT_LEVEL(d.Period({ { "usbmic", 100 } }), 100);
    d.Feed("usbmic", 100);
    const std::vector<int16_t> stalled = d.Read();
    EXPECT_TRUE(Steady(stalled, 100));

    // The microphone unplugged: its row alone falls silent.
    EXPECT_LEVEL(d.Period({ { "speakers.monitor", 1000 }, { "usbmic", 100 } }), 1100);
    d.server.SetLines(lines);
    d.Feed("speakers.monitor", 1000);
    std::vector<int16_t> gone = d.Read();
    // Past what the limiter's look-ahead holds of the period before.
    gone.erase(gone.begin(), gone.begin() + kRate * platform::MixLimiter::kLookAheadMs / 1000 * 2);
    EXPECT_TRUE(Steady(gone, 1000)) << gone.front();
    EXPECT_EQ(d.server.started, 3);
}

TEST(ServerMixer, AStreamOpenedAgainTakesOverTheRecordingsWithTheSoundTheyHold)
{
    Desk d;
    ASSERT_NO_FATAL_FAILURE(d.Open());
    EXPECT_LEVEL(d.Period({ { "speakers.monitor", 1000 } }), 1000);
    ASSERT_EQ(d.server.started, 3);

    // Going on air: the capture closes and opens again while the music
    // piles up; the new stream's first period is the music.
    d.stream.reset();
    for (int period = 0; period < 6; ++period)
        d.Feed("speakers.monitor", 1000);
    ASSERT_NO_FATAL_FAILURE(d.Open());
    const std::vector<int16_t> first = d.Read();
    EXPECT_TRUE(Steady(first, 1000)) << first.front();
    EXPECT_EQ(d.server.started, 3);

    // Only the latest stream reads; another format records anew.
    std::unique_ptr<platform::WaveInStream> older = std::move(d.stream);
    ASSERT_NO_FATAL_FAILURE(d.Open(1));
    EXPECT_EQ(d.server.started, 6);
    EXPECT_EQ(d.server.lastChannels, 1);
    std::vector<int16_t> out(size_t(kPeriod) * 2, 7);
    d.clock.Advance(1000 / 20);
    ASSERT_EQ(older->ReadPeriod(out.data(), kPeriod), platform::WaveInStream::ReadResult::Ok);
    EXPECT_EQ(out.back(), 0);
}

TEST(ServerMixer, AChosenLineIsRecordedAloneAtTheRecordingFaderAndFallsBackToTheMix)
{
    Desk d;
    ASSERT_NO_FATAL_FAILURE(d.Open());
    CMixerDeviceList list(d.mixer);
    ASSERT_EQ(list.EnumCaptureMixers(), 1);
    ASSERT_EQ(list.SelectMixer(0), 1);
    ASSERT_EQ(list.SelectSourceLine(3, 0), 1); // USB Microphone
    EXPECT_EQ(list.GetSourceVolume(), 32767);
    // The stereo mix goes on recording, unheard.
    const std::vector<std::string> both { "speakers.monitor", "linein", "usbmic", "usbmic" };
    EXPECT_LEVEL(d.Period({ { "speakers.monitor", 1000 }, { "usbmic", 4000 } }), 4000);
    EXPECT_EQ(d.server.Recorded(), both);
    list.SetSourceVolume(16384);
    EXPECT_LEVEL(d.Period({ { "speakers.monitor", 1000 }, { "usbmic", 4000 } }), 2000);

    // A kept index past the end chooses nothing new.
    EXPECT_EQ(list.SelectSourceLine(17, 0), 0);
    EXPECT_EQ(d.server.Recorded(), both);

    // The chosen line unplugged: the stereo mix again, from its first
    // period, on the recordings that went on.
    platform::ServerLines lines = DesktopLines();
    lines.inputs.pop_back();
    d.server.SetLines(lines);
    const int started = d.server.started;
    d.Feed("speakers.monitor", 2000);
    d.Feed("webcam", 0);
    // The music's row faded in across the period at the half fader: what
    // it held (1000 in, 500 out), then the new fragment (2000, 1000 out),
    // of which the limiter's look-ahead holds the last 3 ms back.
    const std::vector<int16_t> back = d.Read();
    EXPECT_GE(back.back(), 450);
    EXPECT_EQ(d.server.Recorded(), (std::vector<std::string> { "speakers.monitor", "linein", "webcam" }));
    EXPECT_EQ(d.server.started, started + 1); // the webcam, now the microphone
    ASSERT_EQ(list.SelectMixer(0), 1);
    ASSERT_EQ(list.SelectSourceLine(0, 0), 1);
}

TEST(ServerMixer, AServerThatGoesAwayIsBridgedWithSilenceInRealTimeUntilItIsBack)
{
    Desk d;
    ASSERT_NO_FATAL_FAILURE(d.Open());
    EXPECT_LEVEL(d.Period({ { "speakers.monitor", 1000 } }), 1000);
    EXPECT_FALSE(d.stream->IsBridging());

    d.server.SetConnected(false);
    // What the inputs held plays out, then silence comes a period per
    // period.
    std::vector<int16_t> out;
    for (int period = 0; period < 3; ++period)
        out = d.Read();
    EXPECT_TRUE(d.stream->IsBridging());
    EXPECT_EQ(out.front(), 0);
    EXPECT_EQ(out.back(), 0);

    // Nothing waits forever: an interruption ends a read at once.
    d.stream->Interrupt();
    EXPECT_EQ(d.stream->ReadPeriod(out.data(), kPeriod), platform::WaveInStream::ReadResult::Interrupted);

    Desk back;
    ASSERT_NO_FATAL_FAILURE(back.Open());
    back.server.SetConnected(false);
    back.clock.Advance(300);
    ASSERT_EQ(back.stream->ReadPeriod(out.data(), kPeriod), platform::WaveInStream::ReadResult::Ok);
    EXPECT_TRUE(back.stream->IsBridging());
    back.server.SetConnected(true);
    EXPECT_LEVEL(back.Period({ { "speakers.monitor", 500 } }), 500);
    EXPECT_FALSE(back.stream->IsBridging());
}

// A line stored at the last run and not plugged in at this start: the
// stereo mix is recorded, and the line itself once it is plugged in.
TEST(ServerMixer, AStoredLineThatIsAbsentRecordsTheStereoMixUntilItComes)
{
    Desk d;
    // In any order: a recording kept across a change may stay first.
    const auto recorded = [&d] {
        std::vector<std::string> inputs = d.server.Recorded();
        std::sort(inputs.begin(), inputs.end());
        return inputs;
    };
    platform::ServerLines without = DesktopLines();
    without.inputs.pop_back(); // no USB microphone
    without.defaultInput = "webcam";
    d.server.SetLines(without);
    ASSERT_NO_FATAL_FAILURE(d.Open());
    CMixerDeviceList list(d.mixer);
    ASSERT_EQ(list.EnumCaptureMixers(), 1);
    ASSERT_EQ(list.SelectMixer(0), 1);
    std::string id;
    list.GetSourceId(0, 0, &id);
    EXPECT_EQ(id, platform::ServerMixer::kStereoMixId);
    list.GetSourceId(0, 2, &id);
    EXPECT_EQ(id, "linein");

    CMixerDeviceList::StoredLine found = CMixerDeviceList::StoredLine::Found;
    EXPECT_EQ(list.SelectSourceLineById("usbmic", 2, 0, &found), 1);
    EXPECT_EQ(found, CMixerDeviceList::StoredLine::MissingKept);
    EXPECT_EQ(list.GetCurrentSource(), 0);
    EXPECT_EQ(list.GetCurrentSourceId(), "usbmic");
    EXPECT_NEAR(d.Period({ { "speakers.monitor", 1000 }, { "linein", 100 } }), 1100, 3);
    EXPECT_EQ(recorded(), (std::vector<std::string> { "linein", "speakers.monitor", "webcam" }));

    // Plugged in: recorded alone, with no one choosing it again.
    d.server.SetLines(DesktopLines());
    (void)d.Period({ { "usbmic", 4000 } });
    EXPECT_NEAR(d.Period({ { "usbmic", 4000 } }), 4000, 6);
    EXPECT_EQ(recorded(), (std::vector<std::string> { "linein", "speakers.monitor", "usbmic", "usbmic" }));
    ASSERT_EQ(list.SelectMixer(0), 1);
    EXPECT_EQ(list.FindSource(0, "usbmic"), 3);

    // The stereo mix chosen by its id is a choice like any other.
    EXPECT_EQ(list.SelectSourceLineById(platform::ServerMixer::kStereoMixId, 3, 0, &found), 1);
    EXPECT_EQ(found, CMixerDeviceList::StoredLine::Found);
    EXPECT_EQ(list.GetCurrentSource(), 0);
    (void)d.Period({ { "speakers.monitor", 1000 } });
    EXPECT_EQ(recorded(), (std::vector<std::string> { "linein", "speakers.monitor", "usbmic" }));
}

// What the capture hands over through events on air, 50 ms periods read
// when due on the test's clock while the inputs deliver at their own pace.
enum class EEvent { None, Late, Reopen, PlugStoredLine, NewDefaultOutput, MusicStalls };

struct STimelineCase {
    const char* name;
    EEvent event; // at 5 s
    int eventMs; // how late the reader is, how long the stream is closed or the music stalls
    int musicBlockMs;
    int lineBlockMs;
    double micPace; // the default microphone's clock against ours
    int seconds;
    int16_t before; // the level before the event and after it
    int16_t after;
    int dips; // runs of periods off both levels, each period a clean ramp
    const char* told; // what every client-log line has; null: none
    int lostMs = 0; // what the lines tell lost in all, within 150 ms over; 0: not looked at
};

class ServerMixerTimeline : public testing::TestWithParam<STimelineCase> { };

TEST_P(ServerMixerTimeline, NoSoundIsLostAndWhatIsLostIsTold)
{
    const STimelineCase& c = GetParam();
    Desk d;
    platform::ServerLines lines = DesktopLines();
    CMixerDeviceList list(d.mixer);
    if (c.event == EEvent::PlugStoredLine) {
        lines.inputs.pop_back();
        lines.defaultInput = "webcam";
        d.server.SetLines(lines);
        ASSERT_EQ(list.EnumCaptureMixers(), 1);
        ASSERT_EQ(list.SelectMixer(0), 1);
        CMixerDeviceList::StoredLine found {};
        ASSERT_EQ(list.SelectSourceLineById("usbmic", 2, 0, &found), 1);
    }
    ASSERT_NO_FATAL_FAILURE(d.Open());
    struct SFeed {
        const char* input;
        int16_t value;
        int blockMs;
        double pace;
        int64_t made = 0;
    };
    std::vector<SFeed> feeds { { "speakers.monitor", 1000, c.musicBlockMs, 1.0 }, { "linein", 100, c.lineBlockMs, 1.0 },
        { "usbmic", 4000, 20, c.micPace }, { "webcam", 4000, 20, 1.0 }, { "hdmi.monitor", 2000, 20, 1.0 } };
    std::vector<int16_t> block(size_t(kRate) * 2, 0);
    std::vector<int16_t> out(size_t(kPeriod) * 2);
    std::vector<std::string> told;
    const uint64_t start = d.clock.NowMs();
    uint64_t due = start + 50;
    uint64_t closedUntil = 0;
    int dips = 0;
    bool inDip = false;
    for (uint64_t ms = 10; ms <= uint64_t(c.seconds) * 1000; ms += 10) {
        d.clock.Advance(10);
        for (SFeed& feed : feeds) {
            const int frames = kRate / 1000 * feed.blockMs;
            // A stalled input delivers nothing and goes on from where the
            // clock is when it comes back.
            if (c.event == EEvent::MusicStalls && feed.input == std::string("speakers.monitor") && ms >= 5000
                && ms < 5000 + uint64_t(c.eventMs)) {
                feed.made = int64_t(ms) * kRate / 1000;
                continue;
            }
            for (; double(feed.made + frames) <= double(ms) * kRate / 1000 * feed.pace; feed.made += frames) {
                std::fill_n(block.begin(), frames * 2, feed.value);
                (void)d.server.Feed(feed.input, block.data(), frames);
            }
        }
        if (ms == 5000) {
            if (c.event == EEvent::Reopen) {
                d.stream.reset();
                closedUntil = start + ms + uint64_t(c.eventMs);
            }
            if (c.event == EEvent::PlugStoredLine)
                d.server.SetLines(DesktopLines());
            if (c.event == EEvent::NewDefaultOutput) {
                lines.defaultMonitor = "hdmi.monitor";
                d.server.SetLines(lines);
            }
        }
        const uint64_t now = d.clock.NowMs();
        if (c.event == EEvent::Late && ms >= 5000 && ms < 5000 + uint64_t(c.eventMs))
            continue;
        if (closedUntil != 0 && now >= closedUntil) {
            closedUntil = 0;
            ASSERT_NO_FATAL_FAILURE(d.Open());
        }
        if (closedUntil != 0 || now < due)
            continue;
        // A reader more than 250 ms late starts its count again from now.
        due = now - due > 250 ? now + 50 : due + 50;
        ASSERT_EQ(d.stream->ReadPeriod(out.data(), kPeriod), platform::WaveInStream::ReadResult::Ok);
        for (std::string& line : d.stream->TakeNotices())
            told.push_back(line);
        if (ms < 2000 || Steady(out, ms < 5000 ? c.before : c.after)) {
            inDip = false;
            continue;
        }
        // Between the two levels (a crossing), or a ramp down or up.
        const int lo = std::min(c.before, c.after);
        const int hi = std::max(c.before, c.after);
        const bool between = std::all_of(out.begin(), out.end(), [&](int16_t v) { return v >= lo - 3 && v <= hi + 3; });
        // A ramp down, up, or (the limiter's look-ahead shifting a fade
        // across the period's edge) down and then up again.
        const auto least = std::min_element(out.begin(), out.end());
        const bool ramp
            = std::is_sorted(std::make_reverse_iterator(least + 1), out.rend()) && std::is_sorted(least, out.end());
        EXPECT_TRUE(between || ramp) << "at " << ms << " ms: " << out.front() << " … " << out.back();
        dips += !between && !inDip ? 1 : 0;
        inDip = !between;
    }
    EXPECT_EQ(dips, c.dips);
    EXPECT_TRUE(Steady(out, c.after)) << out.front();
    // Told, at most once a row a minute.
    EXPECT_EQ(told.empty(), c.told == nullptr);
    EXPECT_LE(told.size(), size_t(3 * (1 + c.seconds / 60)));
    double lost = 0;
    for (const std::string& line : told) {
        EXPECT_NE(line.find(c.told ? c.told : ""), std::string::npos) << line;
        if (const size_t at = line.find("잃은 소리 "); at != std::string::npos)
            lost += std::atof(line.c_str() + at + std::strlen("잃은 소리 "));
    }
    if (c.lostMs != 0) {
        EXPECT_GE(lost * 1000, c.lostMs - 1);
        EXPECT_LE(lost * 1000, c.lostMs + 150);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ServerMixerTimeline,
    testing::Values(STimelineCase { "ReaderLate100Ms", EEvent::Late, 100, 20, 20, 1.0, 8, 1100, 1100, 0, nullptr },
        STimelineCase { "ReaderLate200Ms", EEvent::Late, 200, 20, 20, 1.0, 8, 1100, 1100, 0, nullptr },
        STimelineCase { "ReaderLate300MsSkipsOnce", EEvent::Late, 300, 20, 20, 1.0, 8, 1100, 1100, 1, "늦은 읽기 1회" },
        STimelineCase { "ReopenedAfter240Ms", EEvent::Reopen, 240, 20, 20, 1.0, 7, 1100, 1100, 0, nullptr },
        STimelineCase { "StoredLinePluggedIn", EEvent::PlugStoredLine, 0, 20, 20, 1.0, 8, 1100, 4000, 0, nullptr },
        STimelineCase { "NewDefaultOutput", EEvent::NewDefaultOutput, 0, 20, 20, 1.0, 8, 1100, 2100, 0, nullptr },
        STimelineCase { "BlocksOf200And85MsAndAStarvedMicrophone", EEvent::None, 0, 200, 85, 0.9, 300, 1100, 1100, 0,
            "마이크 (usbmic) - 끊김" },
        STimelineCase { "MusicStalledFor3SecondsIsToldWhole", EEvent::MusicStalls, 3000, 20, 20, 1.0, 70, 1100, 1100, 1,
            "음악 (speakers.monitor)", 3000 }),
    [](const testing::TestParamInfo<STimelineCase>& row) { return std::string(row.param.name); });

} // namespace
