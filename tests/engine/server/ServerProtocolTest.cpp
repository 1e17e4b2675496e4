/*
 * Exercises the server's text helpers: request-line and header parsing, percent decoding, password
 * comparison, the in-stream title block, page paths and templates, log escaping and masking, and
 * the block ring that feeds listeners. Each test calls free functions directly and compares exact
 * strings, so any change to a helper's rules shows up as a byte mismatch. Only the CStreamRing
 * test keeps state across calls: each Write advances the ring, and later Next calls see the slots
 * those writes filled or reused.
 */
#include "engine/server/ServerProtocol.h"

#include "engine/server/CStreamRing.h"
#include "platform/TextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The request has leading blanks, a repeated key, a key with no '=' and a pair with an empty key,
// so the five keys left are pass, mode, song, url and flag.
TEST(ServerProtocol, ParsesRequestLinesAndDecodesQueryValues)
{
    ServerRequest r;
    ASSERT_TRUE(
        ParseServerRequest("  GET /admin.cgi?pass=p%41&mode=updinfo&song=%41%42&url=a+b&flag&=x&pass=z HTTP/1.1", &r));
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/admin.cgi");
    EXPECT_EQ(r.version, "HTTP/1.1");
    EXPECT_EQ(r.query["pass"], "z"); // a later pair replaces the earlier
    EXPECT_EQ(r.query["song"], "AB");
    EXPECT_EQ(r.query["url"], "a b"); // '+' is a blank, as forms send it
    EXPECT_EQ(r.query["flag"], "");
    EXPECT_EQ(r.query.count(""), 0u);
    EXPECT_EQ(r.query.size(), 5u);

    // A method and a path alone still parse, with the version left empty.
    ASSERT_TRUE(ParseServerRequest("GET /", &r));
    EXPECT_EQ(r.path, "/");
    EXPECT_EQ(r.version, "");
    EXPECT_FALSE(ParseServerRequest("   ", &r));

    // Percent decoding: bad digits count as 0, a short tail drops the '%',
    // and a decoded NUL ends the value.
    EXPECT_EQ(PercentDecode("%4g%zz"), std::string("\x40\x00", 1).substr(0, 1));
    // In the line above, "%4g" gives 0x40 because 'g' counts as 0, then "%zz" gives a NUL that
    // ends the value, so one byte is left.
    EXPECT_EQ(PercentDecode("ab%4"), "ab4");
    EXPECT_EQ(PercentDecode("ab%"), "ab");
    // Everything after a decoded %00 is discarded.
    EXPECT_EQ(PercentDecode("Title%00hidden"), "Title");
}

// Names keep no blanks at all, and values keep no colons, so "host:8000" ends as "host8000" and "
// a b: c" as "a bc".
TEST(ServerProtocol, HeaderLinesDropBlanksFromNamesAndColonsFromValues)
{
    std::string name;
    std::string value;
    ASSERT_TRUE(ParseHeaderLine("  Host: host:8000", &name, &value));
    EXPECT_EQ(name, "Host");
    EXPECT_EQ(value, "host8000");
    ASSERT_TRUE(ParseHeaderLine("User Agent :  a b: c", &name, &value));
    EXPECT_EQ(name, "UserAgent");
    EXPECT_EQ(value, "a bc");
    // An empty value, an empty name or a line with no colon are each refused.
    EXPECT_FALSE(ParseHeaderLine("Icy-MetaData:", &name, &value));
    EXPECT_FALSE(ParseHeaderLine(":1", &name, &value));
    EXPECT_FALSE(ParseHeaderLine("no colon", &name, &value));
    // The whole strings are compared ignoring case, so a prefix does not match.
    EXPECT_TRUE(EqualsNoCase("icy-metadata", "Icy-MetaData"));
    EXPECT_FALSE(EqualsNoCase("icy-metadat", "Icy-MetaData"));
}

// Only the same length and the same bytes match; shorter, longer and differing inputs all fail.
TEST(ServerProtocol, SecretsMatchOnlyWhole)
{
    EXPECT_TRUE(SecretEquals("0a1b", "0a1b"));
    EXPECT_FALSE(SecretEquals("0a1", "0a1b"));
    EXPECT_FALSE(SecretEquals("0a1bc", "0a1b"));
    EXPECT_FALSE(SecretEquals("0a1c", "0a1b"));
    EXPECT_FALSE(SecretEquals("", "0a1b"));
    // No secret is no login, not a match for an empty password.
    EXPECT_FALSE(SecretEquals("", ""));
}

