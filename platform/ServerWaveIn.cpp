#include "platform/ServerWaveIn.h"

#include "platform/InputMix.h"
#include "platform/MulDiv.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The least each input keeps in hand: the server hands the inputs over in
// fragments of about 20 ms, each at moments of its own, and a pull must not
// find one empty between two of them. Every millisecond here is one more
// of the station's delay behind the presenter, so it covers one fragment
// and the scheduling around it, no more; an input that delivers in larger
// blocks keeps a cushion to fit them (InputMix).
constexpr int kCushionMs = 40;
// The most an input holds: a reader stalled longer loses the oldest sound
// rather than growing a backlog that would delay the station for good.
constexpr int kCapacityMs = 1000;
// How late a reader may be and still catch up on the periods it missed,
// back to back, with every input keeping what piled up meanwhile; a reader
// later than this skips ahead once, and the inputs let go of what it
// skipped.
constexpr uint64_t kLateMs = 250;
// The longest wait in one go; an interruption ends it at once.
constexpr auto kWaitStep = std::chrono::milliseconds(10);
// Losses of a row still refilling its cushion wait this long for it to
// play again, so the telling says how much was lost.
constexpr uint64_t kEpisodeEndsMs = 1000;
// Lines waiting for the reader to take them; more are dropped, never a
// flood.
constexpr size_t kMostNotices = 16;

// One pair of rows of the mix per role, so an input that comes or goes
// never moves another's rows: music, line-in, microphone, and a chosen line
// alone. Of each pair one row is live; the other takes a new input for the
// role until it sounds, while the live one plays on.
constexpr int kRoles = 4;
constexpr int kRows = 2 * kRoles;
static_assert(int(ServerMixer::Role::Alone) == kRoles - 1);
constexpr const char* kRoleNames[kRoles] = { "음악", "라인 입력", "마이크", "선택한 녹음 원본" };

// A server's name for an input as a log line may carry it.
std::string Printable(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return out;
}

} // namespace

// Thread: the stream that reads, under readerLock; the recordings'
// callbacks on the server's thread, under mixLock. Locks are taken in this
// order only: readerLock, then the server's own (its main loop's, which
// starting and ending a recording takes), then mixLock, which the
// callbacks take inside the server's.
struct ServerWaveIn::Capture {
    Capture(int rateIn, int channelsIn, uint64_t tellEveryMsIn)
        : rate(rateIn)
        , channels(channelsIn)
        , tellEveryMs(tellEveryMsIn)
    {
    }
    ~Capture() { End(); }

    // Ends every recording: their callbacks use the mix.
    void End()
    {
        for (auto& recording : recordings)
            recording.reset();
    }

    int Live(int role) const { return role + kRoles * live[size_t(role)]; }
    int Other(int role) const { return role + kRoles * (1 - live[size_t(role)]); }

    // Ends a row's recording before its frames are forgotten, so nothing of
    // the old input lands in the row's next one; not under mixLock, which
    // the server's thread takes inside the server's own lock.
    void EndRow(int row)
    {
        recordings[size_t(row)].reset();
        {
            std::lock_guard guard(mixLock);
            mix.Restart(row);
        }
        // What it lost is told now: its row's next input is another.
        Told& t = told[size_t(row)];
        if (t.sinceMs != 0 && t.Lost())
            Tell(row);
        t = { .seen = Stats(row), .lastMs = t.lastMs };
        names[size_t(row)].clear();
        sounded[size_t(row)] = false;
    }

    InputMix::Stats Stats(int row)
    {
        std::lock_guard guard(mixLock);
        return mix.InputStats(row);
    }

    void StartRow(SoundServer& server, int row, const std::string& name)
    {
        names[size_t(row)] = name;
        recordings[size_t(row)] = server.Record(
            name, rate, channels,
            [this, row](const int16_t* pSamples, int frames) {
                std::lock_guard guard(mixLock);
                mix.Push(row, pSamples, frames);
            },
            [this, row](int fragmentFrames) {
                std::lock_guard guard(mixLock);
                mix.SetFragment(row, fragmentFrames);
            });
    }

