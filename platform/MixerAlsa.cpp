/*
 * The ALSA backend of the mixer interfaces. AlsaMixerSystem numbers the devices as "default"
 * followed by "hw:N" for each card, and opens each one as an ALSA simple-element mixer.
 * AlsaMixerDevice takes over that handle and walks its active elements once, in Build. From them
 * it makes at most two destinations, the speakers and the recording input, and a flat table of
 * controls whose index is the control id. Line ids pack the destination and source numbers into
 * one byte each. GetValues and SetValues translate between the interface's values and ALSA's:
 * faders are shifted so they start at 0, and mute switches are inverted.
 */
#include "platform/Mixer.h"

#include "platform/TextCase.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

using namespace mixer;

// The speakers' source rows and the ALSA playback element behind each.
struct ElementRow {
    // Speaker rows match this name exactly, and only at element index 0. Recording inputs are
    // typed by the first row that ContainsNoCase finds in their name.
    const char* element;
    uint32_t type;
};
// Sources of the speakers destination are numbered in this order, skipping rows the card lacks.
constexpr ElementRow kPlaybackRows[] = {
    { "PCM", kSrcWaveOut },
    { "Line", kSrcLine },
    { "CD", kSrcCompactDisc },
    { "Synth", kSrcSynthesizer },
    { "Mic", kSrcMicrophone },
};

// Gives the speakers destination its own controls; without it the destination is named "Playback"
// and has none.
constexpr const char* kMasterElement = "Master";
// Gives the recording destination its own controls. Every capture element with this name, whatever
// its index, is kept out of the sources.
constexpr const char* kCaptureElement = "Capture";
// Line ids pack destination and source into one byte each.
constexpr int kMaxLines = 255;
// A list control with more entries than any card offers is not a list we trust.
constexpr int kMaxListItems = 64;
// Buffers for item names are one byte longer than this, so a name cut at this length still ends in
// a zero.
constexpr size_t kMaxItemName = 64;

enum class Dir { Playback, Capture };
enum class Kind { Volume, Switch, List };

// The element pointer belongs to the device's snd_mixer_t and stays valid until the destructor
// closes it. info.controlId always equals this entry's index in m_controls.
struct Control {
    snd_mixer_elem_t* elem = nullptr;
    Dir dir = Dir::Playback;
    Kind kind = Kind::Volume;
    // True when the element has a front-right channel. A mono element is read and written on
    // front-left only.
    bool stereo = false;
    long origin = 0; // the element's own minimum, which the fader's 0 stands for
    MixerControlInfo info;
};

struct Line {
    MixerLineInfo info;
    std::vector<size_t> controls; // indexes into the device's control table
};

struct Destination {
    Line line;
    std::vector<Line> sources;
};

// Recording inputs are typed by name, as the cards name them.
uint32_t CaptureSourceType(std::string_view name)
{
    constexpr ElementRow kByName[] = {
        { "Mic", kSrcMicrophone },
        { "Line", kSrcLine },
        { "CD", kSrcCompactDisc },
        { "Synth", kSrcSynthesizer },
        { "PCM", kSrcWaveOut },
        { "Aux", kSrcAnalog },
    };
    for (const ElementRow& row : kByName) {
        if (ContainsNoCase(name, row.element))
            return row.type;
    }
    return kSrcUndefined;
}

// ALSA tells same-named elements apart by index, so a nonzero index is appended to the name: "Mic"
// at index 1 becomes "Mic 1", which keeps the line names distinct.
std::string ElementName(snd_mixer_elem_t* elem)
{
    std::string name = snd_mixer_selem_get_name(elem);
    if (unsigned index = snd_mixer_selem_get_index(elem); index != 0)
        name.append(" ").append(std::to_string(index));
    return name;
}

// Index 0 only, so that "Master" at index 1 is never taken as the master.
bool IsElement(snd_mixer_elem_t* elem, const char* name)
{
    return snd_mixer_selem_get_index(elem) == 0 && std::string_view(snd_mixer_selem_get_name(elem)) == name;
}