TEST(ServerProtocol, TitleBlocksArePaddedAndAlwaysFitOneLengthByte)
{
    // The text "StreamTitle='Hi';StreamUrl='';" is 30 bytes, so two NULs pad the block to 32;
    // "Song" makes the text exactly 32 bytes, so the block grows to 48.
    const std::string hi = BuildMetadataBlock("Hi", "");
    EXPECT_EQ(hi.size(), 32u);
    EXPECT_EQ(hi, std::string("StreamTitle='Hi';StreamUrl='';") + std::string(2, '\0'));
    EXPECT_EQ(BuildMetadataBlock("Song", "").size(), 48u); // 32 bytes of text need a NUL after them

    // A long title of three-byte characters is cut at a character boundary
    // so the block fits 255 x 16 bytes; a long URL is cut after it.
    std::string title;
    // Each unit is four bytes, three for the character and one for the quote, and quotes are kept
    // as they are, since the cut text is compared straight against the title's start.
    while (title.size() < 10000)
        title += "가'";
    // No URL, a short one, and one longer than a whole block can hold.
    for (const std::string& url : { std::string(), std::string(100, 'u'), std::string(6000, 'u') }) {
        const std::string block = BuildMetadataBlock(title, url);
        ASSERT_LE(block.size(), kMaxMetadataBlock);
        ASSERT_EQ(block.size() % 16, 0u);
        // The first NUL ends the text; 13 is the length of "StreamTitle='".
        const size_t text = block.find('\0');
        ASSERT_NE(text, std::string::npos);
        const std::string head = block.substr(0, text);
        EXPECT_EQ(head.rfind("StreamTitle='", 0), 0u);
        const size_t middle = head.find("';StreamUrl='");
        ASSERT_NE(middle, std::string::npos) << url.size();
        const std::string cut = head.substr(13, middle - 13);
        EXPECT_EQ(title.compare(0, cut.size(), cut), 0);
        EXPECT_EQ(cut.size() % 4, 0u); // whole "가'" pairs: never half a character
        // Less than 32 bytes may go unused, so the title is not cut much shorter than the limit
        // allows.
        EXPECT_GT(block.size(), kMaxMetadataBlock - 32);
    }
    // CR, LF and NUL bytes are all dropped; a cut to 2 bytes backs off to "a" because the
    // three-byte character would not fit.
    EXPECT_EQ(StripLineBreaks(std::string("a\r\nb\0c", 6)), "abc");
    EXPECT_EQ(platform::CutUtf8("a가", 2), "a");
}

// Any ".." segment, backslash, control byte or embedded NUL is refused, while dots inside a name,
// dot-files and the empty path pass.
TEST(ServerProtocol, PagePathsStayInsideTheFolder)
{
    for (const char* bad : { "/../etc/passwd", "..", "/a/../../x", "/a\\b", "/a\x01", "/x/..", "../" })
        EXPECT_FALSE(IsSafePagePath(bad)) << bad;
    EXPECT_FALSE(IsSafePagePath(std::string("/a\0b", 4)));
    for (const char* good : { "/index.html", "index.html", "/a/b.js", "/..a", "/a..", "/.hidden", "" })
        EXPECT_TRUE(IsSafePagePath(good)) << good;
    // Extensions match ignoring case; unknown ones get a generic binary type.
    EXPECT_STREQ(PageContentType("/x/INDEX.HTML"), "text/html; charset=utf-8");
    EXPECT_STREQ(PageContentType("a.js"), "application/javascript; charset=utf-8");
    EXPECT_STREQ(PageContentType("a"), "application/octet-stream");
    EXPECT_TRUE(HasStatusLine("HTTP/1.0 200 OK"));
    EXPECT_TRUE(HasStatusLine("ICY 200 OK"));
    EXPECT_FALSE(HasStatusLine("<html>"));
}

// Placeholders are filled in one pass, so the server name's own "$SONGTITLE$" text is not expanded
// again, $X$ stays as written and the unset version fills in as empty.
TEST(ServerProtocol, PlaceholdersAreFilledOnceAndEscaped)
{
    PageValues v;
    v.url = "1.2.3.4";
    v.port = 8000;
    v.listeners = 3;
    v.maxListeners = 50;
    v.serverState = "<b>on</b>";
    v.serverName = "$SONGTITLE$ & co";
    v.songTitle = "with <B>9 of 9 listeners</B> '\"";
    const std::string page
        = "$URL$:$PORT$ $VERSION$|$LISTNER$/$MAXLISTENER$|$SERVERSTATE$|$SERVERNAME$|$SONGTITLE$|$X$";
    // Html mode escapes &, <, >, ' and " in the name and title but leaves the server state as
    // given.
    EXPECT_EQ(FillPageTemplate(page, v, PageEscape::Html),
        "1.2.3.4:8000 |3/50|<b>on</b>|$SONGTITLE$ &amp; co|"
        "with &lt;B&gt;9 of 9 listeners&lt;/B&gt; &apos;&quot;|$X$");
    EXPECT_EQ(FillPageTemplate("'$SONGTITLE$'", v, PageEscape::Js),
        "'with \\x3cB\\x3e9 of 9 listeners\\x3c/B\\x3e \\x27\\x22'");
    EXPECT_EQ(FillPageTemplate("$SERVERNAME$", v, PageEscape::None), "$SONGTITLE$ & co");
}

