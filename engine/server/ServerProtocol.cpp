/*
 * Implements the built-in server's text handling: splitting request and header lines,
 * percent-decoding query values, masking and escaping text bound for logs, taking CR/LF-terminated
 * lines off a socket's receive queue, building padded title blocks and filling status-page
 * templates. No function keeps state between calls. ParseServerRequest runs PercentDecode on each
 * query value. EscapeLogText relies on PrintableUtf8 to decide which bytes pass unchanged.
 * FillPageTemplate escapes through EscapeJs or XmlEscape according to the page's escape kind.
 * TakeLine peeks before it skips, so a partial line stays queued for the next call.
 */
#include "engine/server/ServerProtocol.h"

#include "foundation/GSocket.h"
#include "foundation/Paths.h"
#include "foundation/XmlText.h"
#include "platform/TextLines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool IsBlank(char c)
{
    // Only space and tab count as separators; any other byte, CR included, is part of a token.
    return c == ' ' || c == '\t';
}

// A byte that is no hex digit counts as 0, as the decoders of old did.
int HexValue(char c)
{
    // Worked: "%zA" decodes to 0 * 16 + 10, the byte 0x0A.
    return std::max(0, platform::AsciiHexValue(c));
}

} // namespace

std::string PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" with too few characters after it is dropped and those characters are then copied
        // as plain text, so "a%4" yields "a4".
        char c = text[i];
        if (c == '%') {
            // Fewer than two characters after it: the "%" alone is dropped.
            if (i + 2 >= text.size())
                continue;
            // Two hex digits form one byte, "%41" giving 4 * 16 + 1 = 65, and i skips both digits.
            c = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else if (c == '+') {
            c = ' ';
        }
        // A NUL, decoded or literal, ends the value and the rest is discarded: "a%00b" yields "a".
        if (c == '\0')
            break;
        out.push_back(c);
    }
    return out;
}

// Walks the pairs after the first '?' up to the first blank and masks every pair whose key
// matches, not only the first. It keeps the key and '=' and puts a single '*' in place of the
// whole value. Worked: "GET /a?pass=xyz&b=1 HTTP/1.0" with key "pass" becomes "GET /a?pass=*&b=1
// HTTP/1.0". A line without '?' comes back unchanged.
std::string MaskQueryValue(std::string_view line, std::string_view key)
{
    std::string out(line);
    const size_t query = out.find('?');
    if (query == std::string::npos)
        return out;
    size_t at = query + 1;
    while (at < out.size() && !IsBlank(out[at])) {
        size_t end = at;
        while (end < out.size() && out[end] != '&' && !IsBlank(out[end]))
            ++end;
        const std::string_view pair(out.data() + at, end - at);
        // The byte right after the key must be '=', so "password=x" or a bare "pass" does not
        // match "pass"; "pass=" with an empty value still gets its '*'.
        if (pair.size() > key.size() && pair.compare(0, key.size(), key) == 0 && pair[key.size()] == '=') {
            // Rebuilt from its pieces: an in-place replace trips GCC's
            // overlap analysis in optimised builds.
            const size_t valueAt = at + key.size() + 1;
            out = out.substr(0, valueAt) + '*' + out.substr(end);
            // The string changed length, so end is moved to just past the '*', where the separator
            // now sits.
            end = valueAt + 1;
        }
        // Steps over a '&'; a blank at the new position means the query is over.
        at = end < out.size() && out[end] == '&' ? end + 1 : end;
        if (at < out.size() && IsBlank(out[at]))
            break;
    }
    return out;
}

namespace {

// Length of the valid UTF-8 sequence at text[i] that is no control
// character, or 0.
size_t PrintableUtf8(std::string_view text, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    // Printable ASCII is a one-byte sequence; bytes below 0x20 and DEL fall to the else branch and
    // return 0.
    if (c >= 0x20 && c < 0x7F)
        return 1;
    size_t n = 0;
    unsigned min = 0;
    unsigned cp = 0;
    // Lead bytes 0xC0 and 0xC1 could only start over-long forms, and 0xF5 and above would exceed
    // U+10FFFF, so neither range is accepted.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid.
    if (i + n > text.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        // Worked: E2 82 AC starts with cp = 0x2, becomes (0x2 << 6) | 0x02 = 0x82, then (0x82 <<
        // 6) | 0x2C = 0x20AC, which is at least 0x800, so 3 is returned.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Over-long forms, surrogates, beyond Unicode, and the C1 controls.
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF || (cp >= 0x80 && cp <= 0x9F))
        return 0;
    return n;
}

} // namespace

// Copies each printable UTF-8 sequence whole and writes every other byte as "\x" plus two
// lowercase hex digits. The backslash is escaped too, so a literal "\x41" in the input cannot pass
// for an escaped byte.
std::string EscapeLogText(std::string_view text, size_t maxBytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::min(text.size(), maxBytes) + 8);
    for (size_t i = 0; i < text.size();) {
        // The limit is checked before each append of at most four bytes, so the text may pass
        // maxBytes by up to three bytes before "..." is added. "..." is added only when input
        // remains.
        if (out.size() >= maxBytes) {
            out += "...";
            break;
        }
        const size_t n = PrintableUtf8(text, i);
        if (n > 0 && text[i] != '\\') {
            out.append(text.data() + i, n);
            i += n;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        out += "\\x";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
        ++i;
    }
    return out;
}

