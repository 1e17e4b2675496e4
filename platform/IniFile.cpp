/*
 * Parses ini text into a vector of Line records, each keeping its original text, so Serialize
 * writes untouched lines back exactly as read, along with the byte order mark and line-end style
 * seen on input. Lookups find the first header of a section, then the first matching key up to the
 * next header. Edits replace, insert or erase Line records. The free functions load the file anew
 * on every call, and the writers hold one process-wide mutex across load, edit and save.
 */
#include "platform/IniFile.h"

#include "platform/Files.h"
#include "platform/TextCase.h"
#include "platform/TextLines.h"

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace platform {
namespace {

// Parse strips this prefix and remembers it in m_bom, so Serialize can write it back.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Strips quotes only when both ends hold the same quote: "'a'" gives "a", while "\"a'" and a lone
// "\"" stay as they are.
std::string_view Unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

IniFile::LoadResult IniFile::Load(const std::string& path, int* pError)
{
    std::string text;
    if (!ReadWholeFile(path, kMaxFileBytes, &text, pError)) {
        // A failed read still empties the document, so callers that ignore the result read only
        // defaults.
        Parse({});
        return KindOf(path) == PathKind::Missing ? LoadResult::Missing : LoadResult::Unreadable;
    }
    if (Parse(text))
        return LoadResult::Loaded;
    // Reading succeeded here, so the failure can only be the line bound.
    if (pError != nullptr)
        *pError = EFBIG;
    return LoadResult::Unreadable;
}

bool IniFile::Parse(std::string_view text)
{
    m_lines.clear();
    m_bom = text.substr(0, kBom.size()) == kBom;
    if (m_bom)
        text.remove_prefix(kBom.size());
    size_t firstBreak = text.find('\n');
    // The line end is decided by the first line alone. Text with no line break is written back
    // with "\n".
    m_eol = (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') ? "\r\n" : "\n";

    while (!text.empty()) {
        // Checked before each line is taken: 65536 lines parse, and a 65537th discards the whole
        // document.
        if (m_lines.size() == kMaxLines) {
            m_lines.clear();
            return false;
        }
        std::string_view raw = TakeLine(&text);

        Line line;
        line.text = raw;
        std::string_view trimmed = Trim(raw);
        // The name runs from after '[' to the first ']', or to the line end if there is none: "[
        // Main ] x" gives "Main". Lines that are neither headers nor pairs stay Kind::Other and
        // survive only as text.
        if (!trimmed.empty() && trimmed.front() == '[') {
            std::string_view name = trimmed.substr(1);
            name = name.substr(0, name.find(']'));
            line.kind = Kind::Section;
            line.name = Trim(name);
        } else if (!trimmed.empty() && trimmed.front() != ';') {
            size_t eq = trimmed.find('=');
            // "=value" has an empty key and stays Kind::Other.
            if (eq != std::string_view::npos && !Trim(trimmed.substr(0, eq)).empty()) {
                line.kind = Kind::Pair;
                line.name = Trim(trimmed.substr(0, eq));
                line.value = Unquote(Trim(trimmed.substr(eq + 1)));
            }
        }
        m_lines.push_back(std::move(line));
    }
    return true;
}

size_t IniFile::FindSection(std::string_view section) const
{
    section = Trim(section);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Section && EqualsNoCase(m_lines[i].name, section))
            return i;
    }
    return std::string::npos;
}

size_t IniFile::SectionEnd(size_t start) const
{
    // Lines before the first header belong to no section, so no lookup or edit reaches their
    // pairs.
    size_t i = start + 1;
    while (i < m_lines.size() && m_lines[i].kind != Kind::Section)
        ++i;
    return i;
}

size_t IniFile::FindKey(size_t sectionStart, std::string_view key) const
{
    key = Trim(key);
    size_t end = SectionEnd(sectionStart);
    for (size_t i = sectionStart + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Pair && EqualsNoCase(m_lines[i].name, key))
            return i;
    }
    return std::string::npos;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const
{
    size_t s = FindSection(section);
    if (s == std::string::npos)
        return std::nullopt;
    size_t k = FindKey(s, key);
    if (k == std::string::npos)
        return std::nullopt;
    return m_lines[k].value;
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    std::optional<std::string> value = Find(section, key);
    return value ? *value : std::string(defaultValue);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    std::optional<std::string> value = Find(section, key);
    // An empty value gives the default. "abc" gives 0 because the loop stops at once, and "12px"
    // gives 12.
    if (!value || value->empty())
        return defaultValue;
    std::string_view v = *value;
    bool negative = false;
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    // Unsigned arithmetic wraps where a signed overflow would be undefined.
    uint32_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9')
            break;
        n = n * 10u + static_cast<uint32_t>(c - '0');
    }
    if (negative)
        n = 0u - n;
    return static_cast<int>(n);
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const
{
    std::vector<std::string> names;
    size_t s = FindSection(section);
    if (s == std::string::npos)
        return names;
    size_t end = SectionEnd(s);
    for (size_t i = s + 1; i < end; ++i) {
        // A pair is listed only if it is the one FindKey would return, so later duplicates are
        // skipped: keys A, a, B give A, B.
        if (m_lines[i].kind != Kind::Pair || FindKey(s, m_lines[i].name) != i)
            continue;
        names.push_back(m_lines[i].name);
    }
    return names;
}

bool IniFile::SetString(std::string_view section, std::string_view key, std::string_view value)
{
    section = Trim(section);
    key = Trim(key);
    // key.front() is reached only after key.empty() has failed. A leading '[' or ';' would be
    // reread as a header or a comment.
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)
        || section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos || key.front() == '['
        || key.front() == ';')
        return false;

    Line pair;
    pair.kind = Kind::Pair;
    // The stored value goes through the same Trim and Unquote as a reread line, while the text
    // keeps the value as given, so Find returns the same string before and after a save.
    pair.value = Unquote(Trim(value));
    size_t s = FindSection(section);
    if (s == std::string::npos) {
        // A blank separator goes before a new section unless the file is empty or already ends in
        // a blank line.
        if (!m_lines.empty() && !Trim(m_lines.back().text).empty())
            m_lines.push_back(Line {});
        Line header;
        header.kind = Kind::Section;
        header.name = section;
        header.text = "[" + std::string(section) + "]";
        m_lines.push_back(std::move(header));
        pair.name = key;
        pair.text = std::string(key) + "=" + std::string(value);
        m_lines.push_back(std::move(pair));
        return true;
    }
    size_t k = FindKey(s, key);
    if (k != std::string::npos) {
        // The stored spelling of the key stays; only its value changes.
        pair.name = m_lines[k].name;
        // The whole line is rebuilt, so any spacing around the old pair is lost.
        pair.text = pair.name + "=" + std::string(value);
        m_lines[k] = std::move(pair);
        return true;
    }
    // Inserting after the section's last pair keeps trailing comments and blank lines below it. A
    // section with no pairs gets the key right after its header.
    size_t insertAt = s + 1;
    size_t end = SectionEnd(s);
    for (size_t i = s + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Pair)
            insertAt = i + 1;
    }
    pair.name = key;
    pair.text = std::string(key) + "=" + std::string(value);
    m_lines.insert(m_lines.begin() + static_cast<ptrdiff_t>(insertAt), std::move(pair));
    return true;
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    size_t s = FindSection(section);
    if (s == std::string::npos)
        return false;
    size_t k = FindKey(s, key);
    if (k == std::string::npos)
        return false;
    // Only the first match goes, so a later duplicate key becomes the one Find returns.
    m_lines.erase(m_lines.begin() + static_cast<ptrdiff_t>(k));
    return true;
}

