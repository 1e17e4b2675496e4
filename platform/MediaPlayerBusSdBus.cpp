#include "platform/MediaPlayerBus.h"

#include "platform/TextLines.h"

#include <systemd/sd-bus.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

namespace platform {
namespace {

constexpr const char* kPlayerPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kPlayerPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// A player that failed to answer (busy loading its library, its object
// not yet up) is asked again after this wait, doubled each time, at most
// kMaxAskAgain times in its life. Its announcements are followed meanwhile:
// its owner comes from the bus, not from its answer.
constexpr uint64_t kAskAgainUsec = 1'000'000;
constexpr int kMaxAskAgain = 3;

constexpr const char* kOwnerMatch = "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                    "member='NameOwnerChanged',arg0namespace='org.mpris.MediaPlayer2'";
constexpr const char* kChangeMatch = "type='signal',interface='org.freedesktop.DBus.Properties',"
                                     "member='PropertiesChanged',path='/org/mpris/MediaPlayer2',"
                                     "arg0='org.mpris.MediaPlayer2.Player'";

bool IsPlayerName(std::string_view name)
{
    return name.size() > std::strlen(kPlayerPrefix) && name.rfind(kPlayerPrefix, 0) == 0;
}

// D-Bus strings are valid UTF-8, and stay so when cut.
std::string Cut(const char* text, size_t max)
{
    return std::string(CutUtf8(text ? text : "", max));
}

uint64_t NowUsec()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

// The readers below take one variant each. They return false only when the
// message no longer reads as D-Bus (its sender broke it); a variant of
// another type than the one asked for is skipped and reads as empty.

// The type inside the variant at the read position; "" when there is none.
std::string_view VariantContents(sd_bus_message* m)
{
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(m, nullptr, &contents) <= 0 || !contents)
        return {};
    return contents;
}

bool ReadStringVariant(sd_bus_message* m, size_t max, std::string* out)
{
    out->clear();
    if (VariantContents(m) != "s")
        return sd_bus_message_skip(m, "v") >= 0;
    const char* text = nullptr;
    if (sd_bus_message_enter_container(m, 'v', "s") < 0 || sd_bus_message_read(m, "s", &text) < 0)
        return false;
    *out = Cut(text, max);
    return sd_bus_message_exit_container(m) >= 0;
}

// xesam:artist is a list of names; some players send one name as a plain
// string, which counts as a list of one.
bool ReadArtists(sd_bus_message* m, std::vector<std::string>* out)
{
    out->clear();
    const std::string_view contents = VariantContents(m);
    if (contents == "s") {
        std::string one;
        if (!ReadStringVariant(m, MediaPlayerBus::kMaxText, &one))
            return false;
        out->push_back(std::move(one));
        return true;
    }
    if (contents != "as")
        return sd_bus_message_skip(m, "v") >= 0;
    if (sd_bus_message_enter_container(m, 'v', "as") < 0 || sd_bus_message_enter_container(m, 'a', "s") < 0)
        return false;
    for (;;) {
        const char* name = nullptr;
        const int r = sd_bus_message_read(m, "s", &name);
        if (r < 0)
            return false;
        if (r == 0)
            break;
        if (out->size() < MediaPlayerBus::kMaxArtists)
            out->push_back(Cut(name, MediaPlayerBus::kMaxText));
    }
    return sd_bus_message_exit_container(m) >= 0 && sd_bus_message_exit_container(m) >= 0;
}

// Reads the a{sv} at the read position to its end. The first entry of each
// of `keys` goes to readValue, which must read its value; every other entry,
// a repeated key included, is skipped unread. The work is one skip per
// entry and one read per key kept, however many entries a player sends.
template <size_t N, class ReadValue>
bool ReadDictionary(sd_bus_message* m, const std::array<std::string_view, N>& keys, ReadValue readValue)
{
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0)
        return false;
    std::array<bool, N> read {};
    for (;;) {
        const int r = sd_bus_message_enter_container(m, 'e', "sv");
        if (r < 0)
            return false;
        if (r == 0)
            return sd_bus_message_exit_container(m) >= 0;
        const char* key = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0)
            return false;
        const std::string_view name(key ? key : "");
        const size_t i = static_cast<size_t>(std::find(keys.begin(), keys.end(), name) - keys.begin());
        const bool bFirst = i < N && !read[i];
        if (bFirst)
            read[i] = true;
        if (!(bFirst ? readValue(name) : sd_bus_message_skip(m, "v") >= 0) || sd_bus_message_exit_container(m) < 0)
            return false;
    }
}

