/*
 * Implements the controller that ties audio capture, effects, encoding, broadcast and recording
 * together. Init loads settings, hooks ProcessBlock into the pump and starts a monitoring pump
 * that feeds a null writer; StartEncoder swaps in the ACM or LAME writer, whose output
 * OnEncodedData passes to the sender and the recording. A pump start whose reader fails to open at
 * 44100 Hz is tried once more at 22050 Hz. Log lines, pump notices and recording failures reach
 * the main window as registered messages. The process-wide controller is built on first use from
 * systems that must be set before then.
 */
#include "engine/stream/CDJDataMan.h"

#include "engine/server/ServerProtocol.h"
#include "engine/stream/PlayerTitle.h"
#include "engine/stream/QualityPresets.h"
#include "foundation/DebugTrace.h"
#include "platform/ServerMixer.h"
#include "platform/ServerWaveIn.h"
#include "platform/SoundServer.h"

#include <algorithm>
#include <cstdarg>

namespace {

constexpr int kCaptureRate = 44100;
constexpr int kFallbackRate = 22050;
// Mixer rows of CMixerLineVolume::OpenPreset.
constexpr int kMusicRow = 1;
constexpr int kLineInRow = 2;
constexpr int kMicRow = 5;
// Effects and the analyser work on 16-bit stereo only.
constexpr int kEffectBits = 16;
constexpr int kEffectChannels = 2;
// Log lines longer than this are cut; they are one line of a log file.
constexpr size_t kMaxLogLine = 1024;
// A traced player title: the title path cuts it to 128 characters anyway.
constexpr size_t kTracedTitleBytes = 512;
// How long a pump failure may take to finish its thread before the notice
// counts as one from an earlier run.
constexpr uint32_t kPumpEndWaitMs = 1000;

// Each system in DJDataManSystems is optional; a null pointer selects the shared default.
template <typename T> T& Or(T* p, T& fallback)
{
    return p ? *p : fallback;
}

// A function-local static, so the systems exist before first use whatever the order of static
// initialisation.
DJDataManSystems& ProgramSystems()
{
    static DJDataManSystems systems;
    return systems;
}

// Set once TheDJDataMan has built the controller; the system setters refuse from then on.
bool g_bProgramControllerBuilt = false;

} // namespace

// Each Wm getter registers its name once and keeps the id in a function-local static, so every
// call returns the same id.
platform::MessageId CDJDataMan::WmWriteLog()
{
    static const platform::MessageId id = platform::RegisterMessage("WM_DJDATAMAN_WRITE_LOG");
    return id;
}

platform::MessageId CDJDataMan::WmErrorInitInput()
{
    static const platform::MessageId id = platform::RegisterMessage("WM_DJDATAMAN_ERROR_INIT_INPUT");
    return id;
}

platform::MessageId CDJDataMan::WmConnectResult()
{
    static const platform::MessageId id = platform::RegisterMessage("WM_DJDATAMAN_CONNECT_RESULT");
    return id;
}

platform::MessageId CDJDataMan::WmExternalAddress()
{
    static const platform::MessageId id = platform::RegisterMessage("WM_DJDATAMAN_EXTERNAL_ADDRESS");
    return id;
}

platform::MessageId CDJDataMan::WmRecordingFailed()
{
    static const platform::MessageId id = platform::RegisterMessage("WM_DJDATAMAN_RECORDING_FAILED");
    return id;
}

