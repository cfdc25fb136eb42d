// The browser's texts and lists of a stored system, the k-th set bit of a map, and the editor's
// updates, wrap-around, OK and Cancel on a model.
#include <gtest/gtest.h>

#include "plugin/mpt1327/MPT1327Browse.h"
#include "plugin/mpt1327/MPT1327Database.h"
#include "plugin/frame/SystemBrowse.h"
#include "tests/support/TestSupport.h"
#include "tests/plugin/frame/db/RecordedNotices.h"

namespace {

// Every field is set so that each browse text has something to show. The heard radios are stored
// out of sorted order (0x00C8 before 0x0064), and the last one has prefix 0x7F and an empty alias.
TMPT1327SystemRecord System(int32_t base, uint16_t step)
{
    TMPT1327SystemRecord r;
    r.SystemIdentity = 0x2A51;
    r.BaseFrequency = base;
    r.ChannelSize = step;
    r.ControlChannelFrequency = 450012500;
    r.Description = "Harbour net";
    SetMapBit(r.ControlChannelMap, 20);
    SetMapBit(r.ControlChannelMap, 33);
    SetMapBit(r.TrafficChannelMap, 3);
    SetMapBit(r.TrafficChannelMap, 17);
    SetMapBit(r.PrefixMap, 0x7F);
    SetMapBit(r.PrefixMap, 0x01);
    r.GroupAliases[1] = "Taxi";
    r.HeardRadios = {{0x00C8, 1, "Car 2"}, {0x0064, 1, "Car 1"}, {0x1FFF, 0x7F, ""}};
    return r;
}

TEST(MPT1327Browse, ItemsAndTextsOfAStoredSystem)
{
    struct Case {
        int32_t base;
        uint16_t step;
        std::string baseText, index, chanSize;
        std::vector<std::string> control, traffic;
    };
    // A frequency text is base + channel × step: channel 20 is 449512500 + 20 × 25000 = 450012500,
    // shown as "450.0125". The index is the control frequency's distance from the base in steps:
    // (450012500 − 449512500) / 25000 = 20. In the second case (450012500 − 449762500) / 12500 is
    // also 20, while channel 33 moves to 449762500 + 33 × 12500 = 450175000.
    const Case cases[] = {
        {449512500, 25000, "449.5125 MHz", "20", "25.0000 kHz ", {"20 - 450.0125", "33 - 450.3375"},
         {"3 - 449.5875", "17 - 449.9375"}},
        {449762500, 12500, "449.7625 MHz", "20", "12.5000 kHz ", {"20 - 450.0125", "33 - 450.1750"},
         {"3 - 449.8000", "17 - 449.9750"}},
        // Base not known: numbers only, no base and no index.
        {-1, 25000, "", "", "25.0000 kHz ", {"20", "33"}, {"3", "17"}},
        // A channel step of 0 from a damaged record: no frequencies and no index, nothing divides.
        {449512500, 0, "449.5125 MHz", "", "0.0000 kHz ", {"20", "33"}, {"3", "17"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        // Each case builds a fresh record, so no case sees another's values.
        const TOrvBrowseView v = MPT1327BrowseView(System(c.base, c.step));
        EXPECT_EQ(v.Description, "Harbour net");
        EXPECT_EQ(v.BaseFreq, c.baseText);
        EXPECT_EQ(v.CtrlChanFreq, "450.0125 MHz");
        EXPECT_EQ(v.CtrlChanIdx, c.index);
        EXPECT_EQ(v.ChanSize, c.chanSize);
        EXPECT_EQ(v.CtrlChans, c.control);
        EXPECT_EQ(v.TrafficChans, c.traffic);
        // Groups come from the prefix map in ascending bit order, each with its alias. Prefix 0x7F
        // has no alias, so its text ends in "- ".
        EXPECT_EQ(v.HeardGroups, (std::vector<std::string>{"01 - Taxi", "7F - "}));
        // Radios are listed as "PP:IIII - alias", sorted by prefix and then by identity. This puts
        // 0x0064 before 0x00C8 although the record holds them the other way round.
        EXPECT_EQ(v.HeardRadios, (std::vector<std::string>{"01:0064 - Car 1", "01:00C8 - Car 2", "7F:1FFF - "}));
    }
    // No control-channel frequency: neither frequency nor index.
    TMPT1327SystemRecord none = System(449512500, 25000);
    none.ControlChannelFrequency = 0;
    EXPECT_EQ(MPT1327BrowseView(none).CtrlChanFreq, "");
    EXPECT_EQ(MPT1327BrowseView(none).CtrlChanIdx, "");
}

TEST(MPT1327Browse, TheKthSetBitAndItsFrequency)
{
    // 128 bytes hold 1024 channel bits. Bits 0, 9 and 1023 are the first, a middle and the last.
    std::array<uint8_t, 128> map{};
    for (unsigned n : {0u, 9u, 1023u})
        SetMapBit(map, n);
    // k is zero-based and the result is the bit's number. k = 2 gives 1023, and k = 3, past the
    // last set bit, gives -1.
    EXPECT_EQ(BrowseNthSetBit(map.data(), map.size(), 0), 0);
    EXPECT_EQ(BrowseNthSetBit(map.data(), map.size(), 1), 9);
    EXPECT_EQ(BrowseNthSetBit(map.data(), map.size(), 2), 1023);
    EXPECT_EQ(BrowseNthSetBit(map.data(), map.size(), 3), -1);

    const TMPT1327SystemRecord known = System(449512500, 25000);
    // Index 1 picks the second set control bit, 33, giving 449512500 + 33 × 25000. Index 2 has no
    // bit behind it.
    EXPECT_EQ(MPT1327ControlChannelFrequency(known, 1), 449512500 + 33 * 25000);
    EXPECT_EQ(MPT1327ControlChannelFrequency(known, 2), -1);
    // Unknown base or step: no frequency to tune to (not n * step - 1).
    EXPECT_EQ(MPT1327ControlChannelFrequency(System(-1, 25000), 0), -1);
    EXPECT_EQ(MPT1327ControlChannelFrequency(System(449512500, 0), 0), -1);
}

TEST(MPT1327Editor, UpdatesWrapAroundAndOnlyOKStoresThem)
{
    const TMPT1327SystemRecord original = System(449512500, 25000);
    TMPT1327SystemRecord record = original;
    // The editor works on its own copy, so nothing reaches record before Apply; the later
    // comparison with original depends on this.
    TMPT1327Editor ed(record);
    // There is one group row for each prefix 0 to 127, whether or not that prefix was heard.
    ASSERT_EQ(ed.GroupItems.size(), 128u);
    EXPECT_EQ(ed.GroupItems[1], "01 - Taxi");
    EXPECT_EQ(ed.GroupItems[127], "7F - ");

    // Enter on row 127 writes it and moves to row 0.
    ed.GroupListClick(127);
    ed.GroupEdit = "Fleet";
    // Row 0 has no alias, so after the wrap the edit box is loaded empty.
    ed.GroupUpdate();
    EXPECT_EQ(ed.GroupItems[127], "7F - Fleet");
    EXPECT_EQ(ed.GroupSelected, 0);
    EXPECT_EQ(ed.GroupEdit, "");
    ed.GroupListClick(1);
    EXPECT_EQ(ed.GroupEdit, "Taxi");
    // GroupClear only empties the edit box. Row 1 keeps "Taxi", as Apply shows below.
    ed.GroupClear();
    EXPECT_EQ(ed.GroupEdit, "");

    // Station aliases: the last row wraps to the first.
    ASSERT_EQ(ed.RadioItems.size(), 3u);
    // The rows are in sorted order: row 2 is 7F:1FFF, and row 0, reached by the wrap, is 01:0064,
    // whose alias "Car 1" fills the edit box.
    ed.RadioListClick(2);
    ed.RadioEdit = "Base";
    ed.RadioUpdate();
    EXPECT_EQ(ed.RadioItems[2], "7F:1FFF - Base");
    EXPECT_EQ(ed.RadioSelected, 0);
    EXPECT_EQ(ed.RadioEdit, "Car 1");

    // Nothing selected: an update does nothing.
    TMPT1327Editor idle(record);
    idle.GroupEdit = "x";
    idle.GroupUpdate();
    idle.RadioUpdate();
    // A fresh editor on the same record gives the expected rows, so any change made by the idle
    // updates would show here.
    EXPECT_EQ(idle.GroupItems, TMPT1327Editor(record).GroupItems);

    // Cancel: the record is as it was. OK: all 128 group aliases as the list shows them.
    EXPECT_EQ(record, original);
    ed.Description = "Harbour net, north";
    // Apply writes rows back to their stations, not by row position. Row 2 (7F:1FFF) lands in
    // HeardRadios[2] and row 0 (01:0064) in HeardRadios[1], the record's own order.
    // GroupAliases[5] was never set and stays empty.
    ed.Apply(record);
    EXPECT_EQ(record.Description, "Harbour net, north");
    EXPECT_EQ(record.GroupAliases[127], "Fleet");
    EXPECT_EQ(record.GroupAliases[1], "Taxi");
    EXPECT_EQ(record.GroupAliases[5], "");
    EXPECT_EQ(record.HeardRadios[2].Alias, "Base");
    EXPECT_EQ(record.HeardRadios[1].Alias, "Car 1");
}

TEST(MPT1327Editor, AnAliasNamingAnotherStationStaysWithItsOwn)
{
    TMPT1327SystemRecord record = System(449512500, 25000);
    // 01:0064 comes first in the heard list; 01:00C8's new alias names it.
    record.HeardRadios = {{0x0064, 1, "Car 1"}, {0x00C8, 1, "Car 2"}};
    TMPT1327Editor ed(record);
    // Here the stored order matches the sorted order, so row 1 is 01:00C8.
    ed.RadioListClick(1);
    ASSERT_EQ(ed.RadioEdit, "Car 2");
    ed.RadioEdit = "relay for 01:0064";
    ed.RadioUpdate();
    // Apply must keep the text with the row's own station, even though the text contains another
    // station's label.
    ed.Apply(record);
    EXPECT_EQ(record.HeardRadios[0].Alias, "Car 1");
    EXPECT_EQ(record.HeardRadios[1].Alias, "relay for 01:0064");
}

TEST(MPT1327Browse, ReadsIdentitiesAndEntriesWithoutCreatingOrReporting)
{
    testsupport::TempDir dir;
    RecordedNotices notices;
    const auto file = dir / "MPT1327.MEM";
    // A plain reader over the MPT1327 layout, separate from the database object that writes the
    // file.
    TSystemDatabase reader(MPT1327Layout(), file);
    reader.SetReport(&notices);
    // ids starts non-empty so the test can show that a failed read clears it.
    std::vector<uint16_t> ids{1};
    // The file does not exist yet. The reader must report dsCantOpen without creating it.
    EXPECT_EQ(reader.ReadIdentities(ids), TDatabaseStatus::dsCantOpen);
    EXPECT_TRUE(ids.empty());
    EXPECT_FALSE(std::filesystem::exists(file));

    // An empty database: no systems.
    TMPT1327Database db(file);
    db.SetReport(&notices);
    ASSERT_EQ(db.OpenDatabase(), TDatabaseStatus::dsCreated);
    EXPECT_EQ(reader.ReadIdentities(ids), TDatabaseStatus::dsOk);
    EXPECT_TRUE(ids.empty());

    TMPT1327Channels ch;
    ch.TunedFrequency = 450012500;
    for (uint16_t id : {0x0300, 0x0100, 0x0200}) {
        // Each SelectSystem saves the system selected before it, and SaveSystem saves the last
        // one, so all three reach the file in the order they were heard.
        db.SelectSystem(id, ch);
        db.Record().Description = "System " + std::to_string(id);
    }
    db.SaveSystem(ch);
    EXPECT_EQ(reader.ReadIdentities(ids), TDatabaseStatus::dsOk);
    // Identities come back in file order, not sorted.
    EXPECT_EQ(ids, (std::vector<uint16_t>{0x0300, 0x0100, 0x0200}));
    TStoredEntry entry;
    bool found = false;
    EXPECT_EQ(reader.ReadEntry(0x0100, entry, found), TDatabaseStatus::dsOk);
    ASSERT_TRUE(found);
    // 0x0100 is 256, hence "System 256".
    EXPECT_EQ(DecodeMPT1327System(entry).Description, "System 256");
    EXPECT_EQ(reader.ReadEntry(0x0999, entry, found), TDatabaseStatus::dsOk);
    EXPECT_FALSE(found);
    // Neither the failed read nor the later reads sent a notice.
    EXPECT_TRUE(notices.all().empty());
}

}  // namespace
