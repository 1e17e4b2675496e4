#include "engine/stream/DJDataManFixture.h"

#include "engine/stream/PlayerTitle.h"
#include "foundation/DebugTrace.h"
#include "foundation/Md5.h"

#include "fakes/FakeDirectory.h"
#include "fakes/FakeShoutcastServer.h"
#include "support/ChildProcess.h"
#include "support/TextFile.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <vector>

namespace {

using namespace platform::mixer;

constexpr int kSpeakers = 0;

// A card whose speakers carry music, line-in and microphone lines with
// volumes of 0 … 65536 in steps of one, so the controller's values show
// unchanged.
struct Card {
    FakeMixerCard* card = nullptr;

    explicit Card(FakeMixerSystem& system)
    {
        card = &system.AddCard("Scripted Card");
        card->AddDestination(kDstSpeakers, "Speakers", 2);
        card->AddSource(kSpeakers, kSrcWaveOut, "Wave", 2);
        card->AddControl(kSpeakers, 0, kCtlVolume, 65536, false);
        card->AddSource(kSpeakers, kSrcLine, "Line", 2);
        card->AddControl(kSpeakers, 1, kCtlVolume, 65536, false);
        card->AddSource(kSpeakers, kSrcMicrophone, "Mic", 2);
        card->AddControl(kSpeakers, 2, kCtlVolume, 65536, false);
    }

    int Level(int source) { return card->Control(kSpeakers, source, kCtlVolume)->values[0]; }
    int Music() { return Level(0); }
    int LineIn() { return Level(1); }
    int Mic() { return Level(2); }
};

class DJDataMan : public DJDataManFixture {
protected:
    void SetUp() override { CreateController(); }

    void Init() { ASSERT_EQ(m_dj->Init("녹음", m_window.Handle()), 1); }

    Card m_card { m_mixer };
};

} // namespace

TEST_F(DJDataMan, TalkOverFadesBothWaysAndReversesFromWhereItStands)
{
    EXPECT_EQ(m_dj->StartTalkOverFade(true), 0) << "no main window yet";
    ASSERT_NO_FATAL_FAILURE(Init());
    EditSettings(*m_dj, [](DJSettings& s) {
        s.m_nNormal = 40000;
        s.m_nBGM = 10000;
        s.m_nMic = 30000;
        s.m_nLineinFade = 1;
    });
    EXPECT_EQ(m_card.Mic(), 0);

    ASSERT_EQ(m_dj->StartTalkOverFade(true), 1);
    EXPECT_TRUE(m_window.HasTimer(CDJDataMan::kTimerFadeOn));
    for (int i = 0; i < 10; ++i)
        m_dj->StepTalkOverFade(true);
    // Half way: music half way down to the BGM level, microphone half up.
    EXPECT_EQ(m_card.Music(), 25000);
    EXPECT_EQ(m_card.LineIn(), 25000);
    EXPECT_EQ(m_card.Mic(), 15000);

    ASSERT_EQ(m_dj->StartTalkOverFade(false), 1);
    EXPECT_FALSE(m_window.HasTimer(CDJDataMan::kTimerFadeOn));
    EXPECT_TRUE(m_window.HasTimer(CDJDataMan::kTimerFadeOff));
    int steps = 0;
    while (m_window.HasTimer(CDJDataMan::kTimerFadeOff) && steps < 100) {
        m_dj->StepTalkOverFade(false);
        ++steps;
    }
    EXPECT_EQ(steps, 11) << "ten steps back and the closing one";
    EXPECT_EQ(m_card.Music(), 40000);
    EXPECT_EQ(m_card.LineIn(), 40000);
    EXPECT_EQ(m_card.Mic(), 0);
    EXPECT_FALSE(m_dj->IsFadeRunning());

    // Through the window's own timers, on the clock.
    ASSERT_EQ(m_dj->StartTalkOverFade(true), 1);
    m_window.SetHandler([this](platform::MessageId msg, platform::WParam wParam, platform::LParam) {
        if (msg == platform::kTimerMessage)
            m_dj->StepTalkOverFade(wParam == CDJDataMan::kTimerFadeOn);
        return platform::LParam(0);
    });
    EXPECT_TRUE(m_window.RunUntil([&] { return !m_window.HasTimer(CDJDataMan::kTimerFadeOn); }, 5000));
    EXPECT_EQ(m_card.Music(), 10000);
    EXPECT_EQ(m_card.Mic(), 30000);
}