// m_players refers to the injected bus, or to m_pOwnPlayers, which is created only when none was
// injected. The body registers every message id, the pump's WM_OUTPUTACM_END included, before any
// thread can post one.
CDJDataMan::CDJDataMan(std::string settingsPath, const DJDataManSystems& systems)
    : m_strSettingsPath(std::move(settingsPath))
    , m_clock(Or(systems.pClock, platform::Clock::System()))
    , m_firewall(Or(systems.pFirewall, platform::SystemFirewall()))
    , m_windows(Or(systems.pWindows, platform::WindowFinder::System()))
    , m_pOwnPlayers(systems.pPlayers ? nullptr : platform::MediaPlayerBus::ForSession())
    , m_players(systems.pPlayers ? *systems.pPlayers : *m_pOwnPlayers)
    , m_source(Or(systems.pSockets, platform::SocketApi::System()),
          Or(systems.pResolver, platform::HostResolver::System()), m_clock)
    , m_yp(Or(systems.pSockets, platform::SocketApi::System()), Or(systems.pResolver, platform::HostResolver::System()),
          m_clock, m_windows)
    , m_reader(Or(systems.pWaveIn, platform::WaveInBackend::System()), m_clock)
    , m_acmWriter(Or(systems.pAcm, platform::Acm::System()))
    , m_mixerDevices(Or(systems.pMixer, platform::MixerSystem::Default()))
    , m_musicVolume(Or(systems.pMixer, platform::MixerSystem::Default()))
    , m_lineInVolume(Or(systems.pMixer, platform::MixerSystem::Default()))
    , m_micVolume(Or(systems.pMixer, platform::MixerSystem::Default()))
    , m_sender(m_source, m_yp, m_clock)
    , m_pump(m_clock)
{
    (void)WmWriteLog();
    (void)WmErrorInitInput();
    (void)WmConnectResult();
    (void)WmExternalAddress();
    (void)WmRecordingFailed();
    (void)platform::RegisterMessage("WM_OUTPUTACM_END");
}

// Shutdown's save result is dropped here.
CDJDataMan::~CDJDataMan()
{
    Shutdown();
}

// Built on the first call from the program's systems; the flag then blocks SetTheDJDataManSystems
// and UseTheSoundServer.
CDJDataMan& TheDJDataMan()
{
    static CDJDataMan controller({}, ProgramSystems());
    g_bProgramControllerBuilt = true;
    return controller;
}

bool SetTheDJDataManSystems(const DJDataManSystems& systems)
{
    if (g_bProgramControllerBuilt)
        return false;
    ProgramSystems() = systems;
    return true;
}

// Connects to the sound server within wait and routes mixer and capture through it. Refused after
// the controller exists or once a server is already connected; a failed connect leaves the
// defaults in place.
bool UseTheSoundServer(std::chrono::milliseconds wait)
{
    // Built before the controller, so they end after it.
    struct ServerSystems {
        std::unique_ptr<platform::SoundServer> pServer;
        std::unique_ptr<platform::ServerMixer> pMixer;
        std::unique_ptr<platform::ServerWaveIn> pCapture;
    };
    static ServerSystems systems;
    if (g_bProgramControllerBuilt || systems.pServer)
        return false;
    systems.pServer = platform::SoundServer::Connect(wait);
    if (!systems.pServer)
        return false;
    // The mixer wraps the server and the capture wraps the mixer, hence this order.
    systems.pMixer = std::make_unique<platform::ServerMixer>(*systems.pServer);
    systems.pCapture = std::make_unique<platform::ServerWaveIn>(*systems.pMixer);
    ProgramSystems().pMixer = systems.pMixer.get();
    ProgramSystems().pWaveIn = systems.pCapture.get();
    return true;
}

// Capture on device 0 at 44100 Hz with the reader's channel count, through the injected wave-in
// backend or the system one.
std::unique_ptr<platform::WaveInAhead> OpenTheCaptureAhead()
{
    platform::WaveInBackend& backend = Or(ProgramSystems().pWaveIn, platform::WaveInBackend::System());
    return std::make_unique<platform::WaveInAhead>(
        backend, 0, platform::WaveIn::StreamFormat(kCaptureRate, CAWaveInReader::kChannels));
}

