/*
 * Loads, saves and resets the shell settings from two tables: registry flags by name, and
 * SETTING.ini entries that each tie a key to a pointer-to-member of COption. Init, Load, Save and
 * ResetServerDefaults all walk the same tables, so one new row makes a field load, save and reset.
 * The order of kSettings is also the order in which keys are written. Construction runs Init
 * (defaults, then Load) and destruction runs Save; TheOption holds the single function-local
 * instance. SetAsideUnreadableFile probes the ini file and renames it aside only when it cannot be
 * read.
 */
#include "app/COption.h"

#include "foundation/AppRegistry.h"
#include "foundation/Ini.h"
#include "foundation/Paths.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

#include <cerrno>

namespace {

constexpr const char* kSettingsFile = "SETTING.ini";
constexpr const char* kRegistryKey = "SOFTWARE\\VANDREL\\TavDJ\\Option";
constexpr const char* kIntroFile = "Intro.mp3";

struct RegistryFlag {
    const char* name;
    // Pointer to a bool member, applied as this->*field, so one loop serves every flag.
    bool COption::*field;
};

constexpr RegistryFlag kRegistryFlags[] = {
    { "bUpdateAllowAutoCheck", &COption::m_bUpdateAllowAutoCheck },
    { "bUpdateNoticeImportant", &COption::m_bUpdateNoticeImportant },
    { "bUpdateNoticeMinor", &COption::m_bUpdateNoticeMinor },
};

// One SETTING.ini key and its field. Exactly one of number and text is
// set; value is the first-start value, also what a missing key reads as.
// The intro tune's default lies in the program folder, so it has none here.
struct Setting {
    const char* section;
    const char* key;
    int COption::*number;
    std::string COption::*text;
    // Read only for number rows; a text row takes its default from DefaultText instead.
    int numberValue;
    // Kept by ResetServerDefaults.
    bool bKeptByReset;
};

constexpr Setting Number(const char* section, const char* key, int COption::*field, int value, bool kept = false)
{
    return { section, key, field, nullptr, value, kept };
}

constexpr Setting Text(const char* section, const char* key, std::string COption::*field, bool kept = false)
{
    return { section, key, nullptr, field, 0, kept };
}

// In file order; saving writes them in this order.
constexpr Setting kSettings[] = {
    Number("Network", "LocalServ", &COption::m_nLocalServ, 1),
    Text("Network", "NationalAddress", &COption::m_strNationalAddress),
    Text("Network", "ReachTestHost", &COption::m_strReachTestHost, true),
    Text("Network", "RequestBoardRoot", &COption::m_strRequestBoardRoot, true),
    Number("Network", "Audience", &COption::m_nAudience, 50),
    Number("Network", "UseIntroSound", &COption::m_nUseIntroSound, 0),
    Text("Network", "IntroSound", &COption::m_strIntroSound),
    Text("Song", "Ment", &COption::m_strMent),
    Number("Skin", "MainLeft", &COption::m_nMainLeft, -1),
    Number("Skin", "MainTop", &COption::m_nMainTop, -1),
    Number("Skin", "MainWidth", &COption::m_nMainWidth, -1),
    Number("Skin", "MainHeight", &COption::m_nMainHeight, -1),
    Number("Skin", "MiniBrowserLeft", &COption::m_nMiniBrowserLeft, -1),
    Number("Skin", "MiniBrowserTop", &COption::m_nMiniBrowserTop, -1),
    Number("Skin", "MiniBrowserWidth", &COption::m_nMiniBrowserWidth, -1),
    Number("Skin", "MiniBrowserHeight", &COption::m_nMiniBrowserHeight, -1),
    Number("Skin", "SEShow", &COption::m_nSEShow, 0, true),
    Number("Skin", "ShowMiniBrowser", &COption::m_nShowMiniBrowser, 0, true),
};

std::string DefaultText(const Setting& setting)
{
    // Only the intro-sound row gets a non-empty default, the intro file in the program-data
    // folder; every other text row defaults to an empty string.
    return setting.text == &COption::m_strIntroSound ? GetProgramDataFolder() + kIntroFile : std::string();
}

} // namespace

COption::COption(std::string settingsPath)
    : m_strSettingsPath(std::move(settingsPath))
{
    // Load passes each flag's current value as the registry default, so the fields must hold
    // first-start values before it runs.
    Init();
}