bool HasVolume(snd_mixer_elem_t* elem, Dir dir)
{
    return dir == Dir::Playback ? snd_mixer_selem_has_playback_volume(elem) : snd_mixer_selem_has_capture_volume(elem);
}

bool HasSwitch(snd_mixer_elem_t* elem, Dir dir)
{
    return dir == Dir::Playback ? snd_mixer_selem_has_playback_switch(elem) : snd_mixer_selem_has_capture_switch(elem);
}

bool IsStereo(snd_mixer_elem_t* elem, Dir dir)
{
    return dir == Dir::Playback ? snd_mixer_selem_has_playback_channel(elem, SND_MIXER_SCHN_FRONT_RIGHT)
                                : snd_mixer_selem_has_capture_channel(elem, SND_MIXER_SCHN_FRONT_RIGHT);
}

// Owns the snd_mixer_t it is given and closes it on destruction; copying is deleted so the handle
// is never closed twice. The tables built by the constructor do not change afterwards.
class AlsaMixerDevice final : public MixerDevice {
public:
    AlsaMixerDevice(snd_mixer_t* mixer, std::string product)
        : m_mixer(mixer)
        , m_product(std::move(product))
    {
        Build();
    }
    ~AlsaMixerDevice() override { snd_mixer_close(m_mixer); }
    AlsaMixerDevice(const AlsaMixerDevice&) = delete;
    AlsaMixerDevice& operator=(const AlsaMixerDevice&) = delete;

    std::string ProductName() override { return m_product; }
    int DestinationCount() override { return int(m_destinations.size()); }

    bool GetDestination(int destination, MixerLineInfo* pLine) override
    {
        // Only the line's id is added here; connections were already filled in by Build.
        if (destination < 0 || destination >= DestinationCount())
            return false;
        *pLine = m_destinations[destination].line.info;
        // A card's lines keep their element names from one start to the next.
        pLine->id = pLine->name;
        return true;
    }

    bool GetSource(int destination, int source, MixerLineInfo* pLine) override
    {
        if (destination < 0 || destination >= DestinationCount())
            return false;
        const auto& sources = m_destinations[destination].sources;
        if (source < 0 || source >= int(sources.size()))
            return false;
        *pLine = sources[source].info;
        pLine->id = pLine->name;
        return true;
    }

    bool GetLineControls(uint32_t lineId, std::vector<MixerControlInfo>* pControls) override
    {
        // A destination's own line has low byte 0; each of its sources has low byte 1 to 254.
        const Line* line = FindLine(lineId);
        if (!line)
            return false;
        pControls->clear();
        for (size_t index : line->controls)
            pControls->push_back(m_controls[index].info);
        return true;
    }

    bool GetValues(uint32_t controlId, int channels, int items, std::vector<int32_t>* pValues) override;
    bool SetValues(uint32_t controlId, int channels, int items, const std::vector<int32_t>& values) override;

    bool GetItemNames(uint32_t controlId, std::vector<std::string>* pNames) override
    {
        const Control* control = FindControl(controlId);
        if (!control || control->kind != Kind::List)
            return false;
        pNames->clear();
        char name[kMaxItemName + 1] = {};
        for (int i = 0; i < control->info.items; ++i) {
            // Stops at the first entry ALSA cannot name and returns false, leaving the names read
            // before it in pNames.
            if (snd_mixer_selem_get_enum_item_name(control->elem, unsigned(i), kMaxItemName, name) < 0)
                return false;
            pNames->emplace_back(name);
        }
        return true;
    }

private:
    void Build();
    void AddControls(Line* line, snd_mixer_elem_t* elem, Dir dir);
    void AddList(Line* line, snd_mixer_elem_t* elem);
    void AddListSources(Destination* dest, snd_mixer_elem_t* list);