// Scans left to right: leading blanks, the method up to a blank, the path up to a blank or '?',
// the query up to a blank, then the version token. Anything after the version is ignored.
bool ParseServerRequest(std::string_view line, ServerRequest* out)
{
    if (!out)
        return false;
    *out = ServerRequest {};
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && IsBlank(line[i]))
        ++i;
    while (i < n && !IsBlank(line[i]))
        out->method.push_back(line[i++]);
    while (i < n && IsBlank(line[i]))
        ++i;
    while (i < n && !IsBlank(line[i]) && line[i] != '?')
        out->path.push_back(line[i++]);
    if (i < n && line[i] == '?') {
        ++i;
        std::string key;
        std::string value;
        bool inValue = false;
        // A pair with an empty key, as from "?=x" or "&&", is dropped, and a repeated key keeps
        // its last value. Keys are stored as sent; only values are percent-decoded.
        auto store = [&] {
            if (!key.empty())
                out->query[key] = PercentDecode(value);
            key.clear();
            value.clear();
            inValue = false;
        };
        // Only the first '=' splits a pair, so "a=b=c" stores "b=c" under "a".
        while (i < n && !IsBlank(line[i])) {
            const char c = line[i++];
            if (c == '&')
                store();
            else if (c == '=' && !inValue)
                inValue = true;
            else
                (inValue ? value : key).push_back(c);
        }
        // Stores the last pair, which has no '&' after it.
        store();
    }
    while (i < n && IsBlank(line[i]))
        ++i;
    while (i < n && !IsBlank(line[i]))
        out->version.push_back(line[i++]);
    // Path, query and version may all be empty; only a line with no method, such as a blank one,
    // fails.
    return !out->method.empty();
}

bool ParseHeaderLine(std::string_view line, std::string* name, std::string* value)
{
    name->clear();
    value->clear();
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    // Blanks inside the name are skipped, so "Content Type: x" gives the name "ContentType".
    for (; i < line.size() && line[i] != ':'; ++i) {
        if (!IsBlank(line[i]))
            name->push_back(line[i]);
    }
    // A line without ':' is no header.
    if (i >= line.size())
        return false;
    ++i;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    while (i < line.size()) {
        // Each further ':' is dropped with the blanks after it: "Host: a: 8000" gives the value
        // "a8000".
        if (line[i] == ':') {
            ++i;
            while (i < line.size() && IsBlank(line[i]))
                ++i;
            continue;
        }
        value->push_back(line[i++]);
    }
    return !name->empty() && !value->empty();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// differ starts at 1 when the lengths differ, and the loop always runs over the whole guess,
// comparing against the secret repeated from its start so the index never leaves it. An empty
// secret matches nothing.
bool SecretEquals(std::string_view guess, std::string_view secret)
{
    unsigned char differ = guess.size() == secret.size() ? 0 : 1;
    for (size_t i = 0; i < guess.size(); ++i) {
        const char expected = secret.empty() ? '\0' : secret[i % secret.size()];
        differ |= static_cast<unsigned char>(guess[i] ^ expected);
    }
    return differ == 0 && !secret.empty();
}

// Peeks up to kMaxServerLine bytes without removing them, then skips only through the line feed,
// so bytes of the next line stay queued for the next call.
LineStatus TakeLine(GSocket& socket, char* scratch, std::string* line)
{
    int len = kMaxServerLine;
    if (!socket.Receive(&len, scratch, GSocket::Take::Peek) || len <= 0)
        return LineStatus::Waiting;
    const void* found = std::memchr(scratch, '\n', static_cast<size_t>(len));
    if (!found)
        return len >= kMaxServerLine ? LineStatus::TooLong : LineStatus::Waiting;
    size_t end = static_cast<size_t>(static_cast<const char*>(found) - scratch);
    socket.Skip(static_cast<int>(end) + 1);
    // Only one CR directly before the LF is dropped.
    if (end > 0 && scratch[end - 1] == '\r')
        --end;
    line->assign(scratch, end);
    return LineStatus::Line;
}

std::string StripLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '\0' && c != '\r' && c != '\n')
            out.push_back(c);
    }
    return out;
}