// Must run on the main thread. Settings load first because fade, writer, mixer volumes and effects
// read them. The window thread is bound here so WriteLog can later tell its own thread. Returns 1
// even when capture fails; StartMonitor reports that to the window.
int CDJDataMan::Init(std::string_view folderName, platform::TargetHandle mainWindow)
{
    m_mainThread.CheckOwner();
    LoadSettings(folderName);
    m_fade.SetFadeTimeInUse(m_settings.m_nFadeTime);
    m_bInitialised = true;
    m_hMainWindow = mainWindow;
    m_windowThread.BindToCurrent();
    m_nMonitorRetries = 0;
    SetupPump();
    SetupMixerLines();
    SetupEffects();
    (void)m_analyser.Reset(kCaptureRate);
    m_reader.SetFormat(kCaptureRate);
    StartMonitor();
    return 1;
}

// Stops in order: login and address lookup, the send thread, then recording and pump. Settings are
// saved only if Init ran; otherwise the result is true.
bool CDJDataMan::Shutdown(int* pSaveError)
{
    m_mainThread.CheckOwner();
    CancelLogin();
    m_addressLookup.Cancel();
    StopSendThread();
    StopRecordingAndPump();
    m_bMonitoring = false;
    m_players.Stop();
    return !m_bInitialised || SaveSettings(pSaveError);
}

// ConfigureWriter runs here for its effect on the chosen writer; the kbps it reports is not used.
void CDJDataMan::SetupPump()
{
    m_pump.SetNotifyWindow(m_hMainWindow);
    m_pump.SetDspHook(&CDJDataMan::OnPcmBlock, this);
    int kbps = 0;
    (void)ConfigureWriter(&kbps);
}

// Rows that fail to open are left alone. Line-in is raised to the normal level only when line-in
// fade is on, while the microphone always starts at 0.
void CDJDataMan::SetupMixerLines()
{
    const double top = kMaxVolume;
    if (m_musicVolume.OpenPreset(kMusicRow)) {
        m_musicVolume.SetRange(0, top);
        m_musicVolume.SetVolume(m_settings.m_nNormal);
    }
    if (m_lineInVolume.OpenPreset(kLineInRow)) {
        m_lineInVolume.SetRange(0, top);
        if (m_settings.m_nLineinFade)
            m_lineInVolume.SetVolume(m_settings.m_nNormal);
    }
    if (m_micVolume.OpenPreset(kMicRow)) {
        m_micVolume.SetRange(0, top);
        m_micVolume.SetVolume(0);
    }
}

// Every effect gets the 16-bit stereo capture format before its settings are applied.
void CDJDataMan::SetupEffects()
{
    for (CMzDsp* effect : m_effects)
        effect->SetFormat(kEffectBits, kEffectChannels, kCaptureRate);
    SetReverbActive(m_settings.m_nReverb_Active);
    SetReverbLevel(m_settings.m_nReverb_Level);
    SetEchoActive(m_settings.m_nEcho_Active);
    SetEchoLevel(m_settings.m_nEcho_Level);
    SetPitchActive(m_settings.m_nPitch_Active);
    SetPitchLevel(m_settings.m_nPitch_Level);
}

// m_nCodecN of 1 or more selects ACM codec m_nCodecN - 1; 0 selects LAME with m_nFormatN as the
// quality row. Worked: codec 3, format 2 tries ACM codec 2, format 2. If SetCodec fails, LAME
// takes the default row rather than row 2, since that number was an ACM format.
CAWriter& CDJDataMan::ConfigureWriter(int* pKbps)
{
    if (m_settings.m_nCodecN > 0 && m_acmWriter.SetCodec(m_settings.m_nCodecN - 1, m_settings.m_nFormatN)) {
        *pKbps = m_acmWriter.GetFormatBitrate(m_settings.m_nCodecN - 1, m_settings.m_nFormatN) / 1000;
        return m_acmWriter;
    }
    // A codec or format that is gone must not end the broadcast as a
    // recording-device failure: the LAME writer's default row takes over.
    const int row = m_settings.m_nCodecN == 0 ? m_settings.m_nFormatN : GetDefaultQualityPreset();
    const QualityPreset& preset = GetQualityPresetOrDefault(row);
    m_lameWriter.SetBitrate(preset.kbps);
    m_lameWriter.SetFormatOverride(preset.hz, preset.channels);
    *pKbps = preset.kbps;
    return m_lameWriter;
}