TEST_F(DJDataMan, FadeTimeChangedMidFadeOrZeroNeverLeavesTheVolumeRange)
{
    ASSERT_NO_FATAL_FAILURE(Init());
    EditSettings(*m_dj, [](DJSettings& s) {
        s.m_nNormal = 65536;
        s.m_nBGM = 0;
        s.m_nMic = 65536;
        s.m_nLineinFade = 0;
    });
    const int lineBefore = m_card.LineIn();

    ASSERT_EQ(m_dj->StartTalkOverFade(true), 1);
    for (int i = 0; i < 25; ++i)
        m_dj->StepTalkOverFade(true);
    // The slider goes to 0 after a finished fade: one step is the whole way.
    EditSettings(*m_dj, [](DJSettings& s) { s.m_nFadeTime = 0; });
    ASSERT_EQ(m_dj->StartTalkOverFade(false), 1);
    m_dj->StepTalkOverFade(false);
    EXPECT_FALSE(m_window.HasTimer(CDJDataMan::kTimerFadeOff));
    EXPECT_EQ(m_card.Music(), 65536);
    EXPECT_EQ(m_card.Mic(), 0);
    EXPECT_EQ(m_card.LineIn(), lineBefore) << "line-in left alone without LineinFade";

    // A shorter fade time half way through: every value stays in range and
    // the fade still ends at the end values.
    EditSettings(*m_dj, [](DJSettings& s) { s.m_nFadeTime = 20; });
    ASSERT_EQ(m_dj->StartTalkOverFade(true), 1);
    for (int i = 0; i < 10; ++i)
        m_dj->StepTalkOverFade(true);
    EditSettings(*m_dj, [](DJSettings& s) { s.m_nFadeTime = 3; });
    int steps = 0;
    while (m_window.HasTimer(CDJDataMan::kTimerFadeOn) && steps < 100) {
        m_dj->StepTalkOverFade(true);
        EXPECT_GE(m_card.Music(), 0);
        EXPECT_LE(m_card.Mic(), 65536);
        ++steps;
    }
    EXPECT_LE(steps, 4);
    EXPECT_EQ(m_card.Music(), 0);
    EXPECT_EQ(m_card.Mic(), 65536);
}

TEST_F(DJDataMan, RefusedRateMonitorsAtHalfAndALostDeviceIsRetriedOnceThenReported)
{
    m_waveIn.refusedRates = { 44100 };
    ASSERT_NO_FATAL_FAILURE(Init());
    EXPECT_TRUE(m_dj->IsMonitoring());
    EXPECT_EQ(m_waveIn.LastFormat().rate, 22050);

    m_waveIn.refusedRates.clear();
    m_waveIn.Vanish();
    ASSERT_TRUE(m_window.RunUntil([&] { return Logged("오디오 입력이 끝났습니다."); }, 5000));
    EXPECT_TRUE(m_dj->IsMonitoring()) << "monitoring started again";
    EXPECT_EQ(m_window.Count(CDJDataMan::WmErrorInitInput()), 0u);
    EXPECT_EQ(m_waveIn.OpenStreams(), 1);

    m_window.Clear();
    m_waveIn.failOpen = true;
    m_waveIn.Vanish();
    ASSERT_TRUE(m_window.RunUntil([&] { return m_window.Count(CDJDataMan::WmErrorInitInput()) > 0; }, 5000));
    m_window.RunFor(100);
    EXPECT_EQ(m_window.Count(CDJDataMan::WmErrorInitInput()), 1u);
    EXPECT_FALSE(m_dj->IsMonitoring());
    EXPECT_FALSE(m_dj->IsPumpRunning());
}

