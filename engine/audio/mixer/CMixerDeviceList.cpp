/*
 * Lists the mixers that can record and, for the one selected, keeps its recording destinations,
 * their source lines and those lines' controls. EnumCaptureMixers fills the list that SelectMixer
 * indexes; SelectSourceLine or SelectSourceLineById then fix the current destination, source and
 * volume control that GetSourceVolume and SetSourceVolume use. Every lookup goes through GetDest,
 * which yields null while no mixer is open, so calls made after Close or with bad indexes return
 * 0, -1 or an empty string.
 */
#include "engine/audio/mixer/CMixerDeviceList.h"

#include "platform/TextCase.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// The recording lines that carry what the computer plays, as sound cards
// name them, most telling first.
constexpr std::array<const char*, 20> kPlaybackLineWords = { "Stereo", "스테레오", "웨이크", "mix", "믹스", "믹서",
    "what", "왓", "hear", "loop", "루프", "back", "백", "sum", "섬", "wav", "웨이브", "output", "아웃", "들리는" };

// True as soon as any destination reports the wave-in component type; a destination whose info
// cannot be read is skipped.
bool HasWaveInDestination(platform::MixerDevice& mixer)
{
    for (int d = 0; d < mixer.DestinationCount(); ++d) {
        platform::MixerLineInfo line;
        if (mixer.GetDestination(d, &line) && line.componentType == platform::mixer::kDstWaveIn)
            return true;
    }
    return false;
}

} // namespace

CMixerDeviceList::CMixerDeviceList(platform::MixerSystem& system)
    : m_system(system)
{
}

// Mixers that fail to open or have no recording destination are left out, so a list index can
// differ from the system id; m_mixerIds maps it back. Returns 1 even when no mixer qualifies.
int CMixerDeviceList::EnumCaptureMixers()
{
    m_mixerNames.clear();
    m_mixerIds.clear();
    int count = m_system.MixerCount();
    if (count <= 0)
        return 0;
    for (int id = 0; id < count; ++id) {
        std::shared_ptr<platform::MixerDevice> mixer = m_system.Open(id);
        if (mixer && HasWaveInDestination(*mixer)) {
            m_mixerNames.push_back(mixer->ProductName());
            m_mixerIds.push_back(id);
        }
    }
    return 1;
}

// The destinations go before the mixer handle is reset because they refer to the mixer.
void CMixerDeviceList::Close()
{
    m_dests.clear();
    m_destIndexes.clear();
    m_pMixer.reset();
    m_strMixerName.clear();
    m_strSourceId.clear();
    m_nMixer = m_nDest = m_nSource = m_nVolumeControl = -1;
}

// The index is checked only after Close, so a failed selection leaves nothing open.
int CMixerDeviceList::SelectMixer(int nIndex)
{
    // Selecting the open mixer again shares its handle.
    const std::shared_ptr<platform::MixerDevice> previous = m_pMixer;
    Close();
    if (nIndex < 0 || nIndex >= GetMixerCount())
        return 0;
    m_pMixer = m_system.Open(m_mixerIds[size_t(nIndex)]);
    if (!m_pMixer)
        return 0;
    m_strMixerName = m_pMixer->ProductName();
    // Only wave-in destinations are kept, with their number on the mixer: destinations 0
    // (playback) and 1 (wave-in) give m_dests[0] and m_destIndexes {1}.
    for (int d = 0; d < m_pMixer->DestinationCount(); ++d) {
        CMixerLineDest dest;
        if (dest.Build(m_pMixer.get(), d) && dest.GetComponentType() == platform::mixer::kDstWaveIn) {
            m_dests.push_back(std::move(dest));
            m_destIndexes.push_back(d);
        }
    }
    m_nMixer = nIndex;
    return 1;
}

// The source is selected and recorded even when it has no fader; then 0 is returned and
// m_nVolumeControl stays -1. The first fader among its controls is taken.
int CMixerDeviceList::SelectSourceLine(int nSource, int nDestination)
{
    CMixerLineDest* dest = GetDest(nDestination);
    CMixerLineSrc* source = dest ? dest->GetSource(nSource) : nullptr;
    if (!source)
        return 0;
    dest->SelectSource(nSource);
    m_nDest = nDestination;
    m_nSource = nSource;
    m_strSourceId = source->m_line.id;
    m_nVolumeControl = -1;
    for (size_t i = 0; i < source->m_controls.size(); ++i) {
        if (source->m_controls[i].GetKind() == CMixerLineControl::kFader) {
            m_nVolumeControl = int(i);
            return 1;
        }
    }
    return 0;
}

int CMixerDeviceList::SelectSourceLineById(const std::string& id, int nSource, int nDestination, StoredLine* pFound)
{
    StoredLine found = StoredLine::Found;
    // With an empty id the caller's nSource is used as the line to select.
    const int index = id.empty() ? nSource : FindSource(nDestination, id);
    int selected = 0;
    // Without the destination there is no line to find, nor one to miss.
    if (index >= 0 || id.empty() || !GetDest(nDestination)) {
        selected = SelectSourceLine(index, nDestination);
    } else {
        found = StoredLine::Missing;
        // m_pMixer is not null here, since GetDest found the destination, and KeepSourceChoice is
        // given the mixer's own destination number, not the list index.
        selected = SelectSourceLine(FindPlaybackSource(nDestination), nDestination);
        // The line selected instead stays the mixer's choice where it
        // cannot wait for the stored one.
        if (m_pMixer->KeepSourceChoice(m_destIndexes[size_t(nDestination)], id)) {
            found = StoredLine::MissingKept;
            // The stored id replaces the substitute's, so GetCurrentSourceId keeps reporting the
            // stored line.
            m_strSourceId = id;
        }
    }
    if (pFound)
        *pFound = found;
    return selected;
}

