#include "engine/stream/GIcecastLogin.h"

#include "engine/stream/GHttpReply.h"
#include "engine/stream/GShoutCastSource.h"

#include "fakes/FakeClock.h"
#include "fakes/FakeHostResolver.h"
#include "fakes/FakeSocketApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Icecast 2.4's own answers, byte for byte.
const std::string kContinueThenOk = "HTTP/1.1 100 Continue\r\nContent-Length: 0\r\n\r\nHTTP/1.0 200 OK\r\n\r\n";
const std::string kIcecastHead = "Server: Icecast 2.4.4\r\nConnection: Close\r\nDate: Thu, 10 Dec 2026 03:20:07 GMT\r\n"
                                 "Content-Type: text/plain; charset=utf-8\r\n";
const std::string kWrongPassword = "HTTP/1.0 401 Authentication Required\r\n" + kIcecastHead
    + "WWW-Authenticate: Basic realm=\"Icecast2 Server\"\r\nCache-Control: no-cache, no-store\r\n\r\n"
      "You need to authenticate\r\n";
const std::string kMountInUse = "HTTP/1.0 403 Forbidden\r\n" + kIcecastHead + "\r\nMountpoint in use";
const std::string kTooManySources = "HTTP/1.0 403 Forbidden\r\n" + kIcecastHead + "\r\ntoo many sources connected";
const std::string kNotFound = "HTTP/1.0 404 File Not Found\r\nContent-Type: text/html\r\n\r\n<b>not found</b>\r\n";
// Icecast before 2.4 does not know PUT.
const std::string kUnknownRequest
    = "HTTP/1.0 400 Bad Request\r\nContent-Type: text/html\r\n\r\n<b>unknown request</b>\r\n";
const std::string kNotAllowed = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n";
const std::string kOk = "HTTP/1.0 200 OK\r\n\r\n";

// Icecast 2.5's answers, byte for byte: its go-ahead is its only answer
// while the source streams.
const std::string k25Head = "Server: Icecast 2.4.999.1\r\nConnection: Close\r\nAccept-Encoding: identity\r\n"
                            "Allow: GET, PUT, OPTIONS, SOURCE\r\nDate: Thu, 10 Dec 2026 16:00:00 GMT\r\n"
                            "Cache-Control: no-cache, no-store\r\nExpires: Mon, 26 Jul 1997 05:00:00 GMT\r\n"
                            "Pragma: no-cache\r\n";
const std::string k25Continue = "HTTP/1.1 100 Continue\r\n" + k25Head + "Content-Length: 0\r\n\r\n";

std::string Icecast25Refusal(const std::string& statusLine, const std::string& headers, const std::string& message)
{
    const std::string body
        = "<?xml version=\"1.0\"?>\n<iceresponse><message>" + message + "</message><return>0</return></iceresponse>\n";
    return statusLine + "\r\n" + headers + "Content-Type: text/xml\r\nContent-Length: " + std::to_string(body.size())
        + "\r\n\r\n" + body;
}

// Icecast-KH 2.4.0-kh22's answers, byte for byte: the go-ahead and the
// final answer in one segment; a wrong password is refused in it.
const std::string kKhContinue = "HTTP/1.1 100 Continue\r\n\r\n";
const std::string kKhRefused = kKhContinue
    + "HTTP/1.1 401 Authentication Required\r\nConnection: Close\r\nDate: Fri, 11 Dec 2026 01:00:00 GMT\r\n"
      "Content-Type: text/html\r\nWWW-Authenticate: Basic realm=\"Icecast 2.4.0-kh22\"\r\nContent-Length: 0\r\n\r\n";
const std::string kKhAccepted = kKhContinue
    + "HTTP/1.1 200 OK\r\nServer: Icecast\r\nConnection: Close\r\nDate: Fri, 11 Dec 2026 01:00:00 GMT\r\n"
      "Content-Type: text/html\r\nContent-Length: 0\r\n\r\n";

GIcecastLogin::SParams Params()
{
    GIcecastLogin::SParams p;
    p.host = "127.0.0.1";
    p.port = 8000;
    p.mount = "/live";
    p.user = "source";
    p.password = "hack&me";
    p.stationName = "우리 방송\r\nX-Injected: 1";
    p.genre = "가요";
    p.stationUrl = "http://station.test";
    p.description = "진행자";
    p.bitrateKbps = 128;
    p.sampleRate = 44100;
    p.channels = 2;
    return p;
}

struct Login {
    FakeSocketApi api;
    FakeHostResolver resolver;
    FakeClock clock;
    GSocket socket { api, resolver, clock };

    int Run(const std::vector<std::string>& replies, bool connectFirst = false)
    {
        api.quietReceives = 1; // the connect's own poll
        for (const std::string& reply : replies)
            api.incoming.push_back(reply);
        if (!socket.Create(8000) || (connectFirst && !socket.Connect("127.0.0.1", 8000)))
            return -1;
        GIcecastLogin login(clock, Params());
        return login.Run(socket);
    }
};

} // namespace