namespace {

std::string UrlDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The decoded song and url fields of a recorded title request.
std::pair<std::string, std::string> TitleOf(const std::string& request)
{
    std::smatch m;
    if (!std::regex_search(request, m, std::regex("&song=([^&]*)&url=([^ ]*) HTTP")))
        return {};
    return { UrlDecode(m[1]), UrlDecode(m[2]) };
}

} // namespace

TEST_F(DJDataMan, ConnectedTitlesAndStreamCommandsReachTheServer)
{
    FakeShoutcastServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_NO_FATAL_FAILURE(Init());
    EditSettings(*m_dj, [&](DJSettings& s) {
        s.m_strAddress = "127.0.0.1";
        s.m_nPort = server.Port();
        s.m_strListenUrl = "http://radio.example/listen.pls";
        s.m_nTitleWithCJName = 1;
        s.m_strAIM = "";
    });

    std::string text;
    int code = 0;
    ASSERT_EQ(m_dj->Connect(&text, &code), 1) << text;
    EXPECT_TRUE(Logged("서버 접속 시도 : 서버=127.0.0.1, 포트=" + std::to_string(server.Port())));
    EXPECT_EQ(m_dj->GetListenUrl(), "http://radio.example/listen.pls");
    EXPECT_NE(m_dj->GetConnectTime(), 0u);

    // After the station's own first title: no presenter name, so the title
    // goes out undecorated.
    m_dj->SendTitle("첫 곡", "http://song");
    ASSERT_TRUE(server.WaitFor([](FakeShoutcastServer& s) { return s.TitleRequests().size() == 2; }));
    EXPECT_EQ(TitleOf(server.TitleRequests()[1]), std::make_pair(std::string("첫 곡"), std::string("http://song")));

    EditSettings(*m_dj, [](DJSettings& s) { s.m_strAIM = "진행자"; });
    for (int i = 1; i <= 100; ++i) {
        m_dj->SetStreamCommandTime(i);
        m_dj->SetStreamCommand("play");
        ASSERT_TRUE(server.WaitFor([i](FakeShoutcastServer& s) { return s.TitleRequests().size() == size_t(i) + 2; }))
            << "command " << i;
    }
    const auto titles = server.TitleRequests();
    EXPECT_EQ(TitleOf(titles[2]),
        std::make_pair(std::string("[진행자] 첫 곡"), std::string("tavacmdsl://play?seq=1&time=1")));
    EXPECT_EQ(TitleOf(titles[100]).second, "tavacmdsl://play?seq=99&time=99");
    EXPECT_EQ(TitleOf(titles[101]).second, "tavacmdsl://play?seq=1&time=100") << "the 100th starts again at 1";

    // Another capture device is not taken while on air, only afterwards.
    EditSettings(*m_dj, [](DJSettings& s) { s.m_nDevice = 1; });
    m_dj->SelectInputDevice(1);
    EXPECT_EQ(m_waveIn.LastDevice(), 0);

    m_dj->Disconnect();
    EXPECT_FALSE(m_dj->IsOnAir());
    EXPECT_EQ(m_dj->GetKeptTitle(), "");
    EXPECT_EQ(m_dj->Settings().m_strListenUrl, "http://radio.example/listen.pls") << "the setting stays";
    EXPECT_TRUE(m_dj->IsMonitoring());
    EXPECT_EQ(m_waveIn.LastDevice(), 1) << "monitoring again applies the Device setting";
    EditSettings(*m_dj, [](DJSettings& s) { s.m_nDevice = 0; });
    m_dj->SelectInputDevice(0);
    EXPECT_EQ(m_waveIn.LastDevice(), 0);
    EXPECT_TRUE(m_dj->IsMonitoring());
}

