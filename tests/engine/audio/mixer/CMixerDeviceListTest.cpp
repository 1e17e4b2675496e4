/*
 * Drives CMixerDeviceList against a fake mixer system of two cards. The tests check that
 * enumeration keeps only the card that records, and that a recording line is chosen either through
 * mute switches or through an input list control. They also check that volumes and switch states
 * are read, written, saved and restored on the selected line. Each test builds a Cards fixture and
 * calls EnumCaptureMixers, then SelectMixer, before any line call; calls made earlier, after Close
 * or with indexes out of range give zero, -1 or an empty name.
 */
#include "engine/audio/mixer/CMixerDeviceList.h"

#include "fakes/FakeMixer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace platform::mixer;

// Index of the recording card's only destination, used both for the model's destination and for
// the fake card's.
constexpr int kRecord = 0;

// A playback-only card, then a recording card: destination "Recording"
// with its own fader and mute, sources Mic, Line In and Stereo Mix, each
// with a volume and a mute switch (Stereo Mix has no volume).
struct Cards {
    FakeMixerSystem system;
    FakeMixerCard* rec = nullptr;

    // A listType of zero builds no list control, so selection falls to the mute switches; kCtlMux
    // or kCtlMixer adds one whose entries name the three sources in order.
    explicit Cards(uint32_t listType = 0)
    {
        FakeMixerCard& play = system.AddCard("Playback Only");
        play.AddDestination(kDstSpeakers, "Speakers", 2);
        play.AddControl(0, -1, kCtlVolume, 100, false);

        rec = &system.AddCard("Scripted Card");
        rec->AddDestination(kDstWaveIn, "Recording", 2);
        rec->AddControl(kRecord, -1, kCtlVolume, 1000, false);
        rec->AddControl(kRecord, -1, kCtlMute, 1, true);
        rec->AddControl(kRecord, -1, 0x30000000, 1, true); // a class the model drops
        // Added after every other destination control, so List() reads this one as
        // controls.back().
        if (listType)
            rec->AddControl(kRecord, -1, listType, 2, true, { "Mic", "Line In", "Stereo Mix" });
        for (const char* name : { "Mic", "Line In" }) {
            int s = rec->AddSource(kRecord, kSrcMicrophone, name, 2);
            rec->AddControl(kRecord, s, kCtlVolume, 1000, false);
            rec->AddControl(kRecord, s, kCtlMute, 1, true);
        }
        int mix = rec->AddSource(kRecord, kSrcWaveOut, "Stereo Mix", 2);
        // This mute is added with false and holds a value per channel, which is why Mute(3)
        // compares two values while the other mutes compare one.
        rec->AddControl(kRecord, mix, kCtlMute, 1, false);
    }

    // Source index in the model: the pseudo source for the fader comes first.
    std::vector<int32_t>& Mute(int source) { return rec->Control(kRecord, source - 1, kCtlMute)->values; }
    // Without a list type, back() is the dropped-class control instead, so only the list tests
    // call this.
    std::vector<int32_t> List() { return rec->destinations[kRecord].line.controls.back().values; }
};

std::string NameOf(std::function<void(std::string*)> get)
{
    // No getter writes this preset, so an expected empty name shows that the getter cleared the
    // string rather than leaving it.
    std::string name = "unset";
    get(&name);
    return name;
}

