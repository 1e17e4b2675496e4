// The only file that includes libpulse: the desktop's sound server over its
// own client protocol, which PulseAudio serves and PipeWire serves through
// pipewire-pulse.
#include "platform/SoundServer.h"

#include "platform/TextCase.h"
#include "platform/TextLines.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace platform {

namespace {

// A server that went away is asked again this often: soon enough that
// sound is back within a second of a restart, rarely enough to cost
// nothing while it stays away.
constexpr pa_usec_t kRetryUsec = 500 * PA_USEC_PER_MSEC;
// A recording whose stream failed is made again only after this, never in
// the cycle that let the old one go: a session manager still busy with the
// old stream's links (WirePlumber 0.4) is not handed a new one as well.
constexpr pa_usec_t kReopenUsec = 200 * PA_USEC_PER_MSEC;
// What the server hands over at a time: small, for the station's latency;
// the capture's cushion covers fragments of this size arriving late.
constexpr int kFragmentMs = 20;
// Server-supplied texts and lists are bounded: a server is outside input.
constexpr size_t kMaxInputs = 64;
constexpr size_t kMaxText = 256;

std::string Bounded(const char* text)
{
    return std::string(CutUtf8(text ? text : "", kMaxText));
}

class PulseServer;

// Thread: any. What a recording reaches its server by: the server lets go
// of it as it ends, so a recording that outlives it ends alone.
struct ServerLink {
    std::mutex lock; // guards: pServer; taken before the main loop's lock
    PulseServer* pServer = nullptr;
};

// Thread: made and ended on any thread; its stream lives on the server's.
class PulseRecording final : public ServerRecording {
public:
    PulseRecording(PulseServer& server, std::shared_ptr<ServerLink> pLink, std::string input, int rate, int channels,
        ServerPcmCallback callback, ServerFragmentCallback onFragment)
        : m_server(server)
        , m_pLink(std::move(pLink))
        , m_input(std::move(input))
        , m_callback(std::move(callback))
        , m_onFragment(std::move(onFragment))
    {
        m_spec.format = PA_SAMPLE_S16LE;
        m_spec.rate = uint32_t(rate);
        m_spec.channels = uint8_t(channels);
    }
    ~PulseRecording() override;

    PulseServer& m_server; // only while m_pLink names it
    const std::shared_ptr<ServerLink> m_pLink;
    const std::string m_input;
    const ServerPcmCallback m_callback;
    const ServerFragmentCallback m_onFragment;
    pa_sample_spec m_spec {};
    // Below: the server's thread, under its lock.
    pa_stream* m_pStream = nullptr;
    bool m_bDead = false; // the stream failed; it is let go at the next sweep
    bool m_bResting = false; // let go of a failed stream; opened again by the reopen timer
    // The server has the stream on another device than its input (its
    // input went): what it records is not heard.
    bool m_bAway = false;
};

// Thread: the public calls from any thread; everything named ...Locked runs
// with the threaded main loop's lock held (on its thread, or taken by a
// caller), as libpulse requires.
class PulseServer final : public SoundServer {
public:
    PulseServer() { m_pLink->pServer = this; }
    ~PulseServer() override;
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    [[nodiscard]] bool Start();
    // True once the server answered with its lines; false when it refused
    // or did not answer within `wait`.
    [[nodiscard]] bool WaitFirstAnswer(std::chrono::milliseconds wait);

    bool Lines(ServerLines* pLines) override
    {
        std::lock_guard lock(m_linesLock);
        *pLines = m_lines;
        return m_bConnected.load();
    }
    bool IsConnected() override { return m_bConnected.load(); }
    uint64_t Generation() override { return m_nGeneration.load(); }
    std::unique_ptr<ServerRecording> Record(const std::string& input, int rate, int channels,
        ServerPcmCallback callback, ServerFragmentCallback onFragment) override;

    void Remove(PulseRecording* pRecording);

private:
    enum class Answer { Pending, Ready, Refused };

    void ConnectLocked();
    void DropContextLocked();
    void ScheduleRetryLocked();
    void ScheduleReopenLocked();
    void RefreshLocked();
    void PublishLocked();
    void SweepLocked();
    void OpenLocked(PulseRecording* pRecording);
    void CloseLocked(PulseRecording* pRecording);
    void KeepOnInputLocked(PulseRecording* pRecording);
    [[nodiscard]] bool HasInputLocked(const std::string& name);
    void SetAnswer(Answer answer);