    const Line* FindLine(uint32_t lineId) const
    {
        // Decodes an id such as 0x0203 to destination 1, source 2. Low byte 0 (0x0100, for
        // example) means destination 0's own line, and id 0 finds nothing.
        int destination = int(lineId >> 8) - 1;
        int source = int(lineId & 0xFF) - 1;
        if (destination < 0 || destination >= int(m_destinations.size()))
            return nullptr;
        const Destination& dest = m_destinations[destination];
        if (source < 0)
            return &dest.line;
        return source < int(dest.sources.size()) ? &dest.sources[source] : nullptr;
    }

    const Control* FindControl(uint32_t controlId) const
    {
        // The id is the index into m_controls, so anything past the table's end is unknown.
        return controlId < m_controls.size() ? &m_controls[controlId] : nullptr;
    }

    bool ReadChannel(const Control& control, snd_mixer_selem_channel_id_t channel, int32_t* pValue) const;
    bool WriteChannel(const Control& control, snd_mixer_selem_channel_id_t channel, int32_t value) const;
    bool WriteAll(const Control& control, int32_t value) const;

    snd_mixer_t* m_mixer;
    std::string m_product;
    std::vector<Control> m_controls;
    std::vector<Destination> m_destinations;
};

// Adds at most two controls, volume first and then mute, so a line's controls always list in that
// order.
void AlsaMixerDevice::AddControls(Line* line, snd_mixer_elem_t* elem, Dir dir)
{
    const std::string name = ElementName(elem);
    const bool stereo = IsStereo(elem, dir);
    if (HasVolume(elem, dir)) {
        Control control { elem, dir, Kind::Volume, stereo, 0, {} };
        long minimum = 0;
        long maximum = 0;
        bool joined;
        if (dir == Dir::Playback) {
            snd_mixer_selem_get_playback_volume_range(elem, &minimum, &maximum);
            joined = snd_mixer_selem_has_playback_volume_joined(elem);
        } else {
            snd_mixer_selem_get_capture_volume_range(elem, &minimum, &maximum);
            joined = snd_mixer_selem_has_capture_volume_joined(elem);
        }
        // Faders are shifted to start at 0. A range of -6000..0 gives origin -6000 and maximum
        // 6000, so fader 0 writes -6000. Steps is at least 1 even when the minimum equals the
        // maximum.
        long span = std::clamp(maximum - minimum, 0L, long(INT32_MAX));
        control.origin = minimum;
        // One value covers the whole control when the element is mono or ALSA joins its channels.
        control.info = { uint32_t(m_controls.size()), kCtlVolume, !stereo || joined, 0, 0, int32_t(span),
            int(std::max(span, 1L)), name + " Volume" };
        line->controls.push_back(m_controls.size());
        m_controls.push_back(control);
    }
    if (HasSwitch(elem, dir)) {
        bool joined = dir == Dir::Playback ? snd_mixer_selem_has_playback_switch_joined(elem)
                                           : snd_mixer_selem_has_capture_switch_joined(elem);
        Control control { elem, dir, Kind::Switch, stereo, 0, {} };
        // Range 0..1 with one step: 1 means muted.
        control.info = { uint32_t(m_controls.size()), kCtlMute, !stereo || joined, 0, 0, 1, 1, name + " Mute" };
        line->controls.push_back(m_controls.size());
        m_controls.push_back(control);
    }
}

void AlsaMixerDevice::AddList(Line* line, snd_mixer_elem_t* elem)
{
    int items = snd_mixer_selem_get_enum_items(elem);
    // An enum that reports no items, or more than kMaxListItems, gets no control.
    if (items <= 0 || items > kMaxListItems)
        return;
    Control control { elem, Dir::Capture, Kind::List, false, 0, {} };
    // One selection for every channel, held as a one-hot row of `items` values; minimum and
    // maximum bound the selected index.
    control.info = { uint32_t(m_controls.size()), kCtlMux, true, items, 0, items - 1, items, ElementName(elem) };
    line->controls.push_back(m_controls.size());
    m_controls.push_back(control);
}