// The Metadata property: a variant holding a{sv}, of which we keep the
// title, the artists and the address.
bool ReadMetadata(sd_bus_message* m, PlayerSong* out)
{
    *out = {};
    if (VariantContents(m) != "a{sv}")
        return sd_bus_message_skip(m, "v") >= 0;
    if (sd_bus_message_enter_container(m, 'v', "a{sv}") < 0)
        return false;
    constexpr std::array<std::string_view, 3> kKeys { "xesam:title", "xesam:artist", "xesam:url" };
    const bool ok = ReadDictionary(m, kKeys, [&](std::string_view key) {
        if (key == "xesam:title")
            return ReadStringVariant(m, MediaPlayerBus::kMaxText, &out->title);
        if (key == "xesam:artist")
            return ReadArtists(m, &out->artists);
        return ReadStringVariant(m, MediaPlayerBus::kMaxUrl, &out->url);
    });
    return ok && sd_bus_message_exit_container(m) >= 0;
}

class MediaPlayerBusSdBus final : public MediaPlayerBus {
public:
    MediaPlayerBusSdBus(std::string address, std::chrono::milliseconds answerLimit)
        : m_address(std::move(address))
        , m_nAnswerLimitUsec(static_cast<uint64_t>(
              std::max<int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(answerLimit).count(), 1)))
    {
    }
    ~MediaPlayerBusSdBus() override { Stop(); }
    MediaPlayerBusSdBus(const MediaPlayerBusSdBus&) = delete;
    MediaPlayerBusSdBus& operator=(const MediaPlayerBusSdBus&) = delete;

    void Start() override
    {
        if (m_thread.joinable())
            return;
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake < 0) {
            m_state = PlayerBusState::Absent;
            return;
        }
        m_state = PlayerBusState::Connecting;
        m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    }

    void Stop() override
    {
        if (m_thread.joinable()) {
            m_thread.request_stop();
            const uint64_t one = 1;
            (void)!write(m_wake, &one, sizeof one);
            m_thread.join();
            m_state = PlayerBusState::NotStarted;
        }
        if (m_wake >= 0)
            close(m_wake);
        m_wake = -1;
    }

    bool NowPlaying(PlayerSong* pSong) override
    {
        std::lock_guard guard(m_lock);
        if (pSong)
            *pSong = m_bPlaying ? m_now : PlayerSong {};
        return m_bPlaying;
    }

    PlayerBusState State() const override { return m_state; }