    static void OnContextState(pa_context* pContext, void* pUser);
    static void OnEvent(pa_context* pContext, pa_subscription_event_type_t type, uint32_t index, void* pUser);
    static void OnServerInfo(pa_context* pContext, const pa_server_info* pInfo, void* pUser);
    static void OnSinkInfo(pa_context* pContext, const pa_sink_info* pInfo, int eol, void* pUser);
    static void OnSourceInfo(pa_context* pContext, const pa_source_info* pInfo, int eol, void* pUser);
    static void OnClientInfo(pa_context* pContext, const pa_client_info* pInfo, int eol, void* pUser);
    static void OnRetry(pa_mainloop_api* pApi, pa_time_event* pEvent, const struct timeval* pTime, void* pUser);
    static void OnReopen(pa_mainloop_api* pApi, pa_time_event* pEvent, const struct timeval* pTime, void* pUser);
    static void OnStreamState(pa_stream* pStream, void* pUser);
    static void OnMoved(pa_stream* pStream, void* pUser);
    static void OnRead(pa_stream* pStream, size_t bytes, void* pUser);
    static void TellFragment(pa_stream* pStream, PulseRecording* pRecording);

    const std::shared_ptr<ServerLink> m_pLink = std::make_shared<ServerLink>();
    pa_threaded_mainloop* m_pLoop = nullptr;
    // Below: under the main loop's lock.
    pa_context* m_pContext = nullptr;
    pa_time_event* m_pRetry = nullptr;
    pa_time_event* m_pReopen = nullptr;
    std::vector<PulseRecording*> m_recordings;
    int m_nPending = 0; // list requests of the refresh under way
    bool m_bRefreshAgain = false;
    ServerLines m_building;
    std::string m_strDefaultSink;
    bool m_bPipeWire = false;
    // PipeWire without its session manager (it ended, or is restarting):
    // nothing is linked until one runs again and links the streams there.
    bool m_bUnmanaged = false;
    bool m_bManagerSeen = false; // among the clients of the refresh under way
    // A session manager was among the clients once: a client kept from
    // seeing the others (a sandbox) never takes the server for unmanaged.
    bool m_bManagerKnown = false;
    std::map<std::string, std::string> m_sinkMonitors; // sink name → its monitor

    std::atomic<bool> m_bConnected { false };
    std::atomic<uint64_t> m_nGeneration { 0 };
    std::mutex m_linesLock; // guards: m_lines, m_answer
    ServerLines m_lines;
    Answer m_answer = Answer::Pending;
    std::condition_variable m_answered;
};

PulseRecording::~PulseRecording()
{
    std::lock_guard lock(m_pLink->lock);
    if (m_pLink->pServer)
        m_server.Remove(this);
}

PulseServer::~PulseServer()
{
    {
        // A recording ending now has let go of its stream; later ones find
        // no server.
        std::lock_guard lock(m_pLink->lock);
        m_pLink->pServer = nullptr;
    }
    if (!m_pLoop)
        return;
    pa_threaded_mainloop_lock(m_pLoop);
    // Recordings that outlive their server lose their stream here.
    for (PulseRecording* pRecording : m_recordings)
        CloseLocked(pRecording);
    m_recordings.clear();
    for (pa_time_event** ppEvent : { &m_pRetry, &m_pReopen })
        if (*ppEvent)
            pa_threaded_mainloop_get_api(m_pLoop)->time_free(std::exchange(*ppEvent, nullptr));
    DropContextLocked();
    pa_threaded_mainloop_unlock(m_pLoop);
    pa_threaded_mainloop_stop(m_pLoop);
    pa_threaded_mainloop_free(m_pLoop);
}

bool PulseServer::Start()
{
    m_pLoop = pa_threaded_mainloop_new();
    if (!m_pLoop)
        return false;
    pa_threaded_mainloop_set_name(m_pLoop, "sound server");
    if (pa_threaded_mainloop_start(m_pLoop) < 0) {
        pa_threaded_mainloop_free(m_pLoop);
        m_pLoop = nullptr;
        return false;
    }
    pa_threaded_mainloop_lock(m_pLoop);
    ConnectLocked();
    pa_threaded_mainloop_unlock(m_pLoop);
    return true;
}

bool PulseServer::WaitFirstAnswer(std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_linesLock);
    m_answered.wait_for(lock, wait, [this] { return m_answer != Answer::Pending; });
    return m_answer == Answer::Ready;
}