// The speakers destination carries the master element and the fixed rows;
// the recording destination carries the "Capture" element and the input
// list, with every other capture element as a source.
void AlsaMixerDevice::Build()
{
    snd_mixer_elem_t* master = nullptr;
    snd_mixer_elem_t* rows[std::size(kPlaybackRows)] = {};
    snd_mixer_elem_t* captureMaster = nullptr;
    snd_mixer_elem_t* list = nullptr;
    std::vector<snd_mixer_elem_t*> captureSources;

    // Gathers everything in one pass first, because a destination's lines are numbered only once
    // it is known which elements exist.
    for (snd_mixer_elem_t* elem = snd_mixer_first_elem(m_mixer); elem; elem = snd_mixer_elem_next(elem)) {
        if (!snd_mixer_selem_is_active(elem))
            continue;
        bool playback = HasVolume(elem, Dir::Playback) || HasSwitch(elem, Dir::Playback);
        bool capture = HasVolume(elem, Dir::Capture) || HasSwitch(elem, Dir::Capture);
        if (playback && IsElement(elem, kMasterElement))
            master = elem;
        for (size_t i = 0; i < std::size(kPlaybackRows); ++i) {
            if (playback && IsElement(elem, kPlaybackRows[i].element))
                rows[i] = elem;
        }
        // An element can be both playback and capture (a "Mic" with both). It then appears under
        // both destinations, with separate controls for each direction.
        if (capture && IsElement(elem, kCaptureElement))
            captureMaster = elem;
        else if (capture && std::string_view(snd_mixer_selem_get_name(elem)) != kCaptureElement
            && int(captureSources.size()) < kMaxLines - 1)
            captureSources.push_back(elem);
        // Only the first capture enum becomes the input list; any later ones are ignored.
        if (!list && snd_mixer_selem_is_enum_capture(elem))
            list = elem;
    }

    bool anyRow = std::any_of(std::begin(rows), std::end(rows), [](auto* elem) { return elem != nullptr; });
    if (master || anyRow) {
        Destination dest;
        // The speakers come first, so they get destination 1 (0x0100) whenever they exist. The
        // recording destination then takes 0x0200, or 0x0100 when there are no speakers.
        uint32_t id = uint32_t(m_destinations.size() + 1) << 8;
        // Two channels unless a master exists and is mono; without a master the line still claims
        // two.
        dest.line.info = { id, kDstSpeakers, master && !IsStereo(master, Dir::Playback) ? 1 : 2, 0,
            master ? kMasterElement : "Playback" };
        if (master)
            AddControls(&dest.line, master, Dir::Playback);
        for (size_t i = 0; i < std::size(kPlaybackRows); ++i) {
            if (!rows[i])
                continue;
            Line line;
            line.info = { id | uint32_t(dest.sources.size() + 1), kPlaybackRows[i].type,
                IsStereo(rows[i], Dir::Playback) ? 2 : 1, 0, ElementName(rows[i]) };
            AddControls(&line, rows[i], Dir::Playback);
            dest.sources.push_back(std::move(line));
        }
        // Set only after the sources have been added, so it counts exactly the lines built.
        dest.line.info.connections = int(dest.sources.size());
        m_destinations.push_back(std::move(dest));
    }

    // A card offering only an input list still gets a recording destination, whose sources are
    // then the list's entries.
    if (captureMaster || list || !captureSources.empty()) {
        Destination dest;
        uint32_t id = uint32_t(m_destinations.size() + 1) << 8;
        dest.line.info
            = { id, kDstWaveIn, captureMaster && !IsStereo(captureMaster, Dir::Capture) ? 1 : 2, 0, kCaptureElement };
        if (captureMaster)
            AddControls(&dest.line, captureMaster, Dir::Capture);
        if (list)
            AddList(&dest.line, list);
        for (snd_mixer_elem_t* elem : captureSources) {
            Line line;
            std::string name = ElementName(elem);
            line.info = { id | uint32_t(dest.sources.size() + 1), CaptureSourceType(name),
                IsStereo(elem, Dir::Capture) ? 2 : 1, 0, name };
            AddControls(&line, elem, Dir::Capture);
            dest.sources.push_back(std::move(line));
        }
        // Runs after the element sources so that AddListSources can skip entries already present
        // under the same name.
        if (list)
            AddListSources(&dest, list);
        dest.line.info.connections = int(dest.sources.size());
        m_destinations.push_back(std::move(dest));
    }
}