// Analyser and reader are set together so both work at one rate.
void CDJDataMan::SetReaderRate(int rate)
{
    (void)m_analyser.Reset(rate);
    m_reader.SetFormat(rate);
}

void CDJDataMan::StopPump()
{
    m_pump.Stop();
    m_bMonitoring = false;
}

// The null writer has no output callback, so blocks reach ProcessBlock for levels but nothing is
// sent or recorded. If the 22050 Hz retry also fails, the rate goes back to 44100 Hz for the next
// start and the window gets WmErrorInitInput.
int CDJDataMan::StartMonitor()
{
    StopPump();
    (void)m_reader.SetDevice(m_settings.m_nDevice);
    (void)m_pump.SetReader(&m_reader);
    (void)m_nullWriter.SetOutputCallback(nullptr, nullptr);
    (void)m_pump.SetWriter(&m_nullWriter);

    int code = 0;
    bool running = m_pump.Start(&code) != 0;
    int rate = 0;
    m_reader.GetRate(&rate);
    // Only a reader-open failure at 44100 Hz earns the lower rate; any other error fails at once.
    if (!running && code == CARWMan::kErrReaderOpen && rate == kCaptureRate) {
        SetReaderRate(kFallbackRate);
        running = m_pump.Start(&code) != 0;
    }
    if (!running) {
        SetReaderRate(kCaptureRate);
        (void)platform::SendMessage(m_hMainWindow, WmErrorInitInput(), 0, 0);
        return 0;
    }
    m_bMonitoring = true;
    return 1;
}

int CDJDataMan::StartEncoder(std::string* pText, int* pCode)
{
    StopPump();
    (void)m_reader.SetDevice(m_settings.m_nDevice);
    (void)m_pump.SetReader(&m_reader);
    CAWriter& writer = ConfigureWriter(&m_nEncoderKbps);
    (void)writer.SetOutputCallback(&CDJDataMan::OnEncodedData, this);
    (void)m_pump.SetWriter(&writer);

    SetReaderRate(kCaptureRate);
    // At 22050 Hz the rate test below ends the loop, so at most two starts are tried.
    for (;;) {
        m_analyser.ClearCurrent();
        int code = 0;
        if (m_pump.Start(&code)) {
            // The writer settled its format in Start; the login announces it.
            m_encoderFormat.sampleRate = writer.GetRate();
            m_encoderFormat.channels = writer.GetChannels();
            *pText = "녹음 장치 열기 성공";
            *pCode = 0;
            return 1;
        }
        int rate = 0;
        m_reader.GetRate(&rate);
        if (code != CARWMan::kErrReaderOpen || rate != kCaptureRate)
            break;
        SetReaderRate(kFallbackRate);
    }
    // The rate goes back to 44100 Hz so the next start tries it first.
    SetReaderRate(kCaptureRate);
    *pText = "녹음 장치를 여는데 실패하였습니다.\n녹음 장치를 사용하는 프로그램과 동시에 사용할 수 없습니다.";
    *pCode = 100;
    return 0;
}

void CDJDataMan::StopRecordingAndPump()
{
    StopPump();
    CloseRecordingFile();
}

void CDJDataMan::SelectInputDevice(int device)
{
    m_mainThread.CheckOwner();
    // The encoder a login runs with stays as it was started.
    if (IsConnected() || m_login.IsOutstanding() || device == m_reader.GetDevice())
        return;
    // The new device gets its own restart after a pump failure.
    m_nMonitorRetries = 0;
    StopPump();
    StartMonitor();
}