TEST(GIcecastLogin, PutCarriesTheStationAndCredentialsOnOneLineEach)
{
    FakeClock clock;
    const GIcecastLogin login(clock, Params());
    EXPECT_EQ(login.PutRequest(),
        "PUT /live HTTP/1.1\r\nHost: 127.0.0.1:8000\r\n"
        "Authorization: Basic c291cmNlOmhhY2smbWU=\r\nUser-Agent: Mozilla(Fixed Value)\r\n"
        "Content-Type: audio/mpeg\r\nice-name: 우리 방송  X-Injected: 1\r\nice-genre: 가요\r\n"
        "ice-url: http://station.test\r\nice-description: 진행자\r\nice-public: 1\r\n"
        "ice-audio-info: bitrate=128;channels=2;samplerate=44100\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(login.SourceRequest().substr(0, 43), "SOURCE /live HTTP/1.0\r\nAuthorization: Basic");
}

TEST(GIcecastLogin, RealAnswersBecomeTheSourceClientsCodes)
{
    struct Row {
        const char* what;
        std::vector<std::string> replies;
        int result;
        int connections;
    };
    const std::string flood(4096, 'x');
    std::vector<std::string> megabytes(300, flood);
    std::vector<std::string> manyHeaders { "HTTP/1.0 200 OK\r\n" };
    for (int i = 0; i <= GHttpReply::kMaxHeaders; ++i)
        manyHeaders.push_back("X-Filler: " + std::to_string(i) + "\r\n");
    const Row rows[] = {
        { "100-continue, then 200", { kContinueThenOk }, GShoutCastSource::kOk, 1 },
        { "200 in pieces", { "HTTP/1.1 100 Contin", "ue\r\n\r\n", "HTTP/1.0 2", "00 OK\r", "\n\r\n" },
            GShoutCastSource::kOk, 1 },
        { "401", { kWrongPassword, "" }, GShoutCastSource::kPasswordRefused, 1 },
        { "403 mount in use", { kMountInUse, "" }, GShoutCastSource::kMountInUse, 1 },
        { "403 server full", { kTooManySources, "" }, GShoutCastSource::kRejected, 1 },
        { "404", { kNotFound, "" }, GShoutCastSource::kRejected, 1 },
        // The scripted socket is one stream of receives: closing reads once
        // more, so a reply that ends at the close is followed by two ends.
        { "unknown method, SOURCE accepted", { kUnknownRequest, "", "", kOk }, GShoutCastSource::kOk, 2 },
        { "405, SOURCE refused", { kNotAllowed, "", kWrongPassword, "" }, GShoutCastSource::kPasswordRefused, 2 },
        { "unknown twice", { kNotAllowed, "", kNotAllowed, "" }, GShoutCastSource::kRejected, 2 },
        { "garbage", { "invalid password\r\n", "" }, GShoutCastSource::kNoReply, 1 },
        { "truncated", { "HTTP/1.0 200 O", "" }, GShoutCastSource::kNoReply, 1 },
        { "closed at once", { "" }, GShoutCastSource::kNoReply, 1 },
        { "only interim replies", { "HTTP/1.1 102 Processing\r\n\r\n", "HTTP/1.1 102 Processing\r\n\r\n", "" },
            GShoutCastSource::kNoReply, 1 },
        { "megabytes without a line end", megabytes, GShoutCastSource::kNoReply, 1 },
        { "too many headers", manyHeaders, GShoutCastSource::kNoReply, 1 },
        { "silence", {}, GShoutCastSource::kNoReply, 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Login login;
        const uint64_t started = login.clock.NowMs();
        EXPECT_EQ(login.Run(row.replies), row.result);
        EXPECT_EQ(login.api.opened, row.connections);
        EXPECT_EQ(login.api.sent.rfind("PUT /live HTTP/1.1\r\n", 0), 0u);
        EXPECT_EQ(login.api.sent.find("SOURCE /live HTTP/1.0\r\n") != std::string::npos, row.connections == 2);
        // Every answer, even a flood, ends within the login's own limit
        // for each request sent.
        EXPECT_LE(
            login.clock.NowMs() - started, uint64_t(row.connections) * GShoutCastSource::kLoginReplyLimitMs + 500);
    }
    // A socket the caller connected already is used as it is.
    Login connected;
    EXPECT_EQ(connected.Run({ kContinueThenOk }, true), GShoutCastSource::kOk);
    EXPECT_EQ(connected.api.opened, 1);
    // The flood was left unread past the reply's bounds.
    Login flooded;
    (void)flooded.Run(megabytes);
    EXPECT_GT(flooded.api.incoming.size(), 250u);
}

TEST(GIcecastLogin, AStopRequestEndsTheWaitAtOnce)
{
    Login login;
    std::stop_source stop;
    stop.request_stop();
    login.api.quietReceives = 1;
    ASSERT_TRUE(login.socket.Create(8000));
    const uint64_t started = login.clock.NowMs();
    EXPECT_NE(GIcecastLogin(login.clock, Params()).Run(login.socket, stop.get_token()), GShoutCastSource::kOk);
    EXPECT_LT(login.clock.NowMs() - started, 500u);
}

TEST(GIcecastLogin, EachServersExactAnswerMeansTheSameInAnyPieces)
{
    struct Row {
        const char* what;
        std::vector<std::string> segments; // as the server sends them
        bool closes; // then the server closes
        int result;
        GSourceReplyWatch::Answer answer;
    };
    const std::string taken = Icecast25Refusal("HTTP/1.1 409 Conflict",
        std::string(k25Head).replace(k25Head.find("Close"), 5, "Keep-Alive"), "Mountpoint in use");
    const std::string refused = Icecast25Refusal("HTTP/1.1 401 Authentication Required",
        k25Head + "WWW-Authenticate: Basic realm=\"Icecast2 Server\"\r\n", "You need to authenticate");
    const Row rows[] = {
        // 2.5 says nothing more while the stream runs.
        { "2.5 go-ahead", { k25Continue }, false, GShoutCastSource::kOk, GSourceReplyWatch::Answer::Accepted },
        { "2.5 mount taken", { taken }, true, GShoutCastSource::kMountInUse, GSourceReplyWatch::Answer::MountInUse },
        { "2.5 wrong password", { refused }, true, GShoutCastSource::kPasswordRefused,
            GSourceReplyWatch::Answer::WrongPassword },
        // 2.4 sends its 200 a moment after the go-ahead.
        { "2.4 go-ahead then 200", { "HTTP/1.1 100 Continue\r\nContent-Length: 0\r\n\r\n", kOk }, false,
            GShoutCastSource::kOk, GSourceReplyWatch::Answer::Accepted },
        { "2.4 mount taken", { kMountInUse }, true, GShoutCastSource::kMountInUse,
            GSourceReplyWatch::Answer::MountInUse },
        // KH refuses in the go-ahead's own segment: the refusal decides.
        { "KH wrong password", { kKhRefused }, true, GShoutCastSource::kPasswordRefused,
            GSourceReplyWatch::Answer::WrongPassword },
        { "KH go-ahead and 200", { kKhAccepted }, false, GShoutCastSource::kOk, GSourceReplyWatch::Answer::Accepted },
        { "go-ahead then mount taken",
            { kKhContinue + "HTTP/1.0 403 Forbidden\r\nContent-Length: 17\r\n\r\nMountpoint in use" }, true,
            GShoutCastSource::kMountInUse, GSourceReplyWatch::Answer::MountInUse },
    };
    for (const Row& row : rows) {
        std::string whole;
        for (const std::string& segment : row.segments)
            whole += segment;
        // As sent, in one segment, and cut in two at every byte.
        std::vector<std::vector<std::string>> deliveries { row.segments, { whole } };
        for (size_t cut = 1; cut < whole.size(); ++cut)
            deliveries.push_back({ whole.substr(0, cut), whole.substr(cut) });
        for (std::vector<std::string> delivery : deliveries) {
            SCOPED_TRACE(std::string(row.what) + ", first piece " + std::to_string(delivery.front().size()));
            if (row.closes)
                delivery.push_back("");
            Login login;
            const uint64_t started = login.clock.NowMs();
            ASSERT_EQ(login.Run(delivery), row.result);
            EXPECT_EQ(login.api.opened, 1);
            if (row.result != GShoutCastSource::kOk)
                continue;
            // On air at once, not at the reply's time limit.
            EXPECT_LT(login.clock.NowMs() - started, 500u);
            // What the server says after its go-ahead is read and dropped,
            // and the connection stays.
            for (int poll = 0; poll < 3; ++poll)
                EXPECT_TRUE(login.socket.Poll(nullptr));
            EXPECT_TRUE(login.api.incoming.empty());
            EXPECT_EQ(login.socket.GetReceiveLength(), 0);
        }
        // The reply reader, and after a go-ahead the watch on what follows
        // it, take the bytes one at a time just as well.
        GHttpReply reply(GHttpReply::Expect::Continue);
        GHttpReply::Progress progress = GHttpReply::Progress::NeedMore;
        size_t at = 0;
        while (at < whole.size() && progress == GHttpReply::Progress::NeedMore)
            progress = reply.Feed(std::string_view(whole).substr(at++, 1));
        if (progress == GHttpReply::Progress::NeedMore)
            progress = reply.End();
        EXPECT_EQ(progress, GHttpReply::Progress::Whole) << row.what;
        GSourceReplyWatch::Answer answer = GSourceReplyWatch::Classify(reply);
        if (reply.Status() == 100) {
            GSourceReplyWatch after(GSourceReplyWatch::Lead::Nothing);
            EXPECT_TRUE(reply.TakeRest().empty()) << row.what;
            for (; at < whole.size(); ++at)
                (void)after.Feed(std::string_view(whole).substr(at, 1));
            if (row.closes)
                (void)after.End();
            if (after.Current() == GSourceReplyWatch::Verdict::Refused)
                answer = GSourceReplyWatch::Classify(after.Reply());
            EXPECT_EQ(after.RefusalCode(), row.result) << row.what;
        }
        EXPECT_EQ(answer, row.answer) << row.what;
    }
}