private:
    // What we know of one player. Bus thread only.
    struct Player {
        std::string name; // its well-known name, org.mpris.MediaPlayer2.*
        // Its unique connection name, as the bus reports it; empty until
        // known. Its announcements are matched by it.
        std::string owner;
        bool bPlaying = false;
        // When it began playing, in the order of what we saw: the player
        // that began last is the one on air.
        uint64_t nPlayingSince = 0;
        PlayerSong song;
        int nAskedAgain = 0; // questions asked again after one failed
        uint64_t nAskAgainAt = 0; // when the next is due (monotonic µs); 0: none
    };

    // Thread: bus thread. Connects, then follows the players until asked
    // to stop; the wake-up descriptor ends the wait at once.
    void Run(const std::stop_token& stop)
    {
        const int r = m_address.empty() ? sd_bus_open_user(&m_bus) : OpenAddress();
        if (r < 0 || !Watch()) {
            Close();
            m_state = PlayerBusState::Absent;
            return;
        }
        while (!stop.stop_requested()) {
            const int processed = sd_bus_process(m_bus, nullptr);
            if (processed < 0)
                break;
            if (processed > 0)
                continue;
            AskDueAgain();
            if (!WaitForBus())
                break;
        }
        Close();
        m_players.clear();
        Publish();
        if (!stop.stop_requested())
            m_state = PlayerBusState::Absent;
    }

    int OpenAddress()
    {
        int r = sd_bus_new(&m_bus);
        if (r >= 0)
            r = sd_bus_set_address(m_bus, m_address.c_str());
        if (r >= 0)
            r = sd_bus_set_bus_client(m_bus, 1);
        if (r >= 0)
            r = sd_bus_start(m_bus);
        return r;
    }

    void Close()
    {
        // Closed without a flush: a stuck bus must not hold the stop.
        if (m_bus)
            sd_bus_close_unref(m_bus);
        m_bus = nullptr;
        m_pending.clear();
        m_ownerAsks.clear();
    }

    // Asks for the players' announcements, then for the names on the bus.
    // The bus answers in order, so no player that comes between is missed.
    bool Watch()
    {
        if (sd_bus_add_match_async(m_bus, nullptr, kOwnerMatch, &MediaPlayerBusSdBus::OnOwnerChanged, nullptr, this) < 0
            || sd_bus_add_match_async(m_bus, nullptr, kChangeMatch, &MediaPlayerBusSdBus::OnChanged, nullptr, this) < 0)
            return false;
        return sd_bus_call_method_async(m_bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                   "org.freedesktop.DBus", "ListNames", &MediaPlayerBusSdBus::OnNames, this, "")
            >= 0;
    }

    // Waits for the bus to have something for us, for its next time-out,
    // for a player's question to be asked again, or for Stop's wake-up.
    // False when the connection cannot be waited on.
    bool WaitForBus()
    {
        const int fd = sd_bus_get_fd(m_bus);
        const int events = sd_bus_get_events(m_bus);
        uint64_t until = 0;
        if (fd < 0 || events < 0 || sd_bus_get_timeout(m_bus, &until) < 0)
            return false;
        for (const Player& p : m_players) {
            if (p.nAskAgainAt != 0)
                until = std::min(until, p.nAskAgainAt);
        }
        int timeoutMs = -1;
        if (until != UINT64_MAX) {
            const uint64_t now = NowUsec();
            timeoutMs = until <= now ? 0 : static_cast<int>(std::min<uint64_t>((until - now + 999) / 1000, 60'000));
        }
        pollfd fds[2] = { { fd, static_cast<short>(events), 0 }, { m_wake, POLLIN, 0 } };
        const int n = poll(fds, 2, timeoutMs);
        return n >= 0 || errno == EINTR;
    }

    static int OnNames(sd_bus_message* m, void* user, sd_bus_error* /*error*/)
    {
        auto* self = static_cast<MediaPlayerBusSdBus*>(user);
        if (sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_enter_container(m, 'a', "s") < 0)
            return 0;
        const char* name = nullptr;
        while (sd_bus_message_read(m, "s", &name) > 0) {
            if (name && IsPlayerName(name))
                self->AddPlayer(name, "");
        }
        self->m_state = PlayerBusState::Watching;
        return 0;
    }

    static int OnOwnerChanged(sd_bus_message* m, void* user, sd_bus_error* /*error*/)
    {
        auto* self = static_cast<MediaPlayerBusSdBus*>(user);
        const char* name = nullptr;
        const char* oldOwner = nullptr;
        const char* newOwner = nullptr;
        if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) < 0 || !name || !IsPlayerName(name))
            return 0;
        self->DropPlayer(name);
        if (newOwner && *newOwner)
            self->AddPlayer(name, newOwner);
        self->Publish();
        return 0;
    }

    // PropertiesChanged(interface, changed a{sv}, invalidated as) from a
    // player's own connection. A player that says only that its song or
    // state changed, without the new value, is asked for it.
    static int OnChanged(sd_bus_message* m, void* user, sd_bus_error* /*error*/)
    {
        auto* self = static_cast<MediaPlayerBusSdBus*>(user);
        const char* sender = sd_bus_message_get_sender(m);
        Player* player = sender ? self->ByOwner(sender) : nullptr;
        const char* interface = nullptr;
        if (!player || sd_bus_message_read(m, "s", &interface) < 0
            || !interface || std::strcmp(interface, kPlayerInterface) != 0)
            return 0;
        bool bAsk = !self->ReadProperties(m, player);
        if (!bAsk && sd_bus_message_enter_container(m, 'a', "s") > 0) {
            const char* name = nullptr;
            while (!bAsk && sd_bus_message_read(m, "s", &name) > 0)
                bAsk = std::string_view(name) == "PlaybackStatus" || std::string_view(name) == "Metadata";
        }
        if (bAsk)
            self->AskPlayer(player->name);
        self->Publish();
        return 0;
    }

    // The name that the question an answer is for asked about, taken out of
    // asks; empty when no question of ours waits for it (its player left).
    static std::string TakeAsked(sd_bus_message* m, std::map<uint64_t, std::string>* asks)
    {
        uint64_t cookie = 0;
        if (sd_bus_message_get_reply_cookie(m, &cookie) < 0)
            return {};
        const auto it = asks->find(cookie);
        if (it == asks->end())
            return {};
        std::string name = std::move(it->second);
        asks->erase(it);
        return name;
    }

    static int OnProperties(sd_bus_message* m, void* user, sd_bus_error* /*error*/)
    {
        auto* self = static_cast<MediaPlayerBusSdBus*>(user);
        const std::string name = TakeAsked(m, &self->m_pending);
        if (name.empty())
            return 0;
        Player* player = self->ByName(name);
        if (!player)
            return 0;
        // An error, the time-out included, leaves the player as it was: its
        // announcements are followed all the same, and it is asked again.
        if (sd_bus_message_is_method_error(m, nullptr)) {
            self->AskAgainLater(player);
            return 0;
        }
        (void)self->ReadProperties(m, player);
        self->Publish();
        return 0;
    }

    // GetNameOwner's answer for a player found at start. The bus answers
    // and announces in order: an owner that changes after this answer comes
    // as NameOwnerChanged after it.
    static int OnOwner(sd_bus_message* m, void* user, sd_bus_error* /*error*/)
    {
        auto* self = static_cast<MediaPlayerBusSdBus*>(user);
        const std::string name = TakeAsked(m, &self->m_ownerAsks);
        if (name.empty())
            return 0;
        Player* player = self->ByName(name);
        const char* owner = nullptr;
        if (player && !sd_bus_message_is_method_error(m, nullptr) && sd_bus_message_read(m, "s", &owner) > 0 && owner)
            player->owner = owner;
        return 0;
    }

    // a{sv} of the player's properties, of which PlaybackStatus and
    // Metadata are ours. False when the message does not read as that.
    bool ReadProperties(sd_bus_message* m, Player* player)
    {
        constexpr std::array<std::string_view, 2> kKeys { "PlaybackStatus", "Metadata" };
        return ReadDictionary(m, kKeys, [&](std::string_view key) {
            if (key == "Metadata")
                return ReadMetadata(m, &player->song);
            std::string status;
            if (!ReadStringVariant(m, 32, &status))
                return false;
            SetPlaying(player, status == "Playing");
            return true;
        });
    }

    void SetPlaying(Player* player, bool bPlaying)
    {
        if (bPlaying && !player->bPlaying)
            player->nPlayingSince = ++m_nSequence;
        player->bPlaying = bPlaying;
    }

    // A player found at start has no owner yet: the bus is asked for it.
    void AddPlayer(const std::string& name, const std::string& owner)
    {
        if (ByName(name) || m_players.size() >= kMaxPlayers)
            return;
        m_players.push_back({ name, owner, false, 0, {}, 0, 0 });
        if (owner.empty()) {
            const uint64_t cookie = Ask("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "GetNameOwner", name.c_str(), &MediaPlayerBusSdBus::OnOwner);
            if (cookie != 0)
                m_ownerAsks[cookie] = name;
        }
        AskPlayer(name);
    }

    // The questions still open about the name go with it: their answers
    // speak of the owner that left.
    void DropPlayer(const std::string& name)
    {
        std::erase_if(m_players, [&](const Player& p) { return p.name == name; });
        std::erase_if(m_pending, [&](const auto& asked) { return asked.second == name; });
        std::erase_if(m_ownerAsks, [&](const auto& asked) { return asked.second == name; });
    }

    // Asks a player for all its properties, unless a question to it is
    // still open.
    void AskPlayer(const std::string& name)
    {
        for (const auto& [cookie, asked] : m_pending) {
            if (asked == name)
                return;
        }
        const uint64_t cookie = Ask(name.c_str(), kPlayerPath, kPropertiesInterface, "GetAll", kPlayerInterface,
            &MediaPlayerBusSdBus::OnProperties);
        if (cookie != 0)
            m_pending[cookie] = name;
    }

    // Sends a method call with one string argument, its answer (or its
    // failure at the answer limit) to go to onAnswer; the call's cookie, or
    // 0 when it could not be sent.
    uint64_t Ask(const char* destination, const char* path, const char* interface, const char* member,
        const char* argument, sd_bus_message_handler_t onAnswer)
    {
        sd_bus_message* call = nullptr;
        if (sd_bus_message_new_method_call(m_bus, &call, destination, path, interface, member) < 0)
            return 0;
        uint64_t cookie = 0;
        if (sd_bus_message_append(call, "s", argument) < 0
            || sd_bus_call_async(m_bus, nullptr, call, onAnswer, this, m_nAnswerLimitUsec) < 0
            || sd_bus_message_get_cookie(call, &cookie) < 0)
            cookie = 0;
        sd_bus_message_unref(call);
        return cookie;
    }

    void AskAgainLater(Player* player)
    {
        if (player->nAskedAgain >= kMaxAskAgain)
            return;
        player->nAskAgainAt = NowUsec() + (kAskAgainUsec << player->nAskedAgain);
        ++player->nAskedAgain;
    }

    void AskDueAgain()
    {
        const uint64_t now = NowUsec();
        for (Player& p : m_players) {
            if (p.nAskAgainAt != 0 && p.nAskAgainAt <= now) {
                p.nAskAgainAt = 0;
                AskPlayer(p.name);
            }
        }
    }

    Player* ByName(const std::string& name)
    {
        const auto it
            = std::find_if(m_players.begin(), m_players.end(), [&](const Player& p) { return p.name == name; });
        return it == m_players.end() ? nullptr : &*it;
    }

    Player* ByOwner(std::string_view owner)
    {
        const auto it
            = std::find_if(m_players.begin(), m_players.end(), [&](const Player& p) { return p.owner == owner; });
        return it == m_players.end() ? nullptr : &*it;
    }

    // Hands the song of the player that began playing last to NowPlaying.
    void Publish()
    {
        const Player* on = nullptr;
        for (const Player& p : m_players) {
            if (p.bPlaying && (!on || p.nPlayingSince > on->nPlayingSince))
                on = &p;
        }
        std::lock_guard guard(m_lock);
        m_bPlaying = on != nullptr;
        m_now = on ? on->song : PlayerSong {};
    }

    const std::string m_address;
    const uint64_t m_nAnswerLimitUsec;
    std::atomic<PlayerBusState> m_state { PlayerBusState::NotStarted };
    int m_wake = -1;

    // Bus thread only.
    sd_bus* m_bus = nullptr;
    std::vector<Player> m_players;
    // Questions out, by their message's cookie: whom each asked about.
    std::map<uint64_t, std::string> m_pending; // GetAll, to the player
    std::map<uint64_t, std::string> m_ownerAsks; // GetNameOwner, to the bus
    uint64_t m_nSequence = 0;

    std::mutex m_lock; // guards: m_bPlaying, m_now
    bool m_bPlaying = false;
    PlayerSong m_now;

    std::jthread m_thread;
};

} // namespace

std::unique_ptr<MediaPlayerBus> MediaPlayerBus::ForSession()
{
    return std::make_unique<MediaPlayerBusSdBus>(std::string(), kAnswerLimit);
}

std::unique_ptr<MediaPlayerBus> MediaPlayerBus::ForAddress(
    const std::string& address, std::chrono::milliseconds answerLimit)
{
    return std::make_unique<MediaPlayerBusSdBus>(address, answerLimit);
}

} // namespace platform