// The title poll's player title: a player window first, then the bus
// player's song. A missing bus is traced once; each new bus title once,
// escaped, since a player chooses its own text.
TEST_F(DJDataMan, PlayerTitlesComeFromTheBusAfterTheWindowsAndTheBusIsTracedOnce)
{
    const std::string trace = m_home.Path("trace.log");
    m_home.Set(kDebugTraceEnv, trace);
    const auto traced = [&](const std::string& line) {
        const std::string all = testutil::ReadFile(trace);
        size_t n = 0;
        for (size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1))
            ++n;
        return n;
    };
    std::string title = "stale";
    m_players.SetState(platform::PlayerBusState::Absent);
    for (int i = 0; i < 3; ++i)
        m_dj->GetPlayerSongTitle(&title);
    EXPECT_EQ(title, "");
    EXPECT_GE(m_players.Starts(), 1);
    EXPECT_EQ(traced("세션 버스 없음"), 1U);

    m_players.SetState(platform::PlayerBusState::Watching);
    m_players.Play({ { "가수\x1b", "둘" }, "곡\\하나\n", "" });
    for (int i = 0; i < 3; ++i)
        m_dj->GetPlayerSongTitle(&title);
    EXPECT_EQ(title, "가수, 둘 - 곡\\하나");
    EXPECT_EQ(traced("버스 플레이어 곡: 가수, 둘 - 곡\\x5c하나\n"), 1U) << testutil::ReadFile(trace);
    m_windows.Show(std::string(kWinampClass), "Window Song - Winamp");
    m_dj->GetPlayerSongTitle(&title);
    EXPECT_EQ(title, "Window Song");
    m_players.StopPlaying();
    m_windows.Close(std::string(kWinampClass));
    m_dj->GetPlayerSongTitle(&title);
    EXPECT_EQ(title, "");
    m_dj->Shutdown();
    EXPECT_GE(m_players.Stops(), 1);
}

TEST_F(DJDataMan, ExternalAddressComesFromTheCheckHostElseALocalOne)
{
    const std::string root = m_home.Path("www");
    std::filesystem::create_directories(root + "/cgi-bin/tav_app");
    std::ofstream(root + "/cgi-bin/tav_app/ipcheck.cgi") << "  203.0.113.7 \r\nsecond line\n";
    testutil::ChildProcess web;
    ASSERT_TRUE(web.Start({ "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", root }));
    std::string line;
    ASSERT_TRUE(web.ReadLine(&line, 10000));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex("port ([0-9]+)"))) << line;

    std::string address;
    m_dj->GetExternalIP(&address);
    EXPECT_FALSE(address.empty()) << "no host: a local address or localhost";
    EXPECT_EQ(address.find("127."), std::string::npos);

    EditSettings(*m_dj, [&](DJSettings& s) { s.m_strIPCheckHost = "127.0.0.1:" + m[1].str(); });
    m_dj->GetExternalIP(&address);
    EXPECT_EQ(address, "203.0.113.7");

    // A loopback server address in any case is replaced in the listen
    // address, but not in the setting.
    FakeShoutcastServer server;
    ASSERT_TRUE(server.Start());
    std::ofstream(m_home.Path("SETTING.ini")) << "[Network]\nIPCheckHost=127.0.0.1:" << m[1].str() << "\n";
    ASSERT_NO_FATAL_FAILURE(Init());
    EXPECT_EQ(m_dj->Settings().m_strIPCheckHost, "127.0.0.1:" + m[1].str());
    EditSettings(*m_dj, [&](DJSettings& s) {
        s.m_strAddress = "LocalHost";
        s.m_nPort = server.Port();
        s.m_strListenUrl = "";
    });
    std::string text;
    int code = 0;
    // The check runs beside the window, a local address standing in; its
    // answer reaches the window, which hands it back.
    std::vector<platform::WParam> checks;
    m_window.SetHandler([&](platform::MessageId msg, platform::WParam wParam, platform::LParam) {
        if (msg == CDJDataMan::WmExternalAddress())
            checks.push_back(wParam);
        return platform::LParam(0);
    });
    ASSERT_EQ(m_dj->Connect(&text, &code), 1) << text;
    EXPECT_EQ(m_dj->GetListenUrl().find("127."), std::string::npos) << m_dj->GetListenUrl();
    ASSERT_TRUE(m_window.RunUntil([&] { return !checks.empty(); }, 20000));
    CDJDataMan::AddressUse use = CDJDataMan::AddressUse::OwnServer;
    ASSERT_TRUE(m_dj->TakeExternalIP(checks[0], &address, &use));
    EXPECT_EQ(use, CDJDataMan::AddressUse::ListenAddress);
    EXPECT_EQ(m_dj->GetListenUrl(), "http://203.0.113.7:" + std::to_string(server.Port()));
    EXPECT_EQ(m_dj->Settings().m_strAddress, "LocalHost");
    // A check that was dropped, for a new one, is stale.
    m_dj->BeginExternalIP(CDJDataMan::AddressUse::OwnServer);
    m_dj->BeginExternalIP(CDJDataMan::AddressUse::OwnServer);
    ASSERT_TRUE(m_window.RunUntil(
        [&] { return checks.size() >= 2 && m_dj->TakeExternalIP(checks.back(), &address, &use); }, 20000));
    EXPECT_EQ(address, "203.0.113.7");
    EXPECT_FALSE(m_dj->TakeExternalIP(checks[1], &address, &use)) << "the first check was dropped";
    m_dj->Disconnect();
    web.Stop();
}