TEST(CMixerDeviceList, ListsOnlyMixersThatRecordAndBuildsTheirLines)
{
    Cards c;
    CMixerDeviceList list(c.system);
    EXPECT_EQ(NameOf([&](auto* p) { list.GetDestinationName(0, p); }), "");
    EXPECT_EQ(NameOf([&](auto* p) { list.GetMixerName(p); }), "");
    EXPECT_EQ(list.GetDestinationCount(), 0);

    // Only the second card has a recording destination, so one of the two cards is listed.
    ASSERT_EQ(list.EnumCaptureMixers(), 1);
    ASSERT_EQ(list.GetMixerCount(), 1);
    EXPECT_EQ(NameOf([&](auto* p) { list.GetMixerNameAt(0, p); }), "Scripted Card");
    EXPECT_EQ(NameOf([&](auto* p) { list.GetMixerNameAt(1, p); }), "");
    // FindWaveInMixer maps a system device index to a list index: device 1 is list entry 0, while
    // the playback-only device 0 and a device past the end give -1.
    EXPECT_EQ(list.FindWaveInMixer(1), 0);
    EXPECT_EQ(list.FindWaveInMixer(0), -1);
    EXPECT_EQ(list.FindWaveInMixer(7), -1);

    EXPECT_EQ(list.SelectMixer(1), 0);
    ASSERT_EQ(list.SelectMixer(0), 1);
    EXPECT_EQ(NameOf([&](auto* p) { list.GetMixerName(p); }), "Scripted Card");
    ASSERT_EQ(list.GetDestinationCount(), 1);
    EXPECT_EQ(NameOf([&](auto* p) { list.GetDestinationName(0, p); }), "Recording");
    // Four sources: the destination's own fader as pseudo source 0, then the card's three sources.
    ASSERT_EQ(list.GetSourceCount(0), 4);
    std::vector<std::string> names;
    for (int s = 0; s < 4; ++s)
        names.push_back(NameOf([&](auto* p) { list.GetSourceName(0, s, p); }));
    EXPECT_EQ(names, (std::vector<std::string> { "Recording", "Mic", "Line In", "Stereo Mix" }));
    EXPECT_EQ(NameOf([&](auto* p) { list.GetSourceName(0, 4, p); }), "");
    EXPECT_EQ(NameOf([&](auto* p) { list.GetSourceName(1, 0, p); }), "");
    EXPECT_EQ(list.GetSourceCount(-1), 0);

    // After Close every query answers as it did before enumeration.
    list.Close();
    EXPECT_EQ(list.GetDestinationCount(), 0);
    EXPECT_EQ(list.GetSourceCount(0), 0);
    EXPECT_EQ(list.SelectSourceLine(1, 0), 0);

    FakeMixerSystem none;
    CMixerDeviceList empty(none);
    EXPECT_EQ(empty.EnumCaptureMixers(), 0);
    EXPECT_EQ(empty.SelectMixer(0), 0);
}

TEST(CMixerDeviceList, WithoutAListSelectionMutesEveryOtherSource)
{
    Cards c;
    CMixerDeviceList list(c.system);
    ASSERT_EQ(list.EnumCaptureMixers(), 1);
    ASSERT_EQ(list.SelectMixer(0), 1);

    // Choosing Line In (model 2) unmutes it and mutes Mic and both channels of Stereo Mix.
    EXPECT_EQ(list.SelectSourceLine(2, 0), 1);
    EXPECT_EQ(c.Mute(1), (std::vector<int32_t> { 1 }));
    EXPECT_EQ(c.Mute(2), (std::vector<int32_t> { 0 }));
    EXPECT_EQ(c.Mute(3), (std::vector<int32_t> { 1, 1 }));
    // The destination's own mute is not a source's and stays as it was.
    EXPECT_EQ(c.rec->Control(kRecord, -1, kCtlMute)->writes, 0);

    // The destination's own level: every source is heard.
    EXPECT_EQ(list.SelectSourceLine(0, 0), 1);
    EXPECT_EQ(c.Mute(1), (std::vector<int32_t> { 0 }));
    EXPECT_EQ(c.Mute(3), (std::vector<int32_t> { 0, 0 }));

    // A source without a fader is selected but gives no volume.
    EXPECT_EQ(list.SelectSourceLine(3, 0), 0);
    EXPECT_EQ(c.Mute(1), (std::vector<int32_t> { 1 }));
    EXPECT_EQ(c.Mute(3), (std::vector<int32_t> { 0, 0 }));
    EXPECT_EQ(list.GetSourceVolume(), 0);
    list.SetSourceVolume(5);

    // Source 9 is past the end and destination 1 does not exist, so both calls return 0.
    EXPECT_EQ(list.SelectSourceLine(9, 0), 0);
    EXPECT_EQ(list.SelectSourceLine(0, 1), 0);
}