// Returns 0 for messages that are not the pump's and 1 for those it handled or chose to ignore.
int CDJDataMan::OnPumpMessage(platform::MessageId msg, platform::WParam wParam)
{
    m_mainThread.CheckOwner();
    static const platform::MessageId kError = platform::RegisterMessage("WM_ARWMAN_ERROR");
    static const platform::MessageId kEnd = platform::RegisterMessage("WM_ARWMAN_END");
    if (msg != kError && msg != kEnd)
        return 0;
    // Open failures come from Start, whose callers handle them where they
    // happen.
    if (msg == kError && (wParam == CARWMan::kErrReaderOpen || wParam == CARWMan::kErrWriterOpen))
        return 1;
    // The failed pump thread ends right after its notice; one still running
    // after that belongs to a later start, and the notice is stale.
    const uint64_t until = m_clock.NowMs() + kPumpEndWaitMs;
    // Polls every 5 ms on the controller's clock for at most 1000 ms.
    while (m_pump.IsRunning() && m_clock.NowMs() < until)
        m_clock.SleepMs(5);
    if (m_pump.IsRunning())
        return 1;

    if (msg == kEnd)
        WriteLog("오디오 입력이 끝났습니다.");
    else
        WriteLog("오디오 처리 오류(%d)", static_cast<int>(wParam));
    // A broadcast that loses its input is ended, not restarted.
    if (IsConnected() || m_sender.IsOnAir()) {
        Disconnect();
        return 1;
    }
    if (!m_bMonitoring)
        return 1;
    m_bMonitoring = false;
    // Worked: with the count at 0, one restart is tried and the count becomes 1; if it fails,
    // StartMonitor has already told the window. At the next failure the count goes from 1 to 2, no
    // restart is tried, and the window is told below.
    if (m_nMonitorRetries++ == 0 && StartMonitor())
        return 1;
    StopPump();
    if (m_nMonitorRetries > 1)
        (void)platform::SendMessage(m_hMainWindow, WmErrorInitInput(), 0, 0);
    return 1;
}

// On the window thread the stack buffer is sent synchronously, so it lives while the handler reads
// it. From other threads a heap copy is posted with kLogTextOwned and freed here only when posting
// fails.
void CDJDataMan::WriteLog(const char* format, ...)
{
    char line[kMaxLogLine];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (m_windowThread.IsCurrent()) {
        (void)platform::SendMessage(m_hMainWindow, WmWriteLog(), reinterpret_cast<platform::WParam>(line), 0);
        return;
    }
    auto* pCopy = new std::string(line);
    if (!platform::PostMessage(m_hMainWindow, WmWriteLog(), reinterpret_cast<platform::WParam>(pCopy), kLogTextOwned))
        delete pCopy;
}

// pUser is the this given to SetDspHook.
int CDJDataMan::OnPcmBlock(void* pSamples, int nFrames, int nRate, int nBits, int nChannels, void* pUser)
{
    return static_cast<CDJDataMan*>(pUser)->ProcessBlock(pSamples, nFrames, nRate, nBits, nChannels);
}

