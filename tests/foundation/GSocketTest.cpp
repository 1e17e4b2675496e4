/*
 * Tests GSocket end to end: over real loopback TCP for connecting, exchanging, closing and
 * restarting, and through the scripted FakeSocketApi, FakeHostResolver and FakeClock for send
 * pieces, receive limits and skipping. Real-socket tests drive progress by calling Poll in bounded
 * PollUntil loops, since nothing moves bytes between calls. The name-resolution tests inject a
 * resolver and a clock into the socket's constructor, and SteppingClock lets long connect waits
 * pass in little real time. PickLocalAddress is checked on fixed address lists before
 * GetLocalAddress is tried on the host's own interfaces.
 */
#include "foundation/GSocket.h"

#include "fakes/FakeClock.h"
#include "fakes/FakeHostResolver.h"
#include "fakes/FakeSocketApi.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Polls until pred holds; a bounded loop, never a fixed sleep.
template <typename Pred> bool PollUntil(Pred pred, int timeoutMs = 5000)
{
    // The deadline is taken once, so a slow predicate shortens the remaining polls rather than
    // stretching the wait.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        if (pred())
            return true;
        platform::Sleep(1);
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still passes.
    return pred();
}

// A listener, the client connected to it and the accepted server end, all on 127.0.0.1.
struct Pair {
    GSocket listener;
    GSocket client;
    std::unique_ptr<GSocket> server;
    int port = -1;

    bool Open()
    {
        // Port 0 leaves the choice to the system; GetBoundPort then reads the port it picked.
        if (!listener.Create(0) || !listener.Listen(5))
            return false;
        port = listener.GetBoundPort();
        if (!client.Create(port) || !client.Connect("127.0.0.1", port))
            return false;
        // Accept returns null until a connection waits, so it is retried until the handshake has
        // landed.
        return PollUntil([&] { return (server = listener.Accept()) != nullptr; });
    }
};

uint32_t Loopback()
{
    return htonl(INADDR_LOOPBACK);
}