TEST(CMixerDeviceList, SelectsThroughTheInputListAndLeavesTheSwitchesAlone)
{
    Cards single(kCtlMux);
    CMixerDeviceList list(single.system);
    ASSERT_EQ(list.EnumCaptureMixers(), 1);
    ASSERT_EQ(list.SelectMixer(0), 1);
    EXPECT_EQ(list.SelectSourceLine(2, 0), 1);
    // The list holds one flag per entry in entry order, so Line In, the second entry, gives 0, 1,
    // 0.
    EXPECT_EQ(single.List(), (std::vector<int32_t> { 0, 1, 0 }));
    EXPECT_EQ(list.SelectSourceLine(3, 0), 0);
    EXPECT_EQ(single.List(), (std::vector<int32_t> { 0, 0, 1 }));
    for (int s = 1; s <= 3; ++s)
        EXPECT_EQ(single.rec->Control(kRecord, s - 1, kCtlMute)->writes, 0);
    // "Recording" is no entry of the list: a single-select list keeps its choice.
    list.SelectSourceLine(0, 0);
    EXPECT_EQ(single.List(), (std::vector<int32_t> { 0, 0, 1 }));

    // A multi-select list is set to every entry when the destination's own level is chosen, but to
    // a single entry when a source is chosen.
    Cards multiple(kCtlMixer);
    CMixerDeviceList mixed(multiple.system);
    ASSERT_EQ(mixed.EnumCaptureMixers(), 1);
    ASSERT_EQ(mixed.SelectMixer(0), 1);
    mixed.SelectSourceLine(1, 0);
    EXPECT_EQ(multiple.List(), (std::vector<int32_t> { 1, 0, 0 }));
    mixed.SelectSourceLine(0, 0);
    EXPECT_EQ(multiple.List(), (std::vector<int32_t> { 1, 1, 1 }));
}

TEST(CMixerDeviceList, SourceVolumeIsTheSelectedFaderAsOneValue)
{
    Cards c;
    CMixerDeviceList list(c.system);
    ASSERT_EQ(list.EnumCaptureMixers(), 1);
    ASSERT_EQ(list.SelectMixer(0), 1);
    // No line is selected yet, so there is no fader to read.
    EXPECT_EQ(list.GetSourceVolume(), 0);
    ASSERT_EQ(list.SelectSourceLine(1, 0), 1);
    c.rec->Control(kRecord, 0, kCtlVolume)->values = { 200, 700 };
    // The fader is read as one value: channels 200 and 700 read as 700, not as their mean of 450.
    EXPECT_EQ(list.GetSourceVolume(), 700);
    list.SetSourceVolume(300);
    // Writing spreads the one value to both channels.
    EXPECT_EQ(c.rec->Control(kRecord, 0, kCtlVolume)->values, (std::vector<int32_t> { 300, 300 }));

    ASSERT_EQ(list.SelectSourceLine(0, 0), 1);
    list.SetSourceVolume(900);
    EXPECT_EQ(c.rec->Control(kRecord, -1, kCtlVolume)->values, (std::vector<int32_t> { 900, 900 }));
}