TEST_F(DJDataMan, DirectoryRegistrationCarriesTheKeyAndEndsWithDisconnect)
{
    FakeShoutcastServer server;
    FakeDirectory directory;
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(directory.Start());
    ASSERT_NO_FATAL_FAILURE(Init());
    EditSettings(*m_dj, [&](DJSettings& s) {
        s.m_strAddress = "127.0.0.1";
        s.m_nPort = server.Port();
        s.m_nAddYP = 1;
    });
    EXPECT_EQ(m_dj->StartYP(), 5) << "no directory host: nothing to register with";
    EditSettings(*m_dj, [&](DJSettings& s) {
        s.m_strYPHost = "127.0.0.1";
        s.m_nYPPort = directory.Port();
        s.m_nAddYP = 0;
    });
    EXPECT_EQ(m_dj->StartYP(), 5);
    EXPECT_EQ(m_dj->IsYPStarted(), 0);

    std::string text;
    int code = 0;
    ASSERT_EQ(m_dj->Connect(&text, &code), 1) << text;
    EditSettings(*m_dj, [](DJSettings& s) { s.m_nAddYP = 1; });
    directory.Then("HTTP/1.0 200 OK\r\nicy-response: ack\r\nicy-id: 7\r\nicy-tchfrq: 5\r\n\r\n");
    ASSERT_EQ(m_dj->StartYP(), 0);
    EXPECT_EQ(m_dj->IsYPStarted(), 1);
    ASSERT_TRUE(directory.WaitForRequests(1));
    const std::string request = directory.Requests()[0];
    EXPECT_EQ(request.rfind("GET /dj/addsrv_v2.php?v=1&br=128&p=" + std::to_string(server.Port()) + "&", 0), 0u)
        << request;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(request, m, std::regex("&_hk=([^&]*)&_am=([0-9]+)&_sk=([^&]*)&"))) << request;
    const std::string hex = Md5Hex(UrlDecode(m[1]) + m[2].str() + "wexil_brorp");
    std::string key;
    for (size_t i = 1; i < 20; i += 2)
        key += hex[i];
    EXPECT_EQ(m[3].str(), key);

    m_dj->Disconnect();
    EXPECT_EQ(m_dj->IsYPStarted(), 0);
}