// A listener on one loopback address (127.0.0.2, ...), as another machine's.
int ListenOn(const char* address, int port, int backlog)
{
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Any failure after the socket exists closes it, so the caller sees only -1 or a listening
    // descriptor.
    if (fd >= 0
        && (::inet_pton(AF_INET, address, &sa.sin_addr) != 1
            || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, backlog) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Its waits pass at once, each yielding a real millisecond to the loopback
// handshakes.
struct SteppingClock final : platform::Clock {
    // Starts at 1000 and only moves by SleepMs, so a difference of readings is exactly the time
    // the socket chose to wait.
    std::atomic<uint64_t> now { 1000 };
    uint64_t NowMs() override { return now; }
    void SleepMs(uint32_t ms) override
    {
        now += ms;
        platform::Sleep(1);
    }
};

} // namespace

TEST(GSocket, ExchangesBytesAndKeepsThemReadableAfterPeerClose)
{
    Pair p;
    ASSERT_TRUE(p.Open());
    EXPECT_EQ(p.client.GetState(), GSocket::kConnected);
    EXPECT_EQ(p.server->GetState(), GSocket::kConnected);
    EXPECT_EQ(p.listener.Accept(), nullptr); // nothing else waits
    char peer[16];
    ASSERT_TRUE(p.server->GetPeerAddress(peer));
    EXPECT_STREQ(peer, "127.0.0.1");

    ASSERT_TRUE(p.client.SendString("ab"));
    // SendString queues the terminating NUL as well: "ab" counts 3 bytes, and the stream becomes
    // "ab\0cd", 5 bytes.
    EXPECT_EQ(p.client.GetSendLength(), 3);
    ASSERT_TRUE(p.client.SendAndWait("cd", 2, 2000));
    EXPECT_EQ(p.client.GetBytesSent(), 5u);
    ASSERT_TRUE(PollUntil([&] { return p.server->Poll(nullptr) && p.server->GetReceiveLength() == 5; }));

    char buf[16] = {};
    // len goes in as the buffer's room and comes back as what was there: 100 in, 5 out.
    int len = 100;
    ASSERT_TRUE(p.server->Receive(&len, buf, false));
    EXPECT_EQ(len, 5);
    EXPECT_EQ(std::string(buf, 5), std::string("ab\0cd", 5));
    // This time the two bytes are taken, leaving "\0cd" for the read after the peer closes.
    len = 2;
    ASSERT_TRUE(p.server->Receive(&len, buf, true)); // the peek left them there
    EXPECT_EQ(std::string(buf, 2), "ab");

    // The client leaves; the server reads the end, closes, and still has the
    // three bytes it had not taken.
    ASSERT_TRUE(p.client.Close());
    EXPECT_FALSE(p.client.Close());
    // After Close the send queue reports -1 rather than 0.
    EXPECT_EQ(p.client.GetSendLength(), -1);
    EXPECT_FALSE(p.client.Send("x", 1));
    ASSERT_TRUE(PollUntil([&] { return !p.server->Poll(nullptr); }));
    EXPECT_EQ(p.server->GetState(), GSocket::kClosed);
    len = 10;
    ASSERT_TRUE(p.server->Receive(&len, buf, true));
    EXPECT_EQ(len, 3);
    // Once the three remaining bytes are taken from a closed socket, Receive fails instead of
    // returning zero bytes.
    EXPECT_FALSE(p.server->Receive(&len, buf, true));
}

TEST(GSocket, StreamsALargeBodyInOrderThroughPartialSends)
{
    Pair p;
    ASSERT_TRUE(p.Open());
    // 3 MiB with a pattern of period 253, so a piece lost, doubled or swapped shows up as a
    // mismatch.
    std::string data(3 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 7) % 253);
    ASSERT_TRUE(p.client.Send(data.data(), static_cast<int>(data.size())));

    std::string got;
    std::vector<char> buf(65536);
    ASSERT_TRUE(PollUntil(
        [&] {
            // The client's Poll pushes out more of its queue and the server's Poll reads what
            // arrived; neither happens otherwise.
            p.client.Poll(nullptr);
            p.server->Poll(nullptr);
            int len = static_cast<int>(buf.size());
            if (p.server->Receive(&len, buf.data(), true))
                got.append(buf.data(), static_cast<size_t>(len));
            return got.size() == data.size();
        },
        20000));
    EXPECT_TRUE(got == data);
    EXPECT_EQ(p.client.GetBytesSent(), data.size());
}

TEST(GSocket, RefusedConnectReportsFailureNotConnected)
{
    GSocket probe;
    ASSERT_TRUE(probe.Create(0));
    ASSERT_TRUE(probe.Listen(1));
    const int port = probe.GetBoundPort();
    probe.Close(); // nothing listens there now

    GSocket s;
    ASSERT_TRUE(s.Create(port));
    // Any port but the created one; 65535 plus one would overflow, so 1 is used there.
    EXPECT_FALSE(s.Connect("127.0.0.1", port + 1 == 65536 ? 1 : port + 1)); // not the created port
    EXPECT_EQ(s.GetState(), GSocket::kCreated);
    const auto started = Clock::now();
    // A refusal has to be reported as kFailed promptly, not after a connect timeout.
    EXPECT_FALSE(s.Connect("127.0.0.1", port));
    EXPECT_EQ(s.GetState(), GSocket::kFailed);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
}

TEST(GSocket, ListenGetsItsPortBackAfterARestart)
{
    int port = -1;
    {
        Pair p;
        ASSERT_TRUE(p.Open());
        port = p.port;
        // The server side closes first, leaving its end in TIME_WAIT.
        p.server->Close();
        p.listener.Close();
    }
    GSocket again;
    ASSERT_TRUE(again.Create(port));
    EXPECT_TRUE(again.Listen(5));
    EXPECT_EQ(again.GetBoundPort(), port);
}