int CDJDataMan::ProcessBlock(void* pSamples, int nFrames, int nRate, int nBits, int nChannels)
{
    // A sound server that went away is bridged with silence, so the
    // broadcast stays on air; the log tells it once per outage.
    const bool bridging = m_reader.Device().IsBridging();
    // m_bCaptureBridging holds the last state, so the line is written once when bridging starts;
    // its end is not logged.
    if (bridging != m_bCaptureBridging) {
        m_bCaptureBridging = bridging;
        if (bridging)
            WriteLog("사운드 서버와 연결이 끊어졌습니다. 다시 연결될 때까지 무음을 보냅니다.");
    }
    // Sound the capture lost, told from here: WriteLog posts it to the
    // window, and the capture thread never waits on the log.
    for (const std::string& line : m_reader.Device().TakeNotices())
        WriteLog("%s", line.c_str());
    // The analyser reads 16-bit stereo only; an ACM format in mono would be
    // misread, so it is not fed.
    if (nBits == kEffectBits && nChannels == kEffectChannels) {
        // Worked: 1024 frames of 16-bit stereo are 1024 * 16 / 8 * 2 = 4096 bytes.
        const auto seconds = static_cast<uint32_t>(m_clock.NowMs() / 1000);
        (void)m_analyser.Feed(static_cast<const int16_t*>(pSamples), seconds, nFrames * nBits / 8 * nChannels);
    }
    // Effects change the samples only while on air; otherwise the frame count returns unchanged.
    if (m_sender.IsOnAir())
        nFrames = RunEffects(pSamples, nFrames, nRate, nBits, nChannels);
    // The peak level is updated only when Fetch returns 0.
    if (m_analyser.Fetch(m_levelFrame.data()) == 0)
        m_nPeakLevel = CLevelAnalyser::PeakLevel(m_levelFrame.data());
    return nFrames;
}

int CDJDataMan::RunEffects(void* pSamples, int nFrames, int nRate, int nBits, int nChannels)
{
    for (CMzDsp* effect : m_effects) {
        const int frames = effect->Process(pSamples, nFrames, nBits, nChannels, nRate);
        // -1 from an effect that changed nothing.
        if (frames >= 0)
            nFrames = frames;
    }
    return nFrames;
}

// Every byte is reported as consumed, whatever the sender and recording did with it.
int CDJDataMan::OnEncodedData(void* pUser, const char* pData, int nBytes)
{
    static_cast<CDJDataMan*>(pUser)->WriteEncoded(pData, nBytes);
    return nBytes;
}

void CDJDataMan::WriteEncoded(const char* pData, int nBytes)
{
    // The broadcast goes first: a recording that fails only ends itself.
    m_sender.Feed(pData, nBytes);
    // The window ends the recording, logs why and tells the presenter.
    if (m_recording.Write(pData, nBytes) != 0)
        (void)platform::PostMessage(m_hMainWindow, WmRecordingFailed(), 0, 0);
}

// The absent bus is traced once per controller. The bus title is traced whenever it differs from
// the last one traced, including a change back to empty.
void CDJDataMan::GetPlayerSongTitle(std::string* pOut)
{
    m_players.Start();
    std::string title = ReadPlayerTitle(m_windows, &m_players);
    if (m_players.State() == platform::PlayerBusState::Absent && !m_bTracedNoBus) {
        m_bTracedNoBus = true;
        DebugTrace("세션 버스 없음: 플레이어 곡은 창 제목에서만 읽음");
    }
    const std::string busTitle = ReadBusPlayerTitle(m_players);
    if (busTitle != m_strTracedBusTitle) {
        m_strTracedBusTitle = busTitle;
        // A player's text is the player's to choose: escaped for the trace.
        DebugTrace("버스 플레이어 곡: %s", EscapeLogText(busTitle, kTracedTitleBytes).c_str());
    }
    if (pOut)
        *pOut = std::move(title);
}

// Each Active setter turns any nonzero int into on.
void CDJDataMan::SetReverbActive(int on)
{
    m_reverb.SetActive(on != 0);
}

void CDJDataMan::SetReverbLevel(int level)
{
    m_reverb.SetLevel(level);
}

void CDJDataMan::SetEchoActive(int on)
{
    m_echo.SetActive(on != 0);
}

// The echo level sets the delay, and the pitch level below sets the pitch.
void CDJDataMan::SetEchoLevel(int level)
{
    m_echo.SetDelay(level);
}

void CDJDataMan::SetPitchActive(int on)
{
    m_pitch.SetActive(on != 0);
}

void CDJDataMan::SetPitchLevel(int level)
{
    m_pitch.SetPitch(level);
}