TEST(CMixerDeviceList, SavesAndRestoresEverySourceSwitchInOrder)
{
    Cards c;
    CMixerDeviceList list(c.system);
    ASSERT_EQ(list.EnumCaptureMixers(), 1);
    std::vector<int> saved { 9, 9 };
    // Before SelectMixer there are no lines to save from.
    EXPECT_EQ(list.SaveSwitchStates(0, &saved), 0);
    ASSERT_EQ(list.SelectMixer(0), 1);

    c.Mute(1) = { 1 };
    c.Mute(2) = { 0 };
    c.Mute(3) = { 1, 1 };
    ASSERT_EQ(list.SaveSwitchStates(0, &saved), 1);
    // One entry per source switch, in source order, with the vector resized over the preset 9s;
    // Stereo Mix's two channels count as one value.
    EXPECT_EQ(saved, (std::vector<int> { 1, 0, 1 }));
    EXPECT_EQ(list.SaveSwitchStates(1, &saved), 0);

    list.SelectSourceLine(3, 0);
    EXPECT_EQ(c.Mute(1), (std::vector<int32_t> { 1 }));
    EXPECT_EQ(c.Mute(2), (std::vector<int32_t> { 1 }));
    EXPECT_EQ(c.Mute(3), (std::vector<int32_t> { 0, 0 }));
    ASSERT_EQ(list.RestoreSwitchStates(0, saved), 1);
    EXPECT_EQ(c.Mute(1), (std::vector<int32_t> { 1 }));
    EXPECT_EQ(c.Mute(2), (std::vector<int32_t> { 0 }));
    EXPECT_EQ(c.Mute(3), (std::vector<int32_t> { 1, 1 }));

    // A short list restores what it holds; a value that is no switch state ends it.
    ASSERT_EQ(list.RestoreSwitchStates(0, { 0 }), 1);
    EXPECT_EQ(c.Mute(1), (std::vector<int32_t> { 0 }));
    EXPECT_EQ(c.Mute(2), (std::vector<int32_t> { 0 }));
    ASSERT_EQ(list.RestoreSwitchStates(0, { 1, 7, 1 }), 1);
    EXPECT_EQ(c.Mute(1), (std::vector<int32_t> { 1 }));
    EXPECT_EQ(c.Mute(2), (std::vector<int32_t> { 0 }));
    EXPECT_EQ(c.Mute(3), (std::vector<int32_t> { 1, 1 }));
    EXPECT_EQ(list.RestoreSwitchStates(3, saved), 0);
}

struct SByIdCase {
    const char* id; // stored
    int source; // stored number
    int selected;
    // What the call reports about the stored line.
    CMixerDeviceList::StoredLine found;
};

class CMixerDeviceListById : public testing::TestWithParam<SByIdCase> { };

// A stored line is found by its id wherever it stands now; one that is gone
// is never taken for what now stands at its number.
TEST_P(CMixerDeviceListById, SelectsTheStoredLineWhereverItStandsAndNeverAnotherInput)
{
    Cards c;
    CMixerDeviceList list(c.system);
    ASSERT_EQ(list.EnumCaptureMixers(), 1);
    ASSERT_EQ(list.SelectMixer(0), 1);
    // Preset to Found, so a row expecting Missing shows that the call wrote it.
    CMixerDeviceList::StoredLine found = CMixerDeviceList::StoredLine::Found;
    (void)list.SelectSourceLineById(GetParam().id, GetParam().source, 0, &found);
    EXPECT_EQ(found, GetParam().found);
    EXPECT_EQ(list.GetCurrentSource(), GetParam().selected);
    // The selected source ends unmuted; Stereo Mix's mute has two channels, the others one.
    EXPECT_EQ(c.Mute(GetParam().selected), (std::vector<int32_t>(GetParam().selected == 3 ? 2 : 1, 0)));
    // A card cannot wait for a line: what it records is what it says.
    std::string id;
    list.GetSourceId(0, GetParam().selected, &id);
    EXPECT_EQ(list.GetCurrentSourceId(), id);
    // On this fake card a source's id is its name, which the Line In row also relies on.
    EXPECT_EQ(list.FindSource(0, "Stereo Mix"), 3);
}

// The USB Mic row names no source on the card; it ends on Stereo Mix (3) rather than on Line In,
// which stands at its stored number 2.
INSTANTIATE_TEST_SUITE_P(Rows, CMixerDeviceListById,
    testing::Values(SByIdCase { "Line In", 1, 2, CMixerDeviceList::StoredLine::Found },
        SByIdCase { "USB Mic", 2, 3, CMixerDeviceList::StoredLine::Missing },
        SByIdCase { "", 2, 2, CMixerDeviceList::StoredLine::Found }));

} // namespace