COption::~COption()
{
    Save();
}

std::string COption::SettingsPath() const
{
    return m_strSettingsPath.empty() ? GetAppDataFolder() + kSettingsFile : m_strSettingsPath;
}

void COption::Init()
{
    // The first-start values are the reset values plus those a reset keeps.
    for (const Setting& setting : kSettings) {
        // This loop sets only the rows a reset keeps; ResetServerDefaults then sets every other
        // row, so together they give each row its default once.
        if (!setting.bKeptByReset)
            continue;
        if (setting.number != nullptr)
            this->*setting.number = setting.numberValue;
        else
            this->*setting.text = DefaultText(setting);
    }
    // Also sets the three registry flags to true, which Load then uses as the value of a missing
    // registry entry.
    ResetServerDefaults();
    Load();
}

void COption::Load()
{
    for (const RegistryFlag& flag : kRegistryFlags) {
        uint32_t value = 0;
        // The field's current value is the fallback: after Init a flag that is absent from the
        // registry stays true, while a stored 0 makes it false.
        RegReadDword(flag.name, kRegistryKey, &value, this->*flag.field ? 1 : 0);
        this->*flag.field = value != 0;
    }
    const std::string file = SettingsPath();
    for (const Setting& setting : kSettings) {
        if (setting.number != nullptr)
            this->*setting.number = IniGetInt(setting.section, setting.key, setting.numberValue, file);
        else
            this->*setting.text = IniGetString(setting.section, setting.key, file, DefaultText(setting));
    }
}

bool COption::Save(int* pError)
{
    // The registry lies in the same folder: what stops it stops the ini
    // file too, whose reason is then the one given.
    int registryError = 0;
    for (const RegistryFlag& flag : kRegistryFlags) {
        // errno is cleared before each write so that a failure which sets no errno is reported as
        // EIO rather than as a stale code.
        errno = 0;
        // Only the first registry failure is recorded; the remaining flags are still written.
        if (!RegWriteDword(flag.name, kRegistryKey, this->*flag.field ? 1 : 0) && registryError == 0)
            registryError = errno != 0 ? errno : EIO;
    }
    // One rewrite of the file for all of them, as the engine saves its own.
    std::vector<IniEntry> entries;
    for (const Setting& setting : kSettings) {
        if (setting.number != nullptr)
            entries.push_back({ setting.section, setting.key, std::to_string(this->*setting.number) });
        else
            entries.push_back({ setting.section, setting.key, this->*setting.text });
    }
    // An ini failure returns at once with IniWriteStrings' own error in *pError, taking precedence
    // over any registry error.
    if (!IniWriteStrings(entries, SettingsPath(), pError))
        return false;
    // The registry error reaches the caller only when the ini write succeeded.
    if (registryError != 0 && pError != nullptr)
        *pError = registryError;
    return registryError == 0;
}

std::optional<COption::SUnreadableFile> COption::SetAsideUnreadableFile() const
{
    const std::string path = IniFilePath(SettingsPath());
    SUnreadableFile found;
    platform::IniFile probe;
    // Only the Unreadable result continues; a missing or readable file returns nullopt.
    if (probe.Load(path, &found.readError) != platform::IniFile::LoadResult::Unreadable)
        return std::nullopt;
    // On a failed rename keptAs is emptied, and moveError holds whatever RenameAside reported.
    if (!platform::RenameAside(path, ".unreadable", &found.keptAs, &found.moveError))
        found.keptAs.clear();
    return found;
}

void COption::ResetServerDefaults()
{
    // This field, the registry flags and the three local-server values are not kSettings rows, so
    // they are reset here one by one.
    m_strDefaultFolder = GetDocumentsFolder();
    for (const RegistryFlag& flag : kRegistryFlags)
        this->*flag.field = true;
    m_strLocalServAddress = "localhost";
    m_nLocalServPort = 8000;
    m_strLocalServPasswd = "tarnwick";
    for (const Setting& setting : kSettings) {
        if (setting.bKeptByReset)
            continue;
        if (setting.number != nullptr)
            this->*setting.number = setting.numberValue;
        else
            this->*setting.text = DefaultText(setting);
    }
}

COption& TheOption()
{
    // A function-local static is built, and so loaded, on the first call, and destroyed, and so
    // saved, at program exit.
    static COption option;
    return option;
}