// A server that closes every login right after the password says nothing,
// but on the third such login in a row that is a refused password, told
// once. Any other result, and a start the user makes, count afresh.
TEST_F(DJDataMan, LoginsClosedAfterThePasswordAreARefusedPasswordOnTheThirdInARow)
{
    FakeShoutcastServer closing;
    closing.mode = FakeShoutcastServer::Login::CloseAfterPassword;
    ASSERT_TRUE(closing.Start());
    const int nobody = testutil::PickPortPair();
    ASSERT_NO_FATAL_FAILURE(Init());
    using Attempt = CDJDataMan::Attempt;
    constexpr const char* kRetried = "접속 에러";
    constexpr const char* kRefused = "암호 불일치";
    const struct {
        Attempt attempt;
        bool closes; // else nothing listens
        int code;
        const char* caption;
    } logins[] = {
        { Attempt::Fresh, true, -2, kRetried },
        { Attempt::Retry, true, -2, kRetried },
        { Attempt::Retry, true, -1, kRefused },
        { Attempt::Retry, true, -2, kRetried }, // told once: counted afresh
        { Attempt::Retry, true, -2, kRetried },
        { Attempt::Fresh, true, -2, kRetried }, // the user starts again
        { Attempt::Retry, false, -2, kRetried }, // another failure
        { Attempt::Retry, true, -2, kRetried },
        { Attempt::Retry, true, -2, kRetried },
        { Attempt::Retry, true, -1, kRefused },
    };
    int n = 0;
    for (const auto& login : logins) {
        SCOPED_TRACE(++n);
        EditSettings(*m_dj, [&](DJSettings& s) {
            s.m_strAddress = "127.0.0.1";
            s.m_nPort = login.closes ? closing.Port() : nobody;
        });
        m_window.Clear();
        std::string text;
        int code = 0;
        EXPECT_EQ(m_dj->Connect(&text, &code, login.attempt), 0);
        EXPECT_EQ(code, login.code);
        EXPECT_EQ(text,
            login.code == -1 ? "음악방송 서버 암호가 틀렸습니다.\n암호를 다시 입력하십시오."
                             : "서버 접속에 실패하였습니다.\n - 서버 주소와 포트, 암호가 바르게 설정되었는지 "
                               "확인하십시오.");
        EXPECT_TRUE(Logged("서버 접속 실패(" + std::to_string(login.code) + ") : " + login.caption));
        EXPECT_TRUE(m_dj->IsMonitoring());
    }
    EXPECT_EQ(closing.SourceConnections(), 9);
}

