#pragma once

#include <string_view>

namespace platform {

// Cuts the first line off text and returns it without its line end. Any
// number of CRs before the LF go with it, so CRLF files (settings and skins
// made with other tools), LF files and stray CRs all read alike.
inline std::string_view TakeLine(std::string_view* text)
{
    size_t end = text->find('\n');
    std::string_view line = text->substr(0, end);
    text->remove_prefix(end == std::string_view::npos ? text->size() : end + 1);
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// At most maxBytes of text, never ending inside a UTF-8 sequence: names
// and titles from other programs are cut to fit without leaving half a
// character behind.
[[nodiscard]] inline std::string_view CutUtf8(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    // Back off over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace platform