bool IniFile::DeleteSection(std::string_view section)
{
    size_t s = FindSection(section);
    if (s == std::string::npos)
        return false;
    // Removes the header and every line up to the next header. A later section of the same name
    // then becomes visible.
    m_lines.erase(m_lines.begin() + static_cast<ptrdiff_t>(s), m_lines.begin() + static_cast<ptrdiff_t>(SectionEnd(s)));
    return true;
}

std::string IniFile::Serialize() const
{
    std::string out;
    if (m_bom)
        out += kBom;
    for (const Line& line : m_lines) {
        out += line.text;
        // Every line, the last included, gets a line end.
        out += m_eol;
    }
    return out;
}

bool IniFile::Save(const std::string& path, int* pError) const
{
    return ReplaceFile(path, Serialize(), pError);
}

namespace {

// Read-modify-write of a file must not interleave with another writer in
// this process, or one of the two edits is lost.
std::mutex g_writeLock;

} // namespace

std::string GetPrivateProfileString(
    std::string_view section, std::string_view key, std::string_view defaultValue, const std::string& path)
{
    IniFile file;
    // The result is ignored: Missing and Unreadable both leave an empty document, so the default
    // comes back.
    file.Load(path);
    return file.GetString(section, key, defaultValue);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue, const std::string& path)
{
    IniFile file;
    file.Load(path);
    return file.GetInt(section, key, defaultValue);
}

std::vector<std::string> GetPrivateProfileKeyNames(std::string_view section, const std::string& path)
{
    IniFile file;
    file.Load(path);
    return file.KeyNames(section);
}

bool WritePrivateProfileString(std::string_view section, const char* key, const char* value, const std::string& path)
{
    std::lock_guard lock(g_writeLock);
    IniFile file;
    // Missing goes on and creates the file. Unreadable stops here, so such a file is never
    // overwritten.
    if (file.Load(path) == IniFile::LoadResult::Unreadable)
        return false;
    bool changed = true;
    if (key == nullptr)
        changed = file.DeleteSection(section);
    else if (value == nullptr)
        changed = file.DeleteKey(section, key);
    else if (!file.SetString(section, key, value))
        return false;
    // Removing what is not there succeeds without touching the file.
    return !changed || file.Save(path);
}

bool WritePrivateProfileStrings(const std::vector<ProfileEntry>& entries, const std::string& path, int* pError)
{
    std::lock_guard lock(g_writeLock);
    IniFile file;
    if (file.Load(path, pError) == IniFile::LoadResult::Unreadable)
        return false;
    bool ok = true;
    for (const ProfileEntry& entry : entries)
        ok &= file.SetString(entry.section, entry.key, entry.value);
    // The file is saved even when some entries failed, and EINVAL is reported only after that save
    // succeeds.
    if (!file.Save(path, pError))
        return false;
    if (!ok && pError != nullptr)
        *pError = EINVAL;
    return ok;
}

} // namespace platform