// The login runs beside the caller and its end arrives as a message taken
// once; a disconnect while it waits on a server that never answers ends it
// at once, the server sees the connection close, and the late message
// changes nothing, then or during a later login.
TEST_F(DJDataMan, TheLoginRunsBesideTheWindowAndADisconnectCancelsIt)
{
    const struct {
        const char* name;
        FakeShoutcastServer::Login mode;
        bool cancel;
    } cases[] = {
        { "answered", FakeShoutcastServer::Login::Reply, false },
        { "cancelled while the server keeps silent", FakeShoutcastServer::Login::Silent, true },
    };
    ASSERT_NO_FATAL_FAILURE(Init());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeShoutcastServer server;
        server.mode = c.mode;
        ASSERT_TRUE(server.Start());
        EditSettings(*m_dj, [&](DJSettings& s) {
            s.m_strAddress = "127.0.0.1";
            s.m_nPort = server.Port();
        });
        m_window.Clear();
        std::string text;
        int code = -9;
        ASSERT_EQ(m_dj->BeginConnect(&text, &code), 1) << text;
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(m_dj->IsConnecting());
        EXPECT_EQ(m_dj->IsConnected(), 0);
        EXPECT_FALSE(m_dj->IsMonitoring()) << "the encoder runs during the login";
        const auto result = [&] {
            for (const FakeMainWindow::Received& r : m_window.Messages())
                if (r.msg == CDJDataMan::WmConnectResult())
                    return std::optional<platform::WParam>(r.wParam);
            return std::optional<platform::WParam>();
        };
        if (c.cancel) {
            // The password line has arrived: the login waits for the reply.
            ASSERT_TRUE(
                server.WaitFor([](FakeShoutcastServer& s) { return s.SourceBytes().find('\n') != std::string::npos; }));
            const auto started = std::chrono::steady_clock::now();
            m_dj->Disconnect();
            EXPECT_LT(std::chrono::steady_clock::now() - started,
                std::chrono::milliseconds(GShoutCastSource::kLoginReplyLimitMs / 2));
            EXPECT_FALSE(m_dj->IsConnecting());
            EXPECT_TRUE(m_dj->IsMonitoring());
            EXPECT_TRUE(server.WaitFor([](FakeShoutcastServer& s) { return s.SourceConnectionsEnded() == 1; }));
        }
        ASSERT_TRUE(m_window.RunUntil([&] { return result().has_value(); }, 20000));
        EXPECT_EQ(m_dj->FinishConnect(*result(), &text, &code), c.cancel ? -1 : 1);
        EXPECT_EQ(m_dj->IsConnected(), c.cancel ? 0 : 1);
        EXPECT_EQ(m_dj->IsOnAir(), !c.cancel);
        const auto& lines = m_window.Texts();
        EXPECT_EQ(std::any_of(lines.begin(), lines.end(),
                      [](const std::string& line) {
                          return line.rfind("서버 접속 ", 0) == 0 && line.find("시도") == std::string::npos;
                      }),
            !c.cancel)
            << "a cancelled login told how it ended";
        EXPECT_EQ(m_dj->FinishConnect(*result(), &text, &code), -1) << "taken twice";
        // Nor does it pass for a later login's.
        ASSERT_EQ(m_dj->BeginConnect(&text, &code), 1) << text;
        EXPECT_EQ(m_dj->FinishConnect(*result(), &text, &code), -1);
        EXPECT_TRUE(m_dj->IsConnecting());
        m_dj->Disconnect();
        EXPECT_TRUE(m_dj->IsMonitoring());
    }
}