void PulseServer::SetAnswer(Answer answer)
{
    {
        std::lock_guard lock(m_linesLock);
        if (m_answer != Answer::Pending)
            return;
        m_answer = answer;
    }
    m_answered.notify_all();
}

void PulseServer::ConnectLocked()
{
    pa_proplist* pProps = pa_proplist_new();
    pa_proplist_sets(pProps, PA_PROP_APPLICATION_NAME, "TavDJ");
    pa_proplist_sets(pProps, PA_PROP_APPLICATION_ID, "tavdj");
    m_pContext = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_pLoop), "TavDJ", pProps);
    pa_proplist_free(pProps);
    if (!m_pContext) {
        SetAnswer(Answer::Refused);
        ScheduleRetryLocked();
        return;
    }
    pa_context_set_state_callback(m_pContext, OnContextState, this);
    pa_context_set_subscribe_callback(m_pContext, OnEvent, this);
    // Never start a server: the desktop has one or it has none.
    if (pa_context_connect(m_pContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        SetAnswer(Answer::Refused);
        DropContextLocked();
        ScheduleRetryLocked();
    }
}

void PulseServer::DropContextLocked()
{
    if (!m_pContext)
        return;
    for (PulseRecording* pRecording : m_recordings)
        CloseLocked(pRecording);
    pa_context_set_state_callback(m_pContext, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_pContext, nullptr, nullptr);
    pa_context_disconnect(m_pContext);
    pa_context_unref(m_pContext);
    m_pContext = nullptr;
    m_nPending = 0;
    m_bRefreshAgain = false;
}

void PulseServer::ScheduleRetryLocked()
{
    if (m_pRetry)
        return;
    struct timeval when { };
    pa_timeval_add(pa_gettimeofday(&when), kRetryUsec);
    m_pRetry
        = pa_threaded_mainloop_get_api(m_pLoop)->time_new(pa_threaded_mainloop_get_api(m_pLoop), &when, OnRetry, this);
}

void PulseServer::ScheduleReopenLocked()
{
    if (m_pReopen)
        return;
    struct timeval when { };
    pa_timeval_add(pa_gettimeofday(&when), kReopenUsec);
    m_pReopen
        = pa_threaded_mainloop_get_api(m_pLoop)->time_new(pa_threaded_mainloop_get_api(m_pLoop), &when, OnReopen, this);
}

void PulseServer::OnReopen(pa_mainloop_api* pApi, pa_time_event* pEvent, const struct timeval*, void* pUser)
{
    auto* self = static_cast<PulseServer*>(pUser);
    pApi->time_free(pEvent);
    self->m_pReopen = nullptr;
    for (PulseRecording* pRecording : self->m_recordings)
        pRecording->m_bResting = false;
    self->SweepLocked();
}

void PulseServer::OnRetry(pa_mainloop_api* pApi, pa_time_event* pEvent, const struct timeval*, void* pUser)
{
    auto* self = static_cast<PulseServer*>(pUser);
    pApi->time_free(pEvent);
    self->m_pRetry = nullptr;
    // The failed context is let go here rather than in its own callback.
    self->DropContextLocked();
    self->ConnectLocked();
}

void PulseServer::OnContextState(pa_context* pContext, void* pUser)
{
    auto* self = static_cast<PulseServer*>(pUser);
    switch (pa_context_get_state(pContext)) {
    case PA_CONTEXT_READY: {
        // Clients too: a session manager that ends tells nothing else.
        constexpr auto kMask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
            | PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_CLIENT);
        if (pa_operation* pOp = pa_context_subscribe(pContext, kMask, nullptr, nullptr))
            pa_operation_unref(pOp);
        self->RefreshLocked();
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        self->m_bConnected = false;
        self->SetAnswer(Answer::Refused);
        for (PulseRecording* pRecording : self->m_recordings)
            pRecording->m_bDead = pRecording->m_pStream != nullptr;
        self->ScheduleRetryLocked();
        break;
    default:
        break;
    }
}