    // Records what the mixer's choice asks for under the server's lines as
    // they are now. Only roles whose input changed are touched: the others'
    // recordings and the sound they hold go on as they were. A role whose
    // input is replaced keeps playing the old one until the new one sounds.
    void Refresh(ServerMixer& mixer)
    {
        SoundServer& server = mixer.Server();
        const uint64_t nowGeneration = server.Generation();
        const uint64_t nowChoices = mixer.ChoiceCount();
        if (planned && nowGeneration == generation && nowChoices == choices)
            return;
        planned = true;
        generation = nowGeneration;
        choices = nowChoices;
        ServerLines lines;
        (void)server.Lines(&lines);
        std::array<std::string, kRoles> wanted;
        for (const ServerMixer::Input& input : mixer.Plan(lines))
            wanted[size_t(input.role)] = input.name;
        for (int role = 0; role < kRoles; ++role) {
            const std::string& want = wanted[size_t(role)];
            const int liveRow = Live(role);
            const int otherRow = Other(role);
            if (want == names[size_t(liveRow)]) {
                if (!names[size_t(otherRow)].empty())
                    EndRow(otherRow);
                retiring[size_t(role)] = false;
                continue;
            }
            if (!want.empty() && want == names[size_t(otherRow)] && !retiring[size_t(role)])
                continue;
            EndRow(otherRow);
            retiring[size_t(role)] = false;
            // Nothing to keep playing (it never sounded, or its input went),
            // or nothing to wait for: at once.
            const std::string& now = names[size_t(liveRow)];
            const bool there = std::any_of(lines.inputs.begin(), lines.inputs.end(),
                [&now](const ServerInput& input) { return input.name == now; });
            if (want.empty() || !sounded[size_t(liveRow)] || !there) {
                EndRow(liveRow);
                if (!want.empty())
                    StartRow(server, liveRow, want);
                continue;
            }
            StartRow(server, otherRow, want);
        }
    }

    // One period of the mix at the faders' gains now; `nowMs` is the
    // reader's clock.
    void Pull(ServerMixer& mixer, int16_t* pSamples, int frames, uint64_t nowMs)
    {
        // A row that handed over to its replacement in the last pull has
        // faded out: its recording ends.
        for (int role = 0; role < kRoles; ++role) {
            if (std::exchange(retiring[size_t(role)], false))
                EndRow(Other(role));
        }
        std::array<bool, kRows> playing {};
        {
            std::lock_guard guard(mixLock);
            for (int row = 0; row < kRows; ++row)
                playing[size_t(row)] = mix.IsPlaying(row);
        }
        for (int row = 0; row < kRows; ++row)
            sounded[size_t(row)] = sounded[size_t(row)] || playing[size_t(row)];
        // A replacement that sounds takes over: the two cross on the gain
        // ramp across this pull.
        for (int role = 0; role < kRoles; ++role) {
            const int otherRow = Other(role);
            if (!names[size_t(otherRow)].empty() && playing[size_t(otherRow)]) {
                live[size_t(role)] ^= 1;
                retiring[size_t(role)] = true;
            }
        }
        // A chosen line is heard alone from its first sound (the two cross
        // on the ramp across the next pull); until then the stereo mix
        // plays, and after it its rows go on, unheard.
        const int alone = int(ServerMixer::Role::Alone);
        const bool chosen = !names[size_t(Live(alone))].empty() && sounded[size_t(Live(alone))];
        gains.fill(0);
        for (int role = 0; role < kRoles; ++role) {
            if (chosen == (role == alone))
                gains[size_t(Live(role))] = mixer.Gain(ServerMixer::Role(role));
        }
        std::array<InputMix::Stats, kRows> stats;
        {
            std::lock_guard guard(mixLock);
            mix.Pull(pSamples, frames, gains.data());
            for (int row = 0; row < kRows; ++row)
                stats[size_t(row)] = mix.InputStats(row);
            for (int row = 0; row < kRows; ++row)
                playing[size_t(row)] = mix.IsPlaying(row);
        }
        for (int row = 0; row < kRows; ++row)
            Tally(row, stats[size_t(row)], playing[size_t(row)], nowMs);
    }