// With the server type Icecast 2 the controller's login is Icecast's: on the
// listener port, announcing the format the encoder was started with, as
// "source" when no user is set, the listen address on the mount as the
// login names it. Its answers become the controller's codes; a login closed
// without a word is retried, however often it happens.
TEST_F(DJDataMan, AnIcecastLoginAnnouncesTheEncodersFormatAndItsAnswersAreTold)
{
    constexpr const char* kRetried = "접속 에러";
    constexpr const char* kRefusedText = "음악방송 서버 암호가 틀렸습니다.\n암호를 다시 입력하십시오.";
    constexpr const char* kTakenText = "방송 서버의 마운트를 다른 방송자가 이미 사용하고 있습니다.\n - 설정에서 다른 "
                                       "마운트를 입력하거나, 그 방송이 끝난 뒤 다시 시도하십시오.";
    const struct {
        const char* what;
        FakeShoutcastServer::Login mode;
        std::string reply;
        int logins;
        int code; // of every login
        const char* caption;
        const char* text;
    } rows[] = {
        { "on air", FakeShoutcastServer::Login::Reply, "HTTP/1.1 200 OK\r\n\r\n", 1, 0, nullptr, nullptr },
        // Icecast 2.5 answers with its go-ahead alone until the source ends.
        { "on air at the go-ahead", FakeShoutcastServer::Login::Reply,
            "HTTP/1.1 100 Continue\r\nConnection: Close\r\nContent-Length: 0\r\n\r\n", 1, 0, nullptr, nullptr },
        { "mount taken, 2.5", FakeShoutcastServer::Login::Reply,
            "HTTP/1.1 409 Conflict\r\nConnection: Keep-Alive\r\nContent-Type: text/xml\r\nContent-Length: 17\r\n\r\n"
            "Mountpoint in use",
            1, -1, "마운트 사용중", kTakenText },
        { "wrong password", FakeShoutcastServer::Login::Reply,
            "HTTP/1.1 401 Authentication Required\r\nContent-Length: 0\r\n\r\n", 1, -1, "암호 불일치", kRefusedText },
        { "mount taken", FakeShoutcastServer::Login::Reply,
            "HTTP/1.1 403 Forbidden\r\nContent-Length: 17\r\n\r\nMountpoint in use", 1, -1, "마운트 사용중",
            kTakenText },
        { "closed without a word", FakeShoutcastServer::Login::CloseAfterPassword, "", 4, -2, kRetried, nullptr },
        // Icecast-KH sends its go-ahead and its answer in one segment.
        { "KH wrong password", FakeShoutcastServer::Login::Reply,
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 401 Authentication Required\r\nConnection: Close\r\n"
            "Content-Type: text/html\r\nWWW-Authenticate: Basic realm=\"Icecast 2.4.0-kh22\"\r\n"
            "Content-Length: 0\r\n\r\n",
            1, -1, "암호 불일치", kRefusedText },
        { "KH on air", FakeShoutcastServer::Login::Reply,
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nServer: Icecast\r\nConnection: Close\r\n"
            "Content-Type: text/html\r\nContent-Length: 0\r\n\r\n",
            1, 0, nullptr, nullptr },
    };
    ASSERT_NO_FATAL_FAILURE(Init());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        FakeShoutcastServer server;
        server.icecastSources = true;
        server.titleReply = "HTTP/1.0 200 OK\r\n\r\n";
        server.mode = row.mode;
        server.loginReply = row.reply;
        ASSERT_TRUE(server.Start());
        EditSettings(*m_dj, [&](DJSettings& s) {
            s.m_strAddress = "127.0.0.1";
            s.m_nPort = server.Port();
            s.m_strListenUrl.clear();
            s.m_nServerType = 1;
            s.m_strMount = "/라디오 1";
            s.m_strUser.clear();
            s.m_strPasswd = "hackme";
            s.m_nCodecN = 0;
            s.m_nFormatN = 6; // 64 kbit/s, 32000 Hz, stereo
        });
        for (int login = 0; login < row.logins; ++login) {
            m_window.Clear();
            std::string text;
            int code = -9;
            EXPECT_EQ(m_dj->Connect(&text, &code, login == 0 ? CDJDataMan::Attempt::Fresh : CDJDataMan::Attempt::Retry),
                row.code == 0 ? 1 : 0);
            EXPECT_EQ(code, row.code);
            if (row.text) {
                EXPECT_EQ(text, row.text);
            }
            if (row.caption) {
                EXPECT_TRUE(Logged("서버 접속 실패(" + std::to_string(row.code) + ") : " + row.caption));
            }
            // A refusal that came with the go-ahead is never told as on air.
            const auto& lines = m_window.Texts();
            EXPECT_EQ(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("서버 접속 성공", 0) == 0; }),
                row.code == 0);
        }
        EXPECT_EQ(server.ListenerPortSources(), row.logins);
        EXPECT_EQ(server.SourceConnections(), row.logins) << "a login went to the port above";
        EXPECT_NE(server.SourceBytes().find("\r\nice-audio-info: bitrate=64;channels=2;samplerate=32000\r\n"),
            std::string::npos)
            << server.SourceBytes();
        EXPECT_EQ(server.SourceBytes().rfind("PUT /%EB%9D%BC%EB%94%94%EC%98%A4%201 HTTP/1.1\r\n", 0), 0u);
        EXPECT_NE(server.SourceBytes().find("\r\nAuthorization: Basic c291cmNlOmhhY2ttZQ==\r\n"), std::string::npos);
        if (row.code == 0) {
            EXPECT_EQ(m_dj->IsConnected(), 1);
            // The loopback host gives way to the computer's own address.
            EXPECT_TRUE(m_dj->GetListenUrl().ends_with(
                ":" + std::to_string(server.Port()) + "/%EB%9D%BC%EB%94%94%EC%98%A4%201"))
                << m_dj->GetListenUrl();
        }
        m_dj->Disconnect();
        EXPECT_TRUE(m_dj->IsMonitoring());
    }
}