TEST(GSocket, HostNamesGoThroughTheCacheAndFailedNamesAreNotAskedTwice)
{
    FakeHostResolver resolver;
    resolver.Add("radio.test", Loopback());
    GSocket listener;
    ASSERT_TRUE(listener.Create(0));
    ASSERT_TRUE(listener.Listen(5));
    const int port = listener.GetBoundPort();

    GSocket s(platform::SocketApi::System(), resolver, platform::Clock::System());
    ASSERT_TRUE(s.Create(port));
    EXPECT_TRUE(s.Connect("radio.test", port));

    ASSERT_TRUE(s.Create(port));
    EXPECT_FALSE(s.Connect("nowhere.test", port));
    const int calls = resolver.Calls();
    ASSERT_TRUE(s.Create(port));
    EXPECT_FALSE(s.Connect("nowhere.test", port));
    // The failed name was remembered: the second connect did not ask the resolver again.
    EXPECT_EQ(resolver.Calls(), calls);

    ASSERT_TRUE(s.Create(port));
    // A 256-character name fails before the resolver is asked and leaves the socket in kFailed.
    EXPECT_FALSE(s.Connect(std::string(256, 'h').c_str(), port));
    EXPECT_EQ(resolver.Calls(), calls);
    EXPECT_EQ(s.GetState(), GSocket::kFailed);
}

// Of a name's addresses, one that never answers costs one connect wait and
// one that refuses costs nothing; the next connect begins with the one that
// answered.
TEST(GSocket, ConnectsByNamePastAnAddressThatIsDownOrRefuses)
{
    const int live = ListenOn("127.0.0.1", 0, 16);
    const int port = platform::SocketApi::System().LocalPort(live);
    ASSERT_GT(port, 0);
    // A full queue that is never taken: the system drops the handshakes
    // that come after, as for a machine that is down.
    const int down = ListenOn("127.0.0.2", port, 1);
    ASSERT_GE(down, 0);
    GSocket fillers[2];
    for (GSocket& filler : fillers)
        ASSERT_TRUE(filler.Create(port) && filler.Connect("127.0.0.2", port));
    ASSERT_TRUE(PollUntil([&] {
        tcp_info info {};
        socklen_t len = sizeof info;
        // On a listening socket Linux reports the accept queue length in tcpi_unacked and its
        // limit in tcpi_sacked: 2 against 1 means full.
        return ::getsockopt(down, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_unacked > info.tcpi_sacked;
    }));

    // Nothing listens on the second.
    const std::pair<const char*, uint64_t> rows[] = { { "127.0.0.2", 6000 }, { "127.0.0.3", 1000 } };
    for (const auto& [first, withinMs] : rows) {
        SCOPED_TRACE(first);
        FakeHostResolver resolver;
        resolver.Add("radio.test", { ::inet_addr(first), Loopback() });
        SteppingClock clock;
        GSocket s(platform::SocketApi::System(), resolver, clock);
        // The second connect of each socket must finish within 1000 ms, since it begins with the
        // address that answered.
        for (const uint64_t limitMs : { withinMs, uint64_t { 1000 } }) {
            const uint64_t started = clock.now;
            ASSERT_TRUE(s.Create(port));
            ASSERT_TRUE(s.Connect("radio.test", port));
            EXPECT_LE(clock.now - started, limitMs);
            char peer[16];
            ASSERT_TRUE(s.GetPeerAddress(peer));
            EXPECT_STREQ(peer, "127.0.0.1");
        }
    }
    ::close(down);
    ::close(live);
}

// A socket connected through the scripted fake, for flush and read limits.
class FakeConnectedSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s.Create(80));
        ASSERT_TRUE(s.Connect("10.0.0.1", 80));
    }
    FakeSocketApi api;
    FakeHostResolver resolver;
    FakeClock clock;
    GSocket s { api, resolver, clock };
};

