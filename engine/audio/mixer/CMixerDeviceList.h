#pragma once

#include "engine/audio/mixer/CMixerLineDest.h"
#include "platform/Mixer.h"

#include <memory>
#include <string>
#include <vector>

// Thread: main thread only.
// The capture side of the sound card's mixer: the mixers that can record,
// and for the open one its recording destinations, their sources and
// controls, with source selection, the selected source's volume, and saving
// and restoring of the mute switches. Every call fails soft (0, -1 or "").
class CMixerDeviceList {
public:
    explicit CMixerDeviceList(platform::MixerSystem& system = platform::MixerSystem::Default());

    // 0 when the system has no mixer; else lists the mixers that have a
    // recording destination and returns 1.
    int EnumCaptureMixers();
    // Closes the open mixer and opens the listed mixer at nIndex.
    int SelectMixer(int nIndex);
    void Close();
    // 1 when the source has a volume control, which becomes the current one.
    int SelectSourceLine(int nSource, int nDestination);

    // What SelectSourceLineById found of the stored line.
    enum class StoredLine {
        Found, // there now (or no id was stored: nSource was selected)
        Missing, // not there: the line that carries what the computer plays instead
        MissingKept, // not there, and the mixer records it once it comes
    };
    // Selects the line stored by its id, at its place among the lines there
    // now; an empty id selects nSource. A line that is not there is never
    // taken for another input: the line that carries what the computer
    // plays is selected, and the mixer keeps the stored line chosen where
    // it can. Answers as SelectSourceLine for the line selected.
    int SelectSourceLineById(const std::string& id, int nSource, int nDestination, StoredLine* pFound = nullptr);
    // The source whose id is id; -1 when none is there (or id is empty).
    [[nodiscard]] int FindSource(int nDestination, const std::string& id) const;
    // The line that carries what the computer plays, by the names cards
    // give it ("Stereo Mix", "What U Hear", ...); the first line when none
    // is named so, -1 without lines.
    [[nodiscard]] int FindPlaybackSource(int nDestination) const;

    int SaveSwitchStates(int nDestination, std::vector<int>* pValues);
    int RestoreSwitchStates(int nDestination, const std::vector<int>& values);

    void GetMixerName(std::string* pName) const;
    [[nodiscard]] int GetMixerCount() const { return int(m_mixerNames.size()); }
    void GetMixerNameAt(int nIndex, std::string* pName) const;
    [[nodiscard]] int GetDestinationCount() const { return m_pMixer ? int(m_dests.size()) : 0; }
    void GetDestinationName(int nDestination, std::string* pName) const;
    [[nodiscard]] int GetSourceCount(int nDestination) const;
    void GetSourceName(int nDestination, int nSource, std::string* pName) const;
    // The line's id (MixerLineInfo::id), "" out of range.
    void GetSourceId(int nDestination, int nSource, std::string* pId) const;

    // The current volume control's value; 0 without one.
    [[nodiscard]] int GetSourceVolume();
    void SetSourceVolume(int nValue);

    // The list index of a wave-in device's mixer; -1 when it is not listed.
    [[nodiscard]] int FindWaveInMixer(int nWaveIn) const;

    // The mixers the list reads; the playback lines of the same cards are
    // opened through it.
    [[nodiscard]] platform::MixerSystem& System() const { return m_system; }

    [[nodiscard]] int GetCurrentMixer() const { return m_nMixer; }
    [[nodiscard]] int GetCurrentDestination() const { return m_nDest; }
    [[nodiscard]] int GetCurrentSource() const { return m_nSource; }
    // The id of the line chosen: the current source's, or the stored line's
    // the mixer keeps while it is not there.
    [[nodiscard]] const std::string& GetCurrentSourceId() const { return m_strSourceId; }

private:
    [[nodiscard]] CMixerLineDest* GetDest(int nDestination);
    [[nodiscard]] const CMixerLineDest* GetDest(int nDestination) const;
    [[nodiscard]] CMixerLineControl* GetVolumeControl();

    platform::MixerSystem& m_system;
    std::vector<std::string> m_mixerNames;
    std::vector<int> m_mixerIds;

    std::shared_ptr<platform::MixerDevice> m_pMixer;
    std::string m_strMixerName;
    std::vector<CMixerLineDest> m_dests; // refers to *m_pMixer; cleared first on close
    std::vector<int> m_destIndexes; // each one's destination number on the mixer
    int m_nMixer = -1;
    int m_nDest = -1;
    int m_nSource = -1;
    int m_nVolumeControl = -1; // index in the current source's controls
    std::string m_strSourceId;
};