void PulseServer::OnEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* pUser)
{
    auto* self = static_cast<PulseServer*>(pUser);
    // A recording whose input went stops being heard at once: the server
    // may hand its stream to another input before the refresh has the
    // lines. (A monitor may go as its sink; its index is the sink's on
    // PipeWire, another on PulseAudio, where its own source event comes.)
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE
        && (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE) {
        for (PulseRecording* pRecording : self->m_recordings)
            if (pRecording->m_pStream && pa_stream_get_state(pRecording->m_pStream) == PA_STREAM_READY
                && pa_stream_get_device_index(pRecording->m_pStream) == index)
                pRecording->m_bAway = true;
    }
    self->RefreshLocked();
}

// A refresh asks for the server's defaults, then its outputs and inputs;
// events that come while it runs ask for one more after it.
void PulseServer::RefreshLocked()
{
    if (!m_pContext || pa_context_get_state(m_pContext) != PA_CONTEXT_READY)
        return;
    if (m_nPending > 0) {
        m_bRefreshAgain = true;
        return;
    }
    pa_operation* pOp = pa_context_get_server_info(m_pContext, OnServerInfo, this);
    if (!pOp)
        return;
    pa_operation_unref(pOp);
    m_nPending = 1;
    m_bManagerSeen = false;
    m_building = {};
    m_sinkMonitors.clear();
}

void PulseServer::OnServerInfo(pa_context* pContext, const pa_server_info* pInfo, void* pUser)
{
    auto* self = static_cast<PulseServer*>(pUser);
    self->m_nPending = 0;
    if (!pInfo)
        return;
    const std::string name = Bounded(pInfo->server_name);
    self->m_bPipeWire = ContainsNoCase(name, "PipeWire");
    self->m_building.product = self->m_bPipeWire ? "PipeWire" : "PulseAudio";
    self->m_strDefaultSink = Bounded(pInfo->default_sink_name);
    self->m_building.defaultInput = Bounded(pInfo->default_source_name);
    for (pa_operation* pOp : { pa_context_get_sink_info_list(pContext, OnSinkInfo, self),
             pa_context_get_source_info_list(pContext, OnSourceInfo, self),
             pa_context_get_client_info_list(pContext, OnClientInfo, self) }) {
        if (pOp) {
            pa_operation_unref(pOp);
            ++self->m_nPending;
        }
    }
}

void PulseServer::OnSinkInfo(pa_context*, const pa_sink_info* pInfo, int eol, void* pUser)
{
    auto* self = static_cast<PulseServer*>(pUser);
    if (eol == 0 && pInfo) {
        if (self->m_sinkMonitors.size() < kMaxInputs)
            self->m_sinkMonitors[Bounded(pInfo->name)] = Bounded(pInfo->monitor_source_name);
        return;
    }
    if (--self->m_nPending == 0)
        self->PublishLocked();
}

void PulseServer::OnSourceInfo(pa_context*, const pa_source_info* pInfo, int eol, void* pUser)
{
    auto* self = static_cast<PulseServer*>(pUser);
    if (eol == 0 && pInfo) {
        if (self->m_building.inputs.size() >= kMaxInputs)
            return;
        ServerInput input;
        input.name = Bounded(pInfo->name);
        input.description = Bounded(pInfo->description ? pInfo->description : pInfo->name);
        if (pInfo->monitor_of_sink != PA_INVALID_INDEX)
            input.kind = ServerInputKind::Monitor;
        else if (pInfo->active_port && pInfo->active_port->name && ContainsNoCase(pInfo->active_port->name, "line"))
            input.kind = ServerInputKind::LineIn;
        self->m_building.inputs.push_back(std::move(input));
        return;
    }
    if (--self->m_nPending == 0)
        self->PublishLocked();
}