    // Counts a row's losses since the last pull and tells them once the
    // episode is over (or has lasted a while), at most once in tellEveryMs.
    void Tally(int row, const InputMix::Stats& now, bool playing, uint64_t nowMs)
    {
        Told& t = told[size_t(row)];
        const InputMix::Stats was = std::exchange(t.seen, now);
        t.underruns += now.underruns - was.underruns;
        t.cutBacks += now.resets - was.resets;
        t.lateSkips += now.lateSkips - was.lateSkips;
        if (t.sinceMs == 0) {
            if (t.Events() == 0)
                return;
            t.sinceMs = nowMs + 1;
            t.pulls = 0;
        }
        t.frames += (now.silentFrames - was.silentFrames) + (now.skippedFrames - was.skippedFrames);
        // A cut back lands a pull after it is counted; a row that ran dry
        // has lost all it will once it plays again.
        const bool over = ++t.pulls > 1 && (playing || nowMs + 1 - t.sinceMs >= kEpisodeEndsMs);
        if (over && !t.Lost()) {
            // It played again at once after the last telling.
            t = { .seen = now, .lastMs = t.lastMs };
        } else if (over && (t.lastMs == 0 || nowMs + 1 - t.lastMs >= tellEveryMs)) {
            Tell(row);
            // A row told while still dry goes on losing: the rest is the
            // same episode, told once it plays again, not carried into
            // whatever the row loses next.
            t = { .seen = now, .sinceMs = playing ? 0 : nowMs + 1, .lastMs = nowMs + 1 };
        }
    }

    void Tell(int row)
    {
        const Told& t = told[size_t(row)];
        if (notices.size() >= kMostNotices)
            return;
        char counts[160];
        (void)std::snprintf(counts, sizeof counts, " - 끊김 %llu회, 넘침 %llu회, 늦은 읽기 %llu회, 잃은 소리 %.2f초",
            static_cast<unsigned long long>(t.underruns), static_cast<unsigned long long>(t.cutBacks),
            static_cast<unsigned long long>(t.lateSkips), double(t.frames) / rate);
        notices.push_back(std::string("녹음 손실 : ") + kRoleNames[row % kRoles] + " (" + Printable(names[size_t(row)])
            + ")" + counts);
    }

    const int rate;
    const int channels;
    const uint64_t tellEveryMs;

    std::mutex readerLock; // guards: everything below up to mixLock
    uint64_t reader = 0; // the ticket of the stream that reads; 0: none
    // The reader's schedule, which a stream that takes the recordings over
    // goes on with: the periods nobody read between the two are handed over
    // at once, so what piled up meanwhile plays instead of staying behind
    // as delay.
    bool scheduled = false;
    uint64_t startMs = 0;
    uint64_t framesOut = 0;
    bool planned = false;
    uint64_t generation = 0;
    uint64_t choices = 0;
    std::array<int, kRoles> live {}; // which row of its pair each role plays in
    std::array<bool, kRoles> retiring {}; // its other row handed over and ends
    std::array<std::string, kRows> names; // each row's input; empty: none
    std::array<bool, kRows> sounded {}; // its input has played since it started
    std::array<int32_t, kRows> gains {};
    // What a row lost since it was last told (every count 0 and sinceMs 0:
    // nothing); the clock's milliseconds are kept plus one, so 0 is never.
    struct Told {
        InputMix::Stats seen;
        uint64_t underruns = 0;
        uint64_t cutBacks = 0;
        uint64_t lateSkips = 0;
        uint64_t frames = 0;
        uint64_t sinceMs = 0; // the first loss not told yet
        int pulls = 0; // pulls since then
        uint64_t lastMs = 0; // the last telling