TEST_F(FakeConnectedSocket, FlushSendsInPiecesAndCountsBytesThatLeftBeforeABlock)
{

    std::string data(10000, 'q');
    ASSERT_TRUE(s.Send(data.data(), 10000));
    int activity = 0;
    ASSERT_TRUE(s.Poll(&activity));
    EXPECT_EQ(activity, 1);
    // 10000 bytes leave in 4096-byte pieces: 4096, 4096, then the remaining 1808.
    EXPECT_EQ(api.sendAttempts, (std::vector<int> { 4096, 4096, 1808 }));
    EXPECT_EQ(s.GetBytesSent(), 10000u);

    // The network takes one piece, then would block: that piece counts.
    api.sendAttempts.clear();
    api.sendBudgets = { 4096, -1 };
    clock.Advance(777);
    ASSERT_TRUE(s.Send(data.data(), 10000));
    ASSERT_TRUE(s.Poll(&activity));
    EXPECT_EQ(activity, 1);
    // Only the piece the fake took counts: 10000 + 4096 = 14096 sent, 10000 - 4096 = 5904 still
    // queued.
    EXPECT_EQ(s.GetBytesSent(), 14096u);
    EXPECT_EQ(s.GetSendLength(), 5904);
    // The send time is stamped when the piece leaves, after the 777 ms advance.
    EXPECT_EQ(s.GetLastSendTime(), static_cast<uint32_t>(clock.NowMs()));

    // Nothing leaves at all: the queue stays, no activity.
    api.sendBudgets = { -1 };
    // A send that would block at once leaves the queue untouched and reports no activity.
    ASSERT_TRUE(s.Poll(&activity));
    EXPECT_EQ(activity, 0);
    EXPECT_EQ(s.GetSendLength(), 5904);
}

TEST_F(FakeConnectedSocket, StopsReadingAboveTheReceiveCap)
{
    // Ten blocks more than the cap holds, so the last ten Polls have no room to read.
    const int blocks = GSocket::kMaxReceiveQueue / GSocket::kReceiveBlock + 10;
    for (int i = 0; i < blocks; ++i)
        api.incoming.push_back(std::string(GSocket::kReceiveBlock, 'r'));
    for (int i = 0; i < blocks; ++i)
        ASSERT_TRUE(s.Poll(nullptr));
    EXPECT_EQ(s.GetReceiveLength(), GSocket::kMaxReceiveQueue);
    EXPECT_EQ(api.incoming.size(), 10u); // left with the peer
    // Skipping one block makes room for exactly one more, which the next Poll reads.
    s.Skip(GSocket::kReceiveBlock);
    ASSERT_TRUE(s.Poll(nullptr));
    EXPECT_EQ(api.incoming.size(), 9u);
}

// A count the queue does not hold is refused whole, never shortened: an
// owner that skips past a line it measured must not lose the next one.
TEST_F(FakeConnectedSocket, SkipTakesOnlyCountsTheQueueHolds)
{
    const struct {
        int len;
        bool taken;
        const char* left;
    } cases[] = {
        { 7, false, "abcdef" },
        { 0, false, "abcdef" },
        { -1, false, "abcdef" },
        { 2, true, "cdef" },
        { 4, true, "" },
        { 1, false, "" },
    };
    api.incoming.push_back("abcdef");
    ASSERT_TRUE(s.Poll(nullptr));
    // Cases run in order on one queue: each sees what the earlier ones left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        EXPECT_EQ(s.Skip(c.len), c.taken);
        char out[16] = {};
        int len = static_cast<int>(sizeof out);
        (void)s.Receive(&len, out, GSocket::Take::Peek);
        EXPECT_EQ(std::string(out, static_cast<size_t>(len)), c.left);
    }
}

TEST(GSocket, PicksTheFirstUsableInterfaceBeforeTheHostName)
{
    const uint32_t loop = htonl(0x7F000101); // 127.0.1.1
    const uint32_t lan = htonl(0xC0A80005); // 192.168.0.5
    const uint32_t zero = htonl(0x00000001);
    uint32_t chosen = 0;
    ASSERT_TRUE(PickLocalAddress({ zero, loop, lan }, {}, true, &chosen));
    EXPECT_EQ(chosen, lan);
    // With the flag false the first interface address is taken as it is.
    ASSERT_TRUE(PickLocalAddress({ zero, lan }, {}, false, &chosen));
    EXPECT_EQ(chosen, zero);
    // With no interface addresses the second list is used, again skipping loopback.
    ASSERT_TRUE(PickLocalAddress({}, { loop, lan }, true, &chosen));
    EXPECT_EQ(chosen, lan);
    EXPECT_FALSE(PickLocalAddress({}, { loop }, true, &chosen));

    char text[16] = "junk";
    if (!platform::InterfaceIpv4Addresses().empty()) {
        ASSERT_TRUE(GetLocalAddress(text));
        // rfind with position 0 matches only a prefix, so this asserts the text does not begin
        // with "127.".
        EXPECT_NE(std::string(text).rfind("127.", 0), 0u);
    }
}