// PipeWire's session manager is one of the server's clients.
void PulseServer::OnClientInfo(pa_context*, const pa_client_info* pInfo, int eol, void* pUser)
{
    auto* self = static_cast<PulseServer*>(pUser);
    if (eol == 0 && pInfo) {
        const char* binary = pa_proplist_gets(pInfo->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
        if (binary
            && (std::string_view(binary) == "wireplumber" || std::string_view(binary) == "pipewire-media-session"))
            self->m_bManagerSeen = true;
        return;
    }
    if (--self->m_nPending == 0)
        self->PublishLocked();
}

void PulseServer::PublishLocked()
{
    m_bManagerKnown = m_bManagerKnown || m_bManagerSeen;
    m_bUnmanaged = m_bPipeWire && m_bManagerKnown && !m_bManagerSeen;
    auto it = m_sinkMonitors.find(m_strDefaultSink);
    m_building.defaultMonitor = it == m_sinkMonitors.end() ? std::string() : it->second;
    {
        std::lock_guard lock(m_linesLock);
        // The defaults are the session manager's: while it is away they stay
        // as it left them, so no row changes its input meanwhile.
        if (m_bUnmanaged) {
            m_building.defaultMonitor = m_lines.defaultMonitor;
            m_building.defaultInput = m_lines.defaultInput;
        }
        const bool same = m_lines.product == m_building.product && m_lines.defaultMonitor == m_building.defaultMonitor
            && m_lines.defaultInput == m_building.defaultInput && m_lines.inputs == m_building.inputs;
        m_building.generation = same ? m_lines.generation : m_lines.generation + 1;
        m_lines = m_building;
        m_nGeneration = m_lines.generation;
    }
    // Without its session manager the server records nothing: the capture
    // bridges with silence and the client log tells so, as for a server
    // gone. The streams stay: a manager that runs again links them.
    m_bConnected = !m_bUnmanaged;
    SetAnswer(Answer::Ready);
    SweepLocked();
    if (std::exchange(m_bRefreshAgain, false))
        RefreshLocked();
}

// Recordings whose stream failed let it go, and get a new one a moment
// later; every other recording without a stream whose input the server has
// gets one; the others are left alone, so a device coming or going never
// restarts a recording of another.
void PulseServer::SweepLocked()
{
    for (PulseRecording* pRecording : m_recordings) {
        if (pRecording->m_pStream && !pRecording->m_bDead)
            KeepOnInputLocked(pRecording);
        if (pRecording->m_bDead) {
            CloseLocked(pRecording);
            pRecording->m_bResting = true;
            ScheduleReopenLocked();
        }
        if (!pRecording->m_pStream && !pRecording->m_bResting)
            OpenLocked(pRecording);
    }
}

bool PulseServer::HasInputLocked(const std::string& name)
{
    std::lock_guard lock(m_linesLock);
    return std::any_of(
        m_lines.inputs.begin(), m_lines.inputs.end(), [&](const ServerInput& input) { return input.name == name; });
}

// The layer above chose the input, and its streams must not move; should
// the server still have one elsewhere (its input went and it rescued the
// stream), nothing of it is heard, and it is let go and made again on its
// input when that is there. It is never moved back: on PipeWire that
// races the session manager's own moves.
void PulseServer::KeepOnInputLocked(PulseRecording* pRecording)
{
    pa_stream* pStream = pRecording->m_pStream;
    if (pa_stream_get_state(pStream) != PA_STREAM_READY)
        return;
    const char* device = pa_stream_get_device_name(pStream);
    if (!pRecording->m_bAway && device && pRecording->m_input == device)
        return;
    pRecording->m_bAway = true;
    pRecording->m_bDead = true;
}

void PulseServer::OpenLocked(PulseRecording* pRecording)
{
    if (!m_pContext || pa_context_get_state(m_pContext) != PA_CONTEXT_READY)
        return;
    if (!HasInputLocked(pRecording->m_input))
        return;
    pa_channel_map map;
    pa_channel_map_init_auto(&map, pRecording->m_spec.channels, PA_CHANNEL_MAP_DEFAULT);
    pa_stream* pStream = pa_stream_new(m_pContext, "TavDJ capture", &pRecording->m_spec, &map);
    if (!pStream)
        return;
    pa_stream_set_state_callback(pStream, OnStreamState, pRecording);
    pa_stream_set_read_callback(pStream, OnRead, pRecording);
    pa_stream_set_moved_callback(pStream, OnMoved, pRecording);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(pa_usec_to_bytes(kFragmentMs * PA_USEC_PER_MSEC, &pRecording->m_spec));
    // A recording stays on its input and ends when that goes. Without this,
    // PulseAudio moves a recording of a monitor to a new default input that
    // is a monitor, and WirePlumber makes a recording that is on the
    // default input follow every new default (0.4.13 then crashed once such
    // a stream, taken to a node that was destroyed, ended while a monitor
    // was recorded); it would take the row of the music or of the
    // microphone elsewhere. Instead the session manager destroys the
    // stream when its input goes, and the sweep makes it again when the
    // input is back.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(pStream, pRecording->m_input.c_str(), &attr, flags) < 0) {
        pa_stream_set_state_callback(pStream, nullptr, nullptr);
        pa_stream_set_read_callback(pStream, nullptr, nullptr);
        pa_stream_set_moved_callback(pStream, nullptr, nullptr);
        pa_stream_unref(pStream);
        return;
    }
    pRecording->m_pStream = pStream;
    pRecording->m_bDead = false;
    pRecording->m_bResting = false;
    pRecording->m_bAway = false;
}