// Positions start at 1; Next answers NotYet for a position not yet written, Ready with its block,
// or Overwritten once later writes have reused its slot.
TEST(CStreamRing, SendsOnlyWrittenBlocksAndNoticesOverwrittenOnes)
{
    CStreamRing ring;
    ASSERT_TRUE(ring.Allocate());
    const char* block = nullptr;
    EXPECT_EQ(ring.StartPosition(), 1u);
    EXPECT_EQ(ring.Next(1, &block), CStreamRing::Fetch::NotYet); // never hand out empty slots

    std::vector<char> data(CStreamRing::kSlotBytes);
    auto write = [&](int tag) {
        data[0] = static_cast<char>(tag);
        ring.Write(data.data());
    };
    for (int i = 1; i <= 5; ++i)
        write(i);
    EXPECT_EQ(ring.StartPosition(), 1u);
    ASSERT_EQ(ring.Next(5, &block), CStreamRing::Fetch::Ready);
    EXPECT_EQ(block[0], 5);
    for (int i = 6; i <= 20; ++i)
        write(i);
    // After 20 writes the start is 20 - 9 + 1 = 12, covering blocks 12 to 20.
    EXPECT_EQ(ring.StartPosition(), 12u); // nine blocks of history for a newcomer
    // Writes up to kSlots + 3 reuse the slots of positions 1 to 3, so 3 is gone, 4 is still
    // readable and kSlots + 4 is not yet written; the mask keeps each tag within a char.
    for (int i = 21; i <= CStreamRing::kSlots + 3; ++i)
        write(i & 0x7F);
    EXPECT_EQ(ring.Next(3, &block), CStreamRing::Fetch::Overwritten);
    ASSERT_EQ(ring.Next(4, &block), CStreamRing::Fetch::Ready);
    EXPECT_EQ(block[0], 4);
    EXPECT_EQ(ring.Next(CStreamRing::kSlots + 4, &block), CStreamRing::Fetch::NotYet);
}

// Control bytes, backslash, DEL and every byte of an invalid, C1 or cut-off UTF-8 sequence become
// \xNN, while valid multi-byte text passes unchanged.
TEST(ServerProtocol, PeerTextInLogLinesIsEscapedCutAndSecretsMasked)
{
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        { "plain agent/1.0", "plain agent/1.0" },
        { "a\rFAKE LINE\nb", "a\\x0dFAKE LINE\\x0ab" },
        { "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m" },
        { "tab\tdel\x7f", "tab\\x09del\\x7f" },
        { "back\\slash", "back\\x5cslash" },
        { "가나 ok", "가나 ok" },
        // C1 control in UTF-8, a lone continuation byte, an over-long form.
        { "\xc2\x9b"
          "x\x80y\xc0\xafz",
            "\\xc2\\x9bx\\x80y\\xc0\\xafz" },
        { "cut\xea\xb0", "cut\\xea\\xb0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeLogText(c.text, 1024), c.shown) << c.text;
    // Text past the limit is cut to exactly 1024 bytes and "..." is added.
    EXPECT_EQ(EscapeLogText(std::string(5000, 'a'), 1024), std::string(1024, 'a') + "...");

    // Only pairs whose key is exactly the given name are masked, each of them, with their values
    // replaced by "*".
    EXPECT_EQ(MaskQueryValue("GET /admin.cgi?pass=s3cret&mode=updinfo&song=a HTTP/1.0", "pass"),
        "GET /admin.cgi?pass=*&mode=updinfo&song=a HTTP/1.0");
    EXPECT_EQ(MaskQueryValue("GET /admin.cgi?mode=updinfo&pass=x&pass=y HTTP/1.0", "pass"),
        "GET /admin.cgi?mode=updinfo&pass=*&pass=* HTTP/1.0");
    EXPECT_EQ(MaskQueryValue("GET /admin.cgi?password=keep&xpass=keep HTTP/1.0", "pass"),
        "GET /admin.cgi?password=keep&xpass=keep HTTP/1.0");
    EXPECT_EQ(MaskQueryValue("GET / HTTP/1.0", "pass"), "GET / HTTP/1.0");
}