// Many cards route recording only through the input list, whose entries
// (often "Mic", "Line", "Internal Mic") have no capture element of their
// own. Each such entry still is a source to choose, so it becomes a line
// without controls.
void AlsaMixerDevice::AddListSources(Destination* dest, snd_mixer_elem_t* list)
{
    int items = std::min(snd_mixer_selem_get_enum_items(list), kMaxListItems);
    char name[kMaxItemName + 1] = {};
    // Stops at the same 254-source limit, counted across element sources and list entries
    // together. A failed name read ends the loop but keeps the lines already added.
    for (int i = 0; i < items && int(dest->sources.size()) < kMaxLines - 1; ++i) {
        if (snd_mixer_selem_get_enum_item_name(list, unsigned(i), kMaxItemName, name) < 0)
            return;
        if (!*name)
            continue;
        // Compared ignoring case, so a "Mic" entry is not added again when a "MIC" capture element
        // already exists.
        bool known = std::any_of(dest->sources.begin(), dest->sources.end(),
            [&](const Line& line) { return EqualsNoCase(line.info.name, name); });
        if (known)
            continue;
        Line line;
        // These lines have no controls of their own. Choosing one is done through the
        // destination's list control, whose item has the same name.
        line.info
            = { dest->line.info.lineId | uint32_t(dest->sources.size() + 1), CaptureSourceType(name), 2, 0, name };
        dest->sources.push_back(std::move(line));
    }
}

// The value is stored even when ALSA reports an error; the false return is what tells the caller
// not to use it.
bool AlsaMixerDevice::ReadChannel(const Control& control, snd_mixer_selem_channel_id_t channel, int32_t* pValue) const
{
    int on = 0;
    long volume = 0;
    int rc;
    if (control.kind == Kind::Switch) {
        rc = control.dir == Dir::Playback ? snd_mixer_selem_get_playback_switch(control.elem, channel, &on)
                                          : snd_mixer_selem_get_capture_switch(control.elem, channel, &on);
        // ALSA's switch says "sound on"; ours says "muted".
        *pValue = on ? 0 : 1;
        return rc >= 0;
    }
    rc = control.dir == Dir::Playback ? snd_mixer_selem_get_playback_volume(control.elem, channel, &volume)
                                      : snd_mixer_selem_get_capture_volume(control.elem, channel, &volume);
    *pValue = int32_t(std::clamp(volume - control.origin, 0L, long(control.info.maximum)));
    return rc >= 0;
}

bool AlsaMixerDevice::WriteChannel(const Control& control, snd_mixer_selem_channel_id_t channel, int32_t value) const
{
    if (control.kind == Kind::Switch) {
        // A nonzero value (muted) turns ALSA's switch off.
        int on = value ? 0 : 1;
        return (control.dir == Dir::Playback ? snd_mixer_selem_set_playback_switch(control.elem, channel, on)
                                             : snd_mixer_selem_set_capture_switch(control.elem, channel, on))
            >= 0;
    }
    long volume = control.origin + std::clamp(value, 0, control.info.maximum);
    return (control.dir == Dir::Playback ? snd_mixer_selem_set_playback_volume(control.elem, channel, volume)
                                         : snd_mixer_selem_set_capture_volume(control.elem, channel, volume))
        >= 0;
}

// Sets every channel the element has, surround channels included, not just the front pair.
bool AlsaMixerDevice::WriteAll(const Control& control, int32_t value) const
{
    if (control.kind == Kind::Switch) {
        int on = value ? 0 : 1;
        return (control.dir == Dir::Playback ? snd_mixer_selem_set_playback_switch_all(control.elem, on)
                                             : snd_mixer_selem_set_capture_switch_all(control.elem, on))
            >= 0;
    }
    long volume = control.origin + std::clamp(value, 0, control.info.maximum);
    return (control.dir == Dir::Playback ? snd_mixer_selem_set_playback_volume_all(control.elem, volume)
                                         : snd_mixer_selem_set_capture_volume_all(control.elem, volume))
        >= 0;
}