void PulseServer::CloseLocked(PulseRecording* pRecording)
{
    pa_stream* pStream = std::exchange(pRecording->m_pStream, nullptr);
    pRecording->m_bDead = false;
    if (!pStream)
        return;
    pa_stream_set_state_callback(pStream, nullptr, nullptr);
    pa_stream_set_read_callback(pStream, nullptr, nullptr);
    pa_stream_set_moved_callback(pStream, nullptr, nullptr);
    if (pa_stream_get_state(pStream) == PA_STREAM_READY || pa_stream_get_state(pStream) == PA_STREAM_CREATING)
        (void)pa_stream_disconnect(pStream);
    pa_stream_unref(pStream);
}

void PulseServer::OnStreamState(pa_stream* pStream, void* pUser)
{
    auto* pRecording = static_cast<PulseRecording*>(pUser);
    const pa_stream_state_t state = pa_stream_get_state(pStream);
    if (state == PA_STREAM_READY)
        TellFragment(pStream, pRecording);
    if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED)
        return;
    // Let go of it outside its own callback: the next refresh does, and
    // opens it again when its input is (still, or again) there.
    pRecording->m_bDead = true;
    pRecording->m_server.RefreshLocked();
}

// The server may grant another fragment than the one asked for, and again
// after a move: the capture's cushion must cover what it really hands over.
void PulseServer::TellFragment(pa_stream* pStream, PulseRecording* pRecording)
{
    const pa_buffer_attr* pAttr = pa_stream_get_buffer_attr(pStream);
    const size_t frameBytes = pa_frame_size(&pRecording->m_spec);
    if (pAttr && pRecording->m_onFragment && frameBytes > 0 && pAttr->fragsize != uint32_t(-1))
        pRecording->m_onFragment(int(std::min<size_t>(pAttr->fragsize / frameBytes, 1 << 22)));
}

void PulseServer::OnMoved(pa_stream* pStream, void* pUser)
{
    auto* pRecording = static_cast<PulseRecording*>(pUser);
    TellFragment(pStream, pRecording);
    pRecording->m_server.KeepOnInputLocked(pRecording);
    if (pRecording->m_bDead)
        pRecording->m_server.RefreshLocked();
}

void PulseServer::OnRead(pa_stream* pStream, size_t, void* pUser)
{
    auto* pRecording = static_cast<PulseRecording*>(pUser);
    const size_t frameBytes = pa_frame_size(&pRecording->m_spec);
    for (;;) {
        const void* pData = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(pStream, &pData, &bytes) < 0 || bytes == 0)
            return;
        // A hole (no data, a length) is silence of that length.
        if (!pRecording->m_bAway)
            pRecording->m_callback(static_cast<const int16_t*>(pData), int(bytes / frameBytes));
        (void)pa_stream_drop(pStream);
    }
}

std::unique_ptr<ServerRecording> PulseServer::Record(
    const std::string& input, int rate, int channels, ServerPcmCallback callback, ServerFragmentCallback onFragment)
{
    auto pRecording = std::make_unique<PulseRecording>(
        *this, m_pLink, input, rate, channels, std::move(callback), std::move(onFragment));
    pa_threaded_mainloop_lock(m_pLoop);
    m_recordings.push_back(pRecording.get());
    OpenLocked(pRecording.get());
    pa_threaded_mainloop_unlock(m_pLoop);
    return pRecording;
}

void PulseServer::Remove(PulseRecording* pRecording)
{
    pa_threaded_mainloop_lock(m_pLoop);
    CloseLocked(pRecording);
    m_recordings.erase(std::remove(m_recordings.begin(), m_recordings.end(), pRecording), m_recordings.end());
    pa_threaded_mainloop_unlock(m_pLoop);
}

} // namespace

std::unique_ptr<SoundServer> SoundServer::Connect(std::chrono::milliseconds wait)
{
    auto pServer = std::make_unique<PulseServer>();
    if (!pServer->Start() || !pServer->WaitFirstAnswer(wait))
        return nullptr;
    return pServer;
}

} // namespace platform