        uint64_t Events() const { return underruns + cutBacks + lateSkips; }
        bool Lost() const { return Events() + frames != 0; }
    };
    std::array<Told, kRows> told {};
    std::vector<std::string> notices; // lines for the client log, oldest first

    std::mutex mixLock; // guards: mix
    InputMix mix;
    // Last: ending them stops their callbacks, which use the mix.
    std::array<std::unique_ptr<ServerRecording>, kRows> recordings;
};

namespace {

// Thread: ReadPeriod on the capture thread; Interrupt from any thread.
// One opening of the server's capture: periods on the clock's time, from
// the ServerWaveIn's recordings while it is their latest reader, silence
// once a newer stream took them over.
class ServerStream final : public WaveInStream {
public:
    // Its periods are due from startMs on, `frames` of them handed over.
    ServerStream(ServerMixer& mixer, Clock& clock, const WaveInFormat& format,
        std::shared_ptr<ServerWaveIn::Capture> pCapture, uint64_t ticket, uint64_t startMs, uint64_t frames)
        : m_mixer(mixer)
        , m_clock(clock)
        , m_format(format)
        , m_pCapture(std::move(pCapture))
        , m_nTicket(ticket)
        , m_nStartMs(startMs)
        , m_nFrames(frames)
    {
    }

    ~ServerStream() override
    {
        std::lock_guard lock(m_pCapture->readerLock);
        if (m_pCapture->reader == m_nTicket)
            m_pCapture->reader = 0;
    }

    ReadResult ReadPeriod(int16_t* pSamples, int frames) override
    {
        if (frames <= 0)
            return ReadResult::Ok;
        bool skipped = false;
        if (!WaitUntilDue(frames, &skipped))
            return ReadResult::Interrupted;
        // Asked before any lock of the capture's: the server's thread takes
        // the mix's lock inside the server's own.
        const bool connected = m_mixer.Server().IsConnected();
        {
            ServerWaveIn::Capture& capture = *m_pCapture;
            std::lock_guard lock(capture.readerLock);
            m_nFrames += uint64_t(frames);
            if (capture.reader == m_nTicket) {
                capture.Refresh(m_mixer);
                if (skipped) {
                    std::lock_guard mixGuard(capture.mixLock);
                    capture.mix.SkipLate();
                }
                capture.Pull(m_mixer, pSamples, frames, m_clock.NowMs());
                capture.scheduled = true;
                capture.startMs = m_nStartMs;
                capture.framesOut = m_nFrames;
                if (!capture.notices.empty()) {
                    for (std::string& line : capture.notices)
                        m_notices.push_back(std::move(line));
                    capture.notices.clear();
                }
            } else {
                std::memset(pSamples, 0, size_t(frames) * size_t(m_format.channels) * sizeof(int16_t));
            }
        }
        m_bBridging = !connected;
        return ReadResult::Ok;
    }

    void Interrupt() override
    {
        {
            std::lock_guard lock(m_waitLock);
            m_bInterrupted = true;
        }
        m_wake.notify_all();
    }

    bool IsBridging() override { return m_bBridging; }

    std::vector<std::string> TakeNotices() override { return std::exchange(m_notices, {}); }

private:
    // Whole milliseconds that `frames` frames last, rounded up.
    uint64_t MsOf(uint64_t frames) const
    {
        return (frames * 1000 + uint64_t(m_format.rate) - 1) / uint64_t(m_format.rate);
    }
    // When `frames` more frames than were handed over so far have passed.
    uint64_t DueMs(int frames) const { return m_nStartMs + MsOf(m_nFrames + uint64_t(frames)); }

    // Waits until the next period is due; false when interrupted. A reader
    // far behind (the machine stalled it) starts its count again from now,
    // and says so in *pSkipped.
    bool WaitUntilDue(int frames, bool* pSkipped)
    {
        std::unique_lock lock(m_waitLock);
        for (;;) {
            if (m_bInterrupted)
                return false;
            const uint64_t now = m_clock.NowMs();
            const uint64_t due = DueMs(frames);
            if (now >= due) {
                if (now - due > kLateMs) {
                    *pSkipped = true;
                    m_nFrames = 0;
                    m_nStartMs = now - MsOf(uint64_t(frames));
                }
                return true;
            }
            m_wake.wait_for(lock, std::min<std::chrono::milliseconds>(kWaitStep, std::chrono::milliseconds(due - now)));
        }
    }

