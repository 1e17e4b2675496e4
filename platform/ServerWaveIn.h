#pragma once

#include "platform/Clock.h"
#include "platform/ServerMixer.h"
#include "platform/WaveIn.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

// Thread: WaveInBackend's contract; each stream's ReadPeriod on its capture
// thread, the server's callbacks on the server's thread.
// Capture from a desktop sound server: one device, the server, whose sound
// is the recording line chosen on its ServerMixer: the stereo mix of what
// the computer plays with the line-in and the microphone at their faders'
// gains, or one input alone at the recording fader's gain.
// The recordings and their mix belong to this object, not to a stream: a
// stream opened again at the same rate and channel count (going on air, a
// reconnect) takes them over with the sound they hold, so it never waits
// for a new recording's first sound; another format starts them anew. Only
// the latest stream reads them. A stream hands over a period whenever the
// clock says one is due, each input resampled into step and an input with
// nothing to give silent in its own row; a new choice, or new server lines,
// starts and ends only the recordings whose input came or went, and an
// input replaced (a new default output, another line chosen) plays on
// until its replacement sounds, then the two cross. While the server is
// away the periods are silence, so a broadcast stays on air, and sound
// returns when the server does. Sound an input lost (it ran dry, was cut
// back, or the reader skipped ahead) is told through TakeNotices. The
// recordings end with this object.
class ServerWaveIn final : public WaveInBackend {
public:
    // An input's losses are told at most once in `tellEveryMs`, with how
    // many there were since the last telling, so a struggling server never
    // floods the log.
    static constexpr uint64_t kTellEveryMs = 60000;

    explicit ServerWaveIn(ServerMixer& mixer, Clock& clock = Clock::System(), uint64_t tellEveryMs = kTellEveryMs);
    ~ServerWaveIn() override;
    ServerWaveIn(const ServerWaveIn&) = delete;
    ServerWaveIn& operator=(const ServerWaveIn&) = delete;

    int GetDeviceCount() override { return 1; }
    std::string GetDeviceName(int index) override;
    WaveInResult Open(int index, const WaveInFormat& format, std::unique_ptr<WaveInStream>* pStream) override;

    // The recordings and their mix at one format (defined in the .cpp).
    struct Capture;

private:
    ServerMixer& m_mixer;
    Clock& m_clock;
    const uint64_t m_nTellEveryMs;
    std::mutex m_lock; // guards: m_pCapture, m_nTickets
    std::shared_ptr<Capture> m_pCapture;
    uint64_t m_nTickets = 0; // streams opened, so the latest is known
};

} // namespace platform