std::string BuildMetadataBlock(std::string_view title, std::string_view url)
{
    static constexpr std::string_view kHead = "StreamTitle='";
    static constexpr std::string_view kMiddle = "';StreamUrl='";
    static constexpr std::string_view kTail = "';";
    // 16 * (floor((n + 1) / 16) + 1) <= 255 * 16 holds for n <= 255 * 16 - 2.
    const size_t room = kMaxMetadataBlock - 2 - kHead.size() - kMiddle.size() - kTail.size();
    const std::string_view cutUrl = platform::CutUtf8(url, room);
    // The URL is cut first and the title gets what is left, so a 4050-byte URL leaves the title
    // empty.
    const std::string_view cutTitle = platform::CutUtf8(title, room - cutUrl.size());
    std::string text;
    text.reserve(kMaxMetadataBlock);
    text.append(kHead).append(cutTitle).append(kMiddle).append(cutUrl).append(kTail);
    // Worked: 40 bytes of text pad to (41 / 16 + 1) * 16 = 48 and 47 bytes pad to 64, so at least
    // one NUL always follows. The largest text, 4078 bytes, pads to (4079 / 16 + 1) * 16 = 4080.
    const size_t padded = 16 * ((text.size() + 1) / 16 + 1);
    text.resize(padded, '\0');
    return text;
}

// The loop runs one step past the end so the last segment is checked too. Only a segment equal to
// ".." fails, so "a..b" and "..." pass, and "." or empty segments are allowed.
bool IsSafePagePath(std::string_view path)
{
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size()) {
            const unsigned char c = static_cast<unsigned char>(path[i]);
            if (c < 0x20 || c == 0x7F || c == '\\')
                return false;
            if (c != '/')
                continue;
        }
        if (path.substr(start, i - start) == "..")
            return false;
        start = i + 1;
    }
    return true;
}

// The extension is compared without regard to case, so "INDEX.HTM" gets the html type; an unknown
// or missing extension gives application/octet-stream.
const char* PageContentType(const std::string& path)
{
    const std::string ext = GetFileExtension(path.c_str());
    struct Kind {
        const char* ext;
        const char* type;
    };
    static constexpr Kind kKinds[] = {
        { ".html", "text/html; charset=utf-8" },
        { ".htm", "text/html; charset=utf-8" },
        { ".js", "application/javascript; charset=utf-8" },
        { ".css", "text/css; charset=utf-8" },
        { ".txt", "text/plain; charset=utf-8" },
        { ".png", "image/png" },
        { ".gif", "image/gif" },
        { ".jpg", "image/jpeg" },
        { ".jpeg", "image/jpeg" },
        { ".ico", "image/x-icon" },
        { ".svg", "image/svg+xml" },
        { ".pls", "audio/x-scpls" },
        { ".mp3", "audio/mpeg" },
    };
    for (const Kind& k : kKinds) {
        if (EqualsNoCase(ext, k.ext))
            return k.type;
    }
    return "application/octet-stream";
}

bool HasStatusLine(std::string_view page)
{
    // Both prefixes are matched with exact case.
    return page.substr(0, 5) == "HTTP/" || page.substr(0, 4) == "ICY ";
}

// Every control byte, DEL and each of backslash, both quotes, angle brackets, '&' and backtick
// becomes "\x" plus two hex digits. Bytes 0x80 and above pass unchanged.
std::string EscapeJs(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '\\' || c == '\'' || c == '"' || c == '<' || c == '>' || c == '&'
            || c == '`') {
            // "\x", two digits and the NUL fit in 8 bytes.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out.append(buf);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string FillPageTemplate(std::string_view page, const PageValues& values, PageEscape escape)
{
    // PageEscape::None and any other value insert the text unchanged.
    auto text = [escape](std::string_view value) {
        switch (escape) {
        case PageEscape::Html:
            return XmlEscape(value);
        case PageEscape::Js:
            return EscapeJs(value);
        default:
            return std::string(value);
        }
    };
    const std::string port = std::to_string(values.port);
    const std::string listeners = std::to_string(values.listeners);
    const std::string maxListeners = std::to_string(values.maxListeners);
    struct Slot {
        std::string_view name;
        std::string value;
    };
    // Only url, serverName and songTitle pass through text(); the numbers and serverState go in as
    // they are, and $VERSION$ is replaced by nothing.
    const Slot slots[] = {
        { "$URL$", text(values.url) },
        { "$PORT$", port },
        { "$VERSION$", "" },
        { "$LISTNER$", listeners },
        { "$MAXLISTENER$", maxListeners },
        { "$SERVERSTATE$", values.serverState },
        { "$SERVERNAME$", text(values.serverName) },
        { "$SONGTITLE$", text(values.songTitle) },
    };
    std::string out;
    out.reserve(page.size() + 256);
    size_t i = 0;
    while (i < page.size()) {
        const size_t dollar = page.find('$', i);
        if (dollar == std::string_view::npos) {
            out.append(page.substr(i));
            break;
        }
        out.append(page.substr(i, dollar - i));
        i = dollar;
        bool replaced = false;
        // Slots are tried in table order and the first name matching at this '$' wins. A '$' that
        // starts no name is copied alone and the scan resumes after it, so "$$PORT$" becomes "$"
        // followed by the port.
        for (const Slot& s : slots) {
            if (page.substr(i, s.name.size()) == s.name) {
                out.append(s.value);
                i += s.name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out.push_back(page[i++]);
    }
    return out;
}