    ServerMixer& m_mixer;
    Clock& m_clock;
    const WaveInFormat m_format;
    const std::shared_ptr<ServerWaveIn::Capture> m_pCapture;
    const uint64_t m_nTicket;
    uint64_t m_nStartMs; // when the frame count began
    uint64_t m_nFrames; // frames handed over since then
    bool m_bBridging = false;
    std::vector<std::string> m_notices; // the capture thread's alone
    std::mutex m_waitLock; // guards: m_bInterrupted
    bool m_bInterrupted = false;
    std::condition_variable m_wake;
};

} // namespace

ServerWaveIn::ServerWaveIn(ServerMixer& mixer, Clock& clock, uint64_t tellEveryMs)
    : m_mixer(mixer)
    , m_clock(clock)
    , m_nTellEveryMs(tellEveryMs)
{
}

ServerWaveIn::~ServerWaveIn()
{
    std::lock_guard lock(m_lock);
    if (!m_pCapture)
        return;
    std::lock_guard readerLock(m_pCapture->readerLock);
    m_pCapture->reader = 0;
    m_pCapture->End();
}

std::string ServerWaveIn::GetDeviceName(int index)
{
    if (index != 0)
        return {};
    ServerLines lines;
    (void)m_mixer.Server().Lines(&lines);
    return lines.product;
}

WaveInResult ServerWaveIn::Open(int index, const WaveInFormat& format, std::unique_ptr<WaveInStream>* pStream)
{
    pStream->reset();
    if (index != 0)
        return WaveInResult::NoDevice;
    if (format.rate <= 0 || format.periodFrames <= 0 || format.channels < 1 || format.channels > 2)
        return WaveInResult::FormatRefused;
    std::lock_guard lock(m_lock);
    if (!m_pCapture || m_pCapture->rate != format.rate || m_pCapture->channels != format.channels) {
        if (m_pCapture) {
            // A stream still reading the old format's mix hands over
            // silence from now on; its recordings end with the last user.
            std::lock_guard readerLock(m_pCapture->readerLock);
            m_pCapture->reader = 0;
            m_pCapture->End();
        }
        m_pCapture.reset();
        auto pCapture = std::make_shared<Capture>(format.rate, format.channels, m_nTellEveryMs);
        const int cushion = MulDiv(format.rate, kCushionMs, 1000);
        const int late = MulDiv(format.rate, int(kLateMs), 1000);
        // A period, a late reader's backlog and the largest cushion an
        // input keeps (InputMix takes a quarter of this as its largest
        // block).
        const int capacity = std::max(MulDiv(format.rate, kCapacityMs, 1000), 2 * (format.periodFrames + late));
        if (!pCapture->mix.Prepare(kRows, format.channels, format.rate, cushion, capacity))
            return WaveInResult::Failed;
        pCapture->mix.SetLateWindow(late);
        m_pCapture = std::move(pCapture);
    }
    const uint64_t ticket = ++m_nTickets;
    uint64_t startMs = m_clock.NowMs();
    uint64_t frames = 0;
    {
        // Recording from now on, so the first period has sound to give.
        std::lock_guard readerLock(m_pCapture->readerLock);
        m_pCapture->reader = ticket;
        m_pCapture->Refresh(m_mixer);
        if (m_pCapture->scheduled) {
            startMs = m_pCapture->startMs;
            frames = m_pCapture->framesOut;
        }
    }
    *pStream = std::make_unique<ServerStream>(m_mixer, m_clock, format, m_pCapture, ticket, startMs, frames);
    return WaveInResult::Ok;
}

} // namespace platform