bool AlsaMixerDevice::GetValues(uint32_t controlId, int channels, int items, std::vector<int32_t>* pValues)
{
    const Control* control = FindControl(controlId);
    if (!control)
        return false;
    // Take in what other programs changed since the last look.
    snd_mixer_handle_events(m_mixer);
    // Reports the selected entry as a 1 among zeros. If ALSA's index is out of range, every value
    // is 0.
    if (control->kind == Kind::List) {
        if (channels != 1 || items != control->info.items)
            return false;
        unsigned selected = 0;
        if (snd_mixer_selem_get_enum_item(control->elem, SND_MIXER_SCHN_FRONT_LEFT, &selected) < 0)
            return false;
        pValues->assign(size_t(items), 0);
        if (selected < unsigned(items))
            (*pValues)[selected] = 1;
        return true;
    }
    if (channels < 1 || channels > 2 || items > 1)
        return false;
    int32_t left = 0;
    int32_t right = 0;
    if (!ReadChannel(*control, SND_MIXER_SCHN_FRONT_LEFT, &left))
        return false;
    // A mono control mirrors its left value, so asking for two channels yields the same number
    // twice.
    right = left;
    if (control->stereo && !ReadChannel(*control, SND_MIXER_SCHN_FRONT_RIGHT, &right))
        return false;
    if (channels == 2) {
        *pValues = { left, right };
        return true;
    }
    // One value for the whole control: the loudest channel, and a switch is
    // muted only when every channel is.
    *pValues = { control->kind == Kind::Switch ? std::min(left, right) : std::max(left, right) };
    return true;
}

bool AlsaMixerDevice::SetValues(uint32_t controlId, int channels, int items, const std::vector<int32_t>& values)
{
    const Control* control = FindControl(controlId);
    // Expects channels × max(items, 1) values, so a non-list control needs at least one value per
    // channel.
    if (!control || channels < 1 || values.size() < size_t(channels) * size_t(std::max(items, 1)))
        return false;
    if (control->kind == Kind::List) {
        if (channels != 1 || items != control->info.items)
            return false;
        // The first nonzero entry is the one chosen: {0, 0, 1, 0} selects item 2. A row of all
        // zeros is refused.
        auto it = std::find_if(values.begin(), values.begin() + items, [](int32_t v) { return v != 0; });
        if (it == values.begin() + items)
            return false;
        unsigned item = unsigned(it - values.begin());
        if (snd_mixer_selem_set_enum_item(control->elem, SND_MIXER_SCHN_FRONT_LEFT, item) < 0)
            return false;
        // A list kept per channel follows the left one; a mono list refuses this.
        (void)snd_mixer_selem_set_enum_item(control->elem, SND_MIXER_SCHN_FRONT_RIGHT, item);
        return true;
    }
    if (channels > 2 || items > 1)
        return false;
    // A single value, or any value for a mono element, is written to every channel at once.
    if (channels == 1 || !control->stereo)
        return WriteAll(*control, values[0]);
    // Surround, centre and bass channels follow the louder front side, so a
    // fade on a many-channel card fades all of them.
    int32_t louder = control->kind == Kind::Switch ? std::min(values[0], values[1]) : std::max(values[0], values[1]);
    // The order matters: WriteAll sets every channel to the louder level first, then left and
    // right are overwritten with their own values. For a switch "louder" is the lower value, so
    // {1, 0} unmutes everything and then mutes only the left.
    return WriteAll(*control, louder) && WriteChannel(*control, SND_MIXER_SCHN_FRONT_LEFT, values[0])
        && WriteChannel(*control, SND_MIXER_SCHN_FRONT_RIGHT, values[1]);
}