// An empty id matches nothing and yields -1.
int CMixerDeviceList::FindSource(int nDestination, const std::string& id) const
{
    const CMixerLineDest* dest = GetDest(nDestination);
    for (int s = 0; dest && !id.empty() && s < dest->GetSourceCount(); ++s) {
        if (dest->GetSource(s)->m_line.id == id)
            return s;
    }
    return -1;
}

// Words are tried in list order and, for each word, every line, so an earlier word wins over an
// earlier line: lines "Microphone" and "Stereo Mix" give 1 on the first word. Names are compared
// by case-insensitive prefix.
int CMixerDeviceList::FindPlaybackSource(int nDestination) const
{
    const CMixerLineDest* dest = GetDest(nDestination);
    if (!dest || dest->GetSourceCount() == 0)
        return -1;
    for (const char* word : kPlaybackLineWords) {
        for (int s = 0; s < dest->GetSourceCount(); ++s) {
            const std::string_view name = dest->GetSource(s)->m_line.name;
            const std::string_view start(word);
            if (platform::EqualsNoCase(name.substr(0, std::min(name.size(), start.size())), start))
                return s;
        }
    }
    // Lines exist but none is named like a playback line, so the first is taken.
    return 0;
}

// 1 only when pValues is given, the destination exists and it saved its switches.
int CMixerDeviceList::SaveSwitchStates(int nDestination, std::vector<int>* pValues)
{
    CMixerLineDest* dest = GetDest(nDestination);
    return pValues && dest && dest->SaveSwitchStates(pValues) ? 1 : 0;
}

int CMixerDeviceList::RestoreSwitchStates(int nDestination, const std::vector<int>& values)
{
    CMixerLineDest* dest = GetDest(nDestination);
    return dest && dest->RestoreSwitchStates(values) ? 1 : 0;
}

// Empty while no mixer is open, even though the cached name is cleared by Close anyway.
void CMixerDeviceList::GetMixerName(std::string* pName) const
{
    *pName = m_pMixer ? m_strMixerName : std::string();
}

void CMixerDeviceList::GetMixerNameAt(int nIndex, std::string* pName) const
{
    *pName = nIndex >= 0 && nIndex < GetMixerCount() ? m_mixerNames[size_t(nIndex)] : std::string();
}

void CMixerDeviceList::GetDestinationName(int nDestination, std::string* pName) const
{
    const CMixerLineDest* dest = GetDest(nDestination);
    *pName = dest ? dest->GetName() : std::string();
}

int CMixerDeviceList::GetSourceCount(int nDestination) const
{
    const CMixerLineDest* dest = GetDest(nDestination);
    return dest ? dest->GetSourceCount() : 0;
}

void CMixerDeviceList::GetSourceName(int nDestination, int nSource, std::string* pName) const
{
    const CMixerLineDest* dest = GetDest(nDestination);
    const CMixerLineSrc* source = dest ? dest->GetSource(nSource) : nullptr;
    *pName = source ? source->m_line.name : std::string();
}

void CMixerDeviceList::GetSourceId(int nDestination, int nSource, std::string* pId) const
{
    const CMixerLineDest* dest = GetDest(nDestination);
    const CMixerLineSrc* source = dest ? dest->GetSource(nSource) : nullptr;
    *pId = source ? source->m_line.id : std::string();
}

int CMixerDeviceList::GetSourceVolume()
{
    CMixerLineControl* control = GetVolumeControl();
    return control ? control->GetValue() : 0;
}

void CMixerDeviceList::SetSourceVolume(int nValue)
{
    if (CMixerLineControl* control = GetVolumeControl())
        control->SetValue(nValue);
}

// The system maps the wave-in device to a mixer id, which is then turned into a list index; a
// negative id skips the search.
int CMixerDeviceList::FindWaveInMixer(int nWaveIn) const
{
    int id = m_system.MixerOfWaveIn(nWaveIn);
    for (size_t i = 0; id >= 0 && i < m_mixerIds.size(); ++i) {
        if (m_mixerIds[i] == id)
            return int(i);
    }
    return -1;
}

CMixerLineDest* CMixerDeviceList::GetDest(int nDestination)
{
    return m_pMixer && nDestination >= 0 && nDestination < int(m_dests.size()) ? &m_dests[size_t(nDestination)]
                                                                               : nullptr;
}

const CMixerLineDest* CMixerDeviceList::GetDest(int nDestination) const
{
    return m_pMixer && nDestination >= 0 && nDestination < int(m_dests.size()) ? &m_dests[size_t(nDestination)]
                                                                               : nullptr;
}

// The control is resolved again on each call, so indexes left stale by a later selection or Close
// yield null rather than reaching outside the vectors.
CMixerLineControl* CMixerDeviceList::GetVolumeControl()
{
    CMixerLineDest* dest = GetDest(m_nDest);
    CMixerLineSrc* source = dest ? dest->GetSource(m_nSource) : nullptr;
    if (!source || m_nVolumeControl < 0 || m_nVolumeControl >= int(source->m_controls.size()))
        return nullptr;
    return &source->m_controls[size_t(m_nVolumeControl)];
}
