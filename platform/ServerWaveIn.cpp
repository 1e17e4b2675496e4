#include "platform/ServerWaveIn.h"

#include "platform/InputMix.h"
#include "platform/MulDiv.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <string>

namespace platform {

namespace {

// What each input keeps in hand: the server hands the inputs over in
// fragments of about 20 ms, each at moments of its own, and a pull must not
// find one empty between two of them. Every millisecond here is one more
// of the station's delay behind the presenter, so it covers one fragment
// and the scheduling around it, no more.
constexpr int kCushionMs = 40;
// The most an input holds: a reader stalled longer loses the oldest sound
// rather than growing a backlog that would delay the station for good.
constexpr int kCapacityMs = 1000;
// How late a reader may be before it skips the periods it missed rather
// than catching up on them: the inputs were cut back to their cushions
// meanwhile, so catching up would hand over nothing but silence.
constexpr uint64_t kLateMs = 250;
// The longest wait in one go; an interruption ends it at once.
constexpr auto kWaitStep = std::chrono::milliseconds(10);

// One row of the mix per role, so an input that comes or goes never moves
// another's row: music, line-in, microphone, and a chosen line alone.
constexpr int kRows = 4;
static_assert(int(ServerMixer::Role::Alone) == kRows - 1);

} // namespace

// Thread: the stream that reads, under readLock; the recordings' callbacks
// on the server's thread, under lock.
struct ServerWaveIn::Capture {
    Capture(int rateIn, int channelsIn)
        : rate(rateIn)
        , channels(channelsIn)
    {
    }
    ~Capture() { End(); }

    // Ends every recording: their callbacks use the mix.
    void End()
    {
        for (auto& recording : recordings)
            recording.reset();
    }

    // Records what the mixer's choice asks for under the server's lines as
    // they are now. Only rows whose input changed are touched: the others'
    // recordings and the sound they hold go on as they were.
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
        std::array<std::string, kRows> wanted;
        for (const ServerMixer::Input& input : mixer.Plan(lines))
            wanted[size_t(input.role)] = input.name;
        for (int row = 0; row < kRows; ++row) {
            if (wanted[size_t(row)] == names[size_t(row)])
                continue;
            // Ended before its row is forgotten, so nothing of the old
            // input lands in the new one's row; not under `lock`, which the
            // server's thread takes inside the server's own lock.
            recordings[size_t(row)].reset();
            {
                std::lock_guard guard(lock);
                mix.Restart(row);
            }
            names[size_t(row)] = wanted[size_t(row)];
            if (names[size_t(row)].empty())
                continue;
            recordings[size_t(row)]
                = server.Record(names[size_t(row)], rate, channels, [this, row](const int16_t* pSamples, int frames) {
                      std::lock_guard guard(lock);
                      mix.Push(row, pSamples, frames);
                  });
        }
    }

    // One period of the mix at the faders' gains now.
    void Pull(ServerMixer& mixer, int16_t* pSamples, int frames)
    {
        // A chosen line is heard alone; the stereo mix's rows go on unheard.
        const int alone = int(ServerMixer::Role::Alone);
        const bool chosen = !names[size_t(alone)].empty();
        for (int row = 0; row < kRows; ++row)
            gains[size_t(row)] = chosen && row != alone ? 0 : mixer.Gain(ServerMixer::Role(row));
        std::lock_guard guard(lock);
        mix.Pull(pSamples, frames, gains.data());
    }

    const int rate;
    const int channels;

    std::mutex readLock; // guards: reader, the schedule, planned, generation, choices, names, gains, recordings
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
    std::array<std::string, kRows> names; // each row's input; empty: none
    std::array<int32_t, kRows> gains {};

    std::mutex lock; // guards: mix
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
        std::lock_guard lock(m_pCapture->readLock);
        if (m_pCapture->reader == m_nTicket)
            m_pCapture->reader = 0;
    }

    ReadResult ReadPeriod(int16_t* pSamples, int frames) override
    {
        if (frames <= 0)
            return ReadResult::Ok;
        if (!WaitUntilDue(frames))
            return ReadResult::Interrupted;
        // Asked before any lock of the capture's: the server's thread takes
        // the mix's lock inside the server's own.
        const bool connected = m_mixer.Server().IsConnected();
        {
            ServerWaveIn::Capture& capture = *m_pCapture;
            std::lock_guard lock(capture.readLock);
            m_nFrames += uint64_t(frames);
            if (capture.reader == m_nTicket) {
                capture.Refresh(m_mixer);
                capture.Pull(m_mixer, pSamples, frames);
                capture.scheduled = true;
                capture.startMs = m_nStartMs;
                capture.framesOut = m_nFrames;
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

private:
    // Whole milliseconds that `frames` frames last, rounded up.
    uint64_t MsOf(uint64_t frames) const
    {
        return (frames * 1000 + uint64_t(m_format.rate) - 1) / uint64_t(m_format.rate);
    }
    // When `frames` more frames than were handed over so far have passed.
    uint64_t DueMs(int frames) const { return m_nStartMs + MsOf(m_nFrames + uint64_t(frames)); }

    // Waits until the next period is due; false when interrupted. A reader
    // far behind (the machine stalled it) starts its count again from now.
    bool WaitUntilDue(int frames)
    {
        std::unique_lock lock(m_waitLock);
        for (;;) {
            if (m_bInterrupted)
                return false;
            const uint64_t now = m_clock.NowMs();
            const uint64_t due = DueMs(frames);
            if (now >= due) {
                if (now - due > kLateMs) {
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
    std::mutex m_waitLock; // guards: m_bInterrupted
    bool m_bInterrupted = false;
    std::condition_variable m_wake;
};

} // namespace

ServerWaveIn::ServerWaveIn(ServerMixer& mixer, Clock& clock)
    : m_mixer(mixer)
    , m_clock(clock)
{
}

ServerWaveIn::~ServerWaveIn()
{
    std::lock_guard lock(m_lock);
    if (!m_pCapture)
        return;
    std::lock_guard readLock(m_pCapture->readLock);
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
            std::lock_guard readLock(m_pCapture->readLock);
            m_pCapture->reader = 0;
            m_pCapture->End();
        }
        m_pCapture.reset();
        auto pCapture = std::make_shared<Capture>(format.rate, format.channels);
        const int cushion = MulDiv(format.rate, kCushionMs, 1000);
        const int capacity = std::max(MulDiv(format.rate, kCapacityMs, 1000), format.periodFrames + cushion + 1);
        if (!pCapture->mix.Prepare(kRows, format.channels, format.rate, cushion, capacity))
            return WaveInResult::Failed;
        m_pCapture = std::move(pCapture);
    }
    const uint64_t ticket = ++m_nTickets;
    uint64_t startMs = m_clock.NowMs();
    uint64_t frames = 0;
    {
        // Recording from now on, so the first period has sound to give.
        std::lock_guard readLock(m_pCapture->readLock);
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