// Falls back to the device string itself (such as "hw:1") when the card info cannot be read or its
// name is empty.
std::string CardName(snd_mixer_t* mixer, const std::string& device)
{
    snd_hctl_t* hctl = nullptr;
    std::string name = device;
    snd_ctl_card_info_t* info = nullptr;
    // If the hctl lookup fails, no info is allocated, so there is nothing to free on that early
    // return.
    if (snd_mixer_get_hctl(mixer, device.c_str(), &hctl) < 0 || snd_ctl_card_info_malloc(&info) < 0)
        return name;
    if (snd_ctl_card_info(snd_hctl_ctl(hctl), info) >= 0 && *snd_ctl_card_info_get_name(info))
        name = snd_ctl_card_info_get_name(info);
    snd_ctl_card_info_free(info);
    return name;
}

constexpr const char* kDefaultDevice = "default";

class AlsaMixerSystem final : public MixerSystem {
public:
    // Enumerates the cards afresh on every call, so a card that arrives or leaves changes the
    // count.
    int MixerCount() override { return int(DeviceNames().size()); }

    // Wave devices and mixers share one numbering, so a valid wave device number is also its
    // mixer's number.
    int MixerOfWaveOut(int waveOutDevice) override
    {
        return waveOutDevice >= 0 && waveOutDevice < MixerCount() ? waveOutDevice : -1;
    }
    int MixerOfWaveIn(int waveInDevice) override { return MixerOfWaveOut(waveInDevice); }

protected:
    std::unique_ptr<MixerDevice> OpenDevice(int mixerId) override
    {
        // The default is always mixer 0; opening it is how it is counted.
        std::string device = kDefaultDevice;
        // Any other id is looked up by position in DeviceNames, which repeats the card scan.
        if (mixerId != 0) {
            std::vector<std::string> names = DeviceNames();
            if (mixerId < 0 || mixerId >= int(names.size()))
                return nullptr;
            device = names[size_t(mixerId)];
        }
        snd_mixer_t* mixer = nullptr;
        if (snd_mixer_open(&mixer, 0) < 0)
            return nullptr;
        // Attaching, registering the simple-element layer and loading must happen in this order
        // before any element can be seen. If any step fails, the handle is closed before
        // returning.
        if (snd_mixer_attach(mixer, device.c_str()) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0
            || snd_mixer_load(mixer) < 0) {
            snd_mixer_close(mixer);
            // A failed open clears the remembered answer, so the next count tries the default
            // again.
            if (device == kDefaultDevice)
                m_defaultOpens = Answer::Unknown;
            return nullptr;
        }
        if (device == kDefaultDevice)
            m_defaultOpens = Answer::Yes;
        return std::make_unique<AlsaMixerDevice>(mixer, CardName(mixer, device));
    }

private:
    // Only success is remembered; there is deliberately no "No" state.
    enum class Answer { Unknown, Yes };

    // The system default first, then each card. Without any card the default
    // still counts when it opens (a sound server behind the ALSA plugin).
    // Each try through such a plugin is a new connection to the server, and
    // a start-up counts the mixers a dozen times, so a default that opened
    // is remembered until opening it as a mixer fails. The try is the
    // default's own handle: a MixerHold on this thread keeps it for the
    // openings that follow, so counting costs the start no connection of
    // its own.
    std::vector<std::string> DeviceNames()
    {
        std::vector<std::string> names { kDefaultDevice };
        // snd_card_next begins from -1 and sets card to -1 when no cards remain, which ends the
        // loop, as does an error.
        for (int card = -1; snd_card_next(&card) >= 0 && card >= 0;)
            names.push_back("hw:" + std::to_string(card));
        // With cards present, the default is listed without being opened. With no cards, a default
        // that cannot be opened leaves zero mixers.
        if (names.size() == 1 && m_defaultOpens != Answer::Yes && !OpenUncounted(0))
            return {};
        return names;
    }

    // Mixers are counted and opened on more than one thread.
    std::atomic<Answer> m_defaultOpens { Answer::Unknown };
};

} // namespace

// A function-local static, built on first use with the language's thread-safe initialisation, and
// alive until the program ends.
MixerSystem& MixerSystem::Default()
{
    static AlsaMixerSystem system;
    return system;
}

} // namespace platform
