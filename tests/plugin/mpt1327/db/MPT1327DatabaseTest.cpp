/*
 * Tests the MPT1327 system database from byte layout to file handling. EncodeMPT1327System lays a
 * system out as a fixed 37740-byte record followed by its variable lists. TMPT1327Database opens
 * the file behind an 18-byte text header and creates, converts, recovers or refuses it. A selected
 * system is written when the next one is selected or when SaveSystem is called, and a save moves
 * it to the end of the file. The MPT1327Db fixture gives each test an empty temporary directory, a
 * notice recorder, fixed clocks and a receiver tuned to 450.25 MHz with a 25 kHz step; expected
 * files are built from HeaderBytes and Entry.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plugin/frame/FieldBytes.h"
#include "tests/plugin/frame/db/FilesOfSystems.h"
#include "tests/plugin/frame/db/KilledSaveLoop.h"
#include "tests/plugin/frame/db/RecordedNotices.h"
#include "plugin/mpt1327/MPT1327Database.h"
#include "tests/support/TestSupport.h"

using namespace fieldbytes;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;
using Bytes = std::vector<unsigned char>;

namespace {

// The size a directory reports, which a read of the header would need.
uint64_t DirectorySize(const std::filesystem::path& p)
{
    struct stat st {};
    // Returns 0 when stat fails, which makes the caller skip the test.
    return ::stat(p.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// Eighteen bytes long; entries in every file shown here start at offset 18.
const std::string kHeader = "MPT1327 Database 1";
const TSystemTime kLocal{2026, 12, 3, 9, 14, 5, 33, 250};
// The two times differ only in the hour (14 against 13), so a test can tell which clock stamped
// FirstSeen. New systems get the UTC time and converted old entries the local time.
const TSystemTime kUtc{2026, 12, 3, 9, 13, 5, 33, 250};

Bytes HeaderBytes() { return Bytes(kHeader.begin(), kHeader.end()); }

// A system with something in every field and list.
TMPT1327SystemRecord Sample(uint16_t id, int radios = 2)
{
    // Values depend on id, so two samples differ. Reserved1[0] and Reserved2[147] mark the edges
    // of the reserved blocks. The 255-character alias fills its 256-byte slot up to the
    // terminating zero. List2 holds one 4-byte entry and List5 one 256-byte entry.
    TMPT1327SystemRecord r;
    r.BaseFrequency = 450000000 + id;
    r.ControlChannelFrequency = 450250000;
    for (size_t i = 0; i < r.Occupancy.size(); ++i)
        r.Occupancy[i] = static_cast<int32_t>(i * 3 + id);
    r.ScanTicks = 777;
    r.Reserved1[0] = 0xA1;
    r.Reserved2[147] = 0xA2;
    r.SystemIdentity = id;
    r.ChannelSize = 12500;
    r.Description = "Harbour net " + std::to_string(id);
    SetMapBit(r.PrefixMap, 5);
    SetMapBit(r.PrefixMap, 127);
    r.GroupAliases[0] = "All";
    r.GroupAliases[127] = std::string(255, 'z');
    SetMapBit(r.ControlChannelMap, 10);
    SetMapBit(r.TrafficChannelMap, 1023);
    r.FirstSeen = kUtc;
    for (int i = 0; i < radios; ++i)
        r.HeardRadios.push_back({static_cast<uint16_t>(0x100 + i), static_cast<uint8_t>(i), "Taxi " + std::to_string(i)});
    r.List2 = {1, 2, 3, 4};
    r.List5.assign(256, 0x55);
    return r;
}

Bytes Entry(const TMPT1327SystemRecord& r)
{
    // Record is the fixed part. Lists follow it in order (heard radios, then lists 2 to 5),
    // exactly as one entry lies in the file.
    TStoredEntry e = EncodeMPT1327System(r);
    Bytes out(e.Record.begin(), e.Record.end());
    for (const auto& l : e.Lists)
        out.insert(out.end(), l.begin(), l.end());
    return out;
}

struct MPT1327Db : ::testing::Test {
    TempDir dir;
    std::filesystem::path file = dir / "MPT1327.MEM";
    RecordedNotices notices;
    TMPT1327Database db{file};
    TMPT1327Channels ch;
    MPT1327Db()
    {
        db.SetReport(&notices);
        db.SetTimeSource([] { return kLocal; }, [] { return kUtc; });
        // A new system takes the tuned frequency as its control-channel frequency and the 25 kHz
        // step as its channel size.
        ch.TunedFrequency = 450250000;
        ch.ChannelSize = 25000;
    }
};

}  // namespace

TEST(MPT1327Record, FieldsLieAtTheirOffsetsAndReadBack)
{
    const TMPT1327SystemRecord r = Sample(0x1ABC);
    const TStoredEntry e = EncodeMPT1327System(r);
    // The layout runs as follows. Base at 0 and control frequency at 4, then 1024 occupancy counts
    // from 8 to 4104, then scan ticks. The list counts sit at 4108, 4112, 4116, 4268 and 4272,
    // around two 148-byte reserved blocks. Identity and step follow at 4424 and 4426, then the
    // 256-byte description and the 16-byte prefix map at 4684. Next come 128 aliases of 256 bytes
    // at 4700, two 128-byte channel maps at 37468 and 37596, and the 16-byte first-seen time at
    // 37724.
    ASSERT_EQ(e.Record.size(), 37740u);
    const uint8_t* p = e.Record.data();
    EXPECT_EQ(GetI32(p + 0), 450000000 + 0x1ABC);
    EXPECT_EQ(GetI32(p + 4), 450250000);
    EXPECT_EQ(GetI32(p + 8 + 4 * 1023), 1023 * 3 + 0x1ABC);
    EXPECT_EQ(GetI32(p + 4104), 777);
    EXPECT_EQ(GetI32(p + 4108), 2);    // heard radios
    EXPECT_EQ(GetI32(p + 4112), 1);    // list 2: one 4-byte entry
    EXPECT_EQ(GetI32(p + 4116), 0);
    EXPECT_EQ(p[4120], 0xA1);
    EXPECT_EQ(GetI32(p + 4268), 0);
    EXPECT_EQ(GetI32(p + 4272), 1);
    EXPECT_EQ(p[4276 + 147], 0xA2);
    EXPECT_EQ(GetU16(p + 4424), 0x1ABC);
    EXPECT_EQ(GetU16(p + 4426), 12500);
    // 0x1ABC is 6844 in decimal, hence the description text.
    EXPECT_EQ(GetText(p + 4428, 256), "Harbour net 6844");
    // Map bits count from the low bit of each byte. Prefix 5 is 0x20 in byte 0 and prefix 127 is
    // 0x80 in byte 15; control channel 10 below is 0x04 in byte 1.
    EXPECT_EQ(p[4684], 0x20);
    EXPECT_EQ(p[4684 + 15], 0x80);
    EXPECT_EQ(GetText(p + 4700, 256), "All");
    EXPECT_EQ(GetText(p + 4700 + 127 * 256, 256), std::string(255, 'z'));
    EXPECT_EQ(p[4700 + 127 * 256 + 255], 0);
    EXPECT_EQ(p[37468 + 1], 0x04);
    EXPECT_EQ(p[37596 + 127], 0x80);
    EXPECT_EQ(GetU16(p + 37724), 2026);
    // FirstSeen is eight 16-bit fields, and offset 8 is the fifth, the hour, which is 13 in the
    // UTC time.
    EXPECT_EQ(GetU16(p + 37724 + 8), 13);
    EXPECT_EQ(GetU16(p + 37724 + 14), 250);
    // Each heard radio takes 256 bytes: a 16-bit identity, one prefix byte and a 253-byte alias.
    // The second radio therefore starts at 256.
    ASSERT_EQ(e.Lists[0].size(), 512u);
    EXPECT_EQ(GetU16(e.Lists[0].data() + 256), 0x101);
    EXPECT_EQ(e.Lists[0][256 + 2], 1);
    EXPECT_EQ(GetText(e.Lists[0].data() + 256 + 3, 253), "Taxi 1");

    // Decoding must give back every field, reserved bytes included.
    EXPECT_EQ(DecodeMPT1327System(e), r);
}

TEST_F(MPT1327Db, FirstStartCreatesTheHeaderOnly)
{
    // A missing file gets the header and nothing else, and no system is selected.
    EXPECT_EQ(db.OpenDatabase(), TDatabaseStatus::dsCreated);
    EXPECT_EQ(readBytes(file), HeaderBytes());
    EXPECT_FALSE(db.HasSystem());
}

TEST_F(MPT1327Db, OldFileOfTwoSystemsIsConvertedWithEveryList)
{
    // Old entries: the record without its first-seen time, lists 2 and 4 with 2-byte entries.
    TMPT1327SystemRecord a = Sample(0x0123), b = Sample(0x4567, 0);
    a.List2.clear();
    a.List4.clear();
    a.List3.assign(256, 0x33);
    Bytes old;
    // Builds one old-format entry: the current encoding with its list-2 and list-4 counts
    // overwritten, cut before FirstSeen at 37724 bytes. Then come the radios, n2 two-byte entries,
    // list 3, n4 two-byte entries and list 5.
    auto appendOld = [&old](const TMPT1327SystemRecord& r, int n2, int n4) {
        TStoredEntry e = EncodeMPT1327System(r);
        PutI32(e.Record.data() + 4112, n2);
        PutI32(e.Record.data() + 4268, n4);
        old.insert(old.end(), e.Record.begin(), e.Record.begin() + 37724);
        old.insert(old.end(), e.Lists[0].begin(), e.Lists[0].end());
        for (int i = 0; i < n2; ++i)
            old.insert(old.end(), {uint8_t(0x10 + i), 0x20});
        old.insert(old.end(), e.Lists[2].begin(), e.Lists[2].end());
        for (int i = 0; i < n4; ++i)
            old.insert(old.end(), {uint8_t(0x30 + i), 0x40});
        old.insert(old.end(), e.Lists[4].begin(), e.Lists[4].end());
    };
    appendOld(a, 2, 3);
    appendOld(b, 0, 1);
    writeBytes(file, old);

    ASSERT_EQ(db.OpenDatabase(), TDatabaseStatus::dsConverted);
    // The temporary file must not be left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "MPT1327_Temp.MEM"));
    // Each converted entry gains the 16-byte time, and every 2-byte list entry grows to 4. For a:
    // 37740 + 512 for two radios + 8 for list 2 + 256 for list 3 + 12 for list 4 + 256 for list 5.
    const size_t sizeA = 37740 + 2 * 256 + 2 * 4 + 256 + 3 * 4 + 256;
    const size_t sizeB = 37740 + 1 * 4 + 256;
    EXPECT_EQ(readBytes(file).size(), 18 + sizeA + sizeB);

    // Converted entries are stamped with the local clock. Each old 2-byte entry becomes its two
    // bytes followed by two zero bytes.
    a.FirstSeen = kLocal;
    a.List2 = {0x10, 0x20, 0, 0, 0x11, 0x20, 0, 0};
    a.List4 = {0x30, 0x40, 0, 0, 0x31, 0x40, 0, 0, 0x32, 0x40, 0, 0};
    b.FirstSeen = kLocal;
    b.List2.clear();
    b.List4 = {0x30, 0x40, 0, 0};
    Bytes expected = HeaderBytes();
    for (const auto& r : {a, b}) {
        Bytes e = Entry(r);
        expected.insert(expected.end(), e.begin(), e.end());
    }
    EXPECT_EQ(readBytes(file), expected);

    // Selecting the first system reads all of it back.
    ch.ChannelSize = 12500;
    TMPT1327Selection s = db.SelectSystem(0x0123, ch);
    EXPECT_TRUE(s.Found);
    EXPECT_EQ(db.Record(), a);
}

TEST_F(MPT1327Db, SavingTheFirstOfThreeMovesItToTheEnd)
{
    const TMPT1327SystemRecord a = Sample(1), b = Sample(2), c = Sample(3);
    Bytes content = HeaderBytes();
    for (const auto& r : {a, b, c}) {
        Bytes e = Entry(r);
        content.insert(content.end(), e.begin(), e.end());
    }
    writeBytes(file, content);
    ASSERT_EQ(db.OpenDatabase(), TDatabaseStatus::dsOk);

    ch.ChannelSize = 12500;
    ASSERT_TRUE(db.SelectSystem(1, ch).Found);
    // The save takes system 1 out of its place and appends it after 2 and 3, so the file keeps its
    // size.
    ASSERT_EQ(db.SaveSystem(ch), TDatabaseStatus::dsOk);
    const Bytes once = readBytes(file);
    EXPECT_EQ(once.size(), content.size());
    Bytes expected = HeaderBytes();
    for (const auto& r : {b, c}) {
        Bytes e = Entry(r);
        expected.insert(expected.end(), e.begin(), e.end());
    }
    // The expected last entry is built from db.Record(), the copy the database holds.
    Bytes e = Entry(db.Record());
    expected.insert(expected.end(), e.begin(), e.end());
    EXPECT_EQ(once, expected);

    // Saving the system that is already last gives the same bytes again.
    ASSERT_EQ(db.SaveSystem(ch), TDatabaseStatus::dsOk);
    EXPECT_EQ(readBytes(file), once);
}

TEST_F(MPT1327Db, NewSystemStartsEmptyAndIsSavedWhenTheNextOneComes)
{
    ASSERT_EQ(db.OpenDatabase(), TDatabaseStatus::dsCreated);
    // Channel numbers left over from a system before; an unknown system must set them to -1.
    ch.CurrentChannel = 7;
    ch.ControlChannel = 7;
    TMPT1327Selection s = db.SelectSystem(0x2001, ch);
    EXPECT_TRUE(s.Changed);
    EXPECT_FALSE(s.Found);
    // The identity shows as four hex digits, and the control-channel text comes from the tuned
    // 450250000. With no base known there is no channel number.
    EXPECT_EQ(s.SysIDText, "2001");
    EXPECT_EQ(s.CtrlChanFreqText, "450.2500 MHz");
    EXPECT_EQ(s.CtrlChanText, "");
    EXPECT_EQ(ch.CurrentChannel, -1);
    EXPECT_EQ(ch.ControlChannel, -1);
    const TMPT1327SystemRecord& r = db.Record();
    EXPECT_EQ(r.SystemIdentity, 0x2001);
    // -1 marks the base as unknown; the step is taken from ch.
    EXPECT_EQ(r.BaseFrequency, -1);
    EXPECT_EQ(r.ChannelSize, 25000);
    EXPECT_EQ(r.FirstSeen, kUtc);
    EXPECT_EQ(r.ControlChannelFrequency, 450250000);
    EXPECT_TRUE(r.HeardRadios.empty());
    EXPECT_EQ(readBytes(file), HeaderBytes());  // nothing saved yet

    // Selecting the same identity again reports no change.
    EXPECT_FALSE(db.SelectSystem(0x2001, ch).Changed);

    // The decoder learns the control channel; the next system saves this one with its frequency.
    db.Record().BaseFrequency = 450000000;
    ch.ControlChannel = ch.CurrentChannel = 10;
    db.Record().HeardRadios.push_back({0x0042, 3, ""});
    // Selecting 0x2002 is what writes 0x2001, heard radio included.
    db.SelectSystem(0x2002, ch);
    // A second database on the same file reads the saved system without OpenDatabase being called.
    TMPT1327Database reader(file);
    TMPT1327Channels other;
    other.TunedFrequency = 450250000;
    TMPT1327Selection back = reader.SelectSystem(0x2001, other);
    ASSERT_TRUE(back.Found);
    EXPECT_EQ(reader.Record().ControlChannelFrequency, 450250000);
    ASSERT_EQ(reader.Record().HeardRadios.size(), 1u);
    EXPECT_EQ(reader.Record().HeardRadios[0].Ident, 0x0042);
    // Base 450000000 and step 25000 turn the tuned 450250000 into channel (450250000 − 450000000)
    // / 25000 = 10.
    EXPECT_EQ(other.ControlChannel, 10);
    EXPECT_EQ(back.CtrlChanText, "10");
}

TEST_F(MPT1327Db, SystemThatCouldNotBeReadIsNotSavedOverItsStoredCopy)
{
    const Bytes stored = [] {
        Bytes b = HeaderBytes();
        const Bytes e = Entry(Sample(0x3003));
        b.insert(b.end(), e.begin(), e.end());
        return b;
    }();
    writeBytes(file, stored);
    ASSERT_EQ(db.OpenDatabase(), TDatabaseStatus::dsOk);

    // The file cannot be read while the system is selected: a directory stands in its place.
    std::filesystem::rename(file, dir / "away");
    std::filesystem::create_directory(file);
    if (DirectorySize(file) < kHeader.size())
        GTEST_SKIP() << "directories here are too small to be read as the header";
    // The read fails, so the system is set up as new under its identity and exactly one notice is
    // sent.
    const TMPT1327Selection s = db.SelectSystem(0x3003, ch);
    EXPECT_FALSE(s.Found);
    EXPECT_EQ(db.Record().SystemIdentity, 0x3003);
    ASSERT_EQ(notices.all().size(), 1u);
    EXPECT_EQ(notices.all()[0].Text, "Cannot access the special database file!");

    // Readable again: neither the close's save nor the next system's save replaces the stored copy.
    std::filesystem::remove(file);
    std::filesystem::rename(dir / "away", file);
    // The system was never read, so saving it is refused with dsCantAccess and the stored copy
    // stays byte for byte.
    EXPECT_EQ(db.SaveSystem(ch), TDatabaseStatus::dsCantAccess);
    EXPECT_EQ(readBytes(file), stored);
    db.SelectSystem(0x3004, ch);
    EXPECT_EQ(readBytes(file), stored);

    // The next system is read and saved as usual.
    EXPECT_EQ(db.Record().SystemIdentity, 0x3004);
    EXPECT_EQ(db.SaveSystem(ch), TDatabaseStatus::dsOk);
    // 0x3004 is new, with no radios and empty lists, so its entry is the bare 37740-byte record.
    EXPECT_EQ(readBytes(file).size(), stored.size() + 37740);
}

TEST_F(MPT1327Db, LoadedSystemKeepsItsBaseFrequencyWhateverTheChannelSize)
{
    TMPT1327SystemRecord stored = Sample(5);
    stored.BaseFrequency = 450000000;
    stored.ChannelSize = 12500;
    stored.ControlChannelFrequency = 450125000;
    Bytes content = HeaderBytes();
    Bytes e = Entry(stored);
    content.insert(content.end(), e.begin(), e.end());
    writeBytes(file, content);
    ASSERT_EQ(db.OpenDatabase(), TDatabaseStatus::dsOk);

    // The window is on 25 kHz with a stale control channel from the system before.
    ch.ChannelSize = 25000;
    ch.ControlChannel = 3;
    ch.TunedFrequency = 450250000;
    TMPT1327Selection s = db.SelectSystem(5, ch);
    ASSERT_TRUE(s.Found);
    // The stored 12500 step replaces the window's 25000 and the base is kept. The control channel
    // is the tuned frequency's distance from the base in steps, (450250000 − 450000000) / 12500 =
    // 20, not the stale 3 nor the 10 that the stored control frequency would give.
    EXPECT_EQ(ch.ChannelSize, 12500);
    EXPECT_EQ(db.Record().BaseFrequency, 450000000);
    EXPECT_EQ(ch.ControlChannel, 20);
    EXPECT_EQ(ch.CurrentChannel, 20);
    EXPECT_EQ(s.CtrlChanText, "20");
    EXPECT_EQ(s.Description, "Harbour net 5");
}

TEST_F(MPT1327Db, StoredChannelSizeOtherThanTheTwoStepsIsNotTaken)
{
    // None of these is 12500 or 25000.
    for (uint16_t bad : {uint16_t{0}, uint16_t{6250}, uint16_t{65535}}) {
        TMPT1327SystemRecord stored = Sample(5);
        stored.BaseFrequency = 450000000;
        stored.ChannelSize = bad;
        Bytes content = HeaderBytes();
        Bytes e = Entry(stored);
        content.insert(content.end(), e.begin(), e.end());
        writeBytes(file, content);
        // A fresh database for each case reads the file just written.
        TMPT1327Database fresh(file);
        TMPT1327Channels c;
        c.TunedFrequency = 450250000;
        c.ChannelSize = 25000;
        ASSERT_TRUE(fresh.SelectSystem(5, c).Found) << bad;
        // The bad step is dropped from both the channels and the record, and the channel is
        // counted in 25 kHz steps: 250000 / 25000 = 10.
        EXPECT_EQ(c.ChannelSize, 25000) << bad;
        EXPECT_EQ(fresh.Record().ChannelSize, 25000) << bad;
        EXPECT_EQ(c.ControlChannel, 10) << bad;
    }
}

TEST_F(MPT1327Db, DeletedFileIsRecreatedWithItsHeader)
{
    ASSERT_EQ(db.OpenDatabase(), TDatabaseStatus::dsCreated);
    db.SelectSystem(9, ch);
    // The file vanishes while a system is selected; the save writes a new header before the entry.
    std::filesystem::remove(file);
    ASSERT_EQ(db.SaveSystem(ch), TDatabaseStatus::dsOk);
    const Bytes b = readBytes(file);
    ASSERT_EQ(b.size(), 18u + 37740u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 18), HeaderBytes());

    std::filesystem::remove(file);
    db.SelectSystem(10, ch);  // saves 9 into a new file, then looks for 10 in it
    TMPT1327Database reader(file);
    TMPT1327Channels c;
    EXPECT_TRUE(reader.SelectSystem(9, c).Found);
}

namespace {
struct Corruption {
    const char* name;
    size_t offset;  // in the second entry's record; 0 = cut the file instead
    // The 32-bit value written at offset.
    int32_t count;
};
}  // namespace

// Runs the test once for each Corruption value below.
class MPT1327DamagedFile : public MPT1327Db, public ::testing::WithParamInterface<Corruption> {};

// The second entry cannot be read whole: the first is still found, the file as it was is kept once
// beside it, and the run's systems are saved with the complete entry.
TEST_P(MPT1327DamagedFile, KeepsTheCompleteEntriesAndSavesTheRun)
{
    Bytes content = HeaderBytes();
    for (uint16_t id : {1, 2}) {
        Bytes e = Entry(Sample(id));
        content.insert(content.end(), e.begin(), e.end());
    }
    // The second entry starts after the header and the first entry; every sample built here has
    // the same size.
    const size_t second = 18 + Entry(Sample(1)).size();
    // Cutting 100 bytes leaves the second entry short. Otherwise one count in its record is
    // overwritten.
    if (GetParam().offset == 0)
        content.resize(content.size() - 100);
    else
        PutI32(content.data() + second + GetParam().offset, GetParam().count);
    writeBytes(file, content);

    EXPECT_EQ(db.OpenDatabase(), TDatabaseStatus::dsRecovered);
    ASSERT_EQ(notices.all().size(), 1u);
    EXPECT_EQ(notices.all()[0].Caption, "Warning");
    EXPECT_NE(notices.all()[0].Text.find("MPT1327.MEM is damaged"), std::string::npos);
    // The damaged file is kept byte for byte beside the database.
    EXPECT_EQ(readBytes(dir / "MPT1327.MEM.damaged"), content);
    ch.ChannelSize = 12500;
    EXPECT_TRUE(db.SelectSystem(1, ch).Found);
    EXPECT_EQ(db.Record().Description, "Harbour net 1");
    // The second system was in the unreadable part, so it counts as new.
    EXPECT_FALSE(db.SelectSystem(2, ch).Found);
    db.Record().Description = "heard in this run";
    EXPECT_EQ(db.SaveSystem(ch), TDatabaseStatus::dsOk);
    // The save sends no second notice and leaves the kept copy as it was.
    EXPECT_EQ(notices.all().size(), 1u);
    EXPECT_EQ(readBytes(dir / "MPT1327.MEM.damaged"), content);

    TMPT1327Database next(file);
    // The file now holds system 1 and the newly heard 2, and opens without recovery.
    EXPECT_EQ(next.OpenDatabase(), TDatabaseStatus::dsOk);
    TMPT1327Channels c;
    EXPECT_TRUE(next.SelectSystem(1, c).Found);
    EXPECT_TRUE(next.SelectSystem(2, c).Found);
    EXPECT_EQ(next.Record().Description, "heard in this run");
}

INSTANTIATE_TEST_SUITE_P(Cases, MPT1327DamagedFile,
                         ::testing::Values(Corruption{"Truncated", 0, 0}, Corruption{"NegativeCount", 4108, -1},
                                           Corruption{"HugeCount", 4116, 0x7FFFFFFF},
                                           Corruption{"HugeList5Count", 4272, 0x00FFFFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

// A child saves one system after another in a loop and is killed at a moment of our choosing; whenever
// it dies the file must still be a good database holding every system.
TEST_F(MPT1327Db, KilledWhileSavingInALoopLeavesAGoodFile)
{
    ASSERT_EQ(db.OpenDatabase(), TDatabaseStatus::dsCreated);
    KillWhileSavingInALoop(
        6,
        [&](const std::function<void()>& ready) {
            TMPT1327Database child(file);
            TMPT1327Channels c;
            c.TunedFrequency = 450250000;
            for (uint16_t i = 0;; ++i) {
                // Each select saves the system before it, cycling through 1 to 4. The changing
                // ScanTicks makes every save write different bytes.
                child.SelectSystem(static_cast<uint16_t>(1 + i % 4), c);
                child.Record().ScanTicks = i;
                if (i >= 4)  // every system is in the file by now
                    ready();
            }
        },
        [&](int round) {
            // Runs after each kill: the file must open with dsOk, hold all four systems and send
            // no notice.
            TMPT1327Database check(file);
            check.SetReport(&notices);
            EXPECT_EQ(check.OpenDatabase(), TDatabaseStatus::dsOk) << "round " << round;
            for (uint16_t id = 1; id <= 4; ++id) {
                TMPT1327Channels c;
                EXPECT_TRUE(check.SelectSystem(id, c).Found) << "round " << round << " system " << id;
            }
            EXPECT_TRUE(notices.all().empty());
        });
}

// Fifty systems, the second with a list count no file can hold, and beside it an unrelated copy under
// the name the damaged file is kept as: the file may be written over only once a copy of exactly its
// bytes lies beside it, here under the next free name.
TEST_F(MPT1327Db, DamagedFileBesideAnUnrelatedCopyIsKeptUnderTheNextName)
{
    // Each system with one heard radio and nothing in lists 2 to 5: 37996 bytes.
    Bytes content = FileOfSystems(HeaderBytes(), 50, [](uint16_t id) {
        TMPT1327SystemRecord r = Sample(id, 1);
        r.List2.clear();
        r.List5.clear();
        return Entry(r);
    });
    // 18 + 50 × 37996 = 1899818.
    ASSERT_EQ(content.size(), 1899818u);
    // Overwrites the radio count of the second entry, which starts at 18 + 37996.
    PutI32(content.data() + 18 + 37996 + 4108, 0x7FFFFFFF);
    writeBytes(file, content);
    // The copy lies under the name the damaged file would be kept as, and Next is the free name
    // the database must use instead.
    const UnrelatedCopy unrelated(file);

    EXPECT_EQ(db.OpenDatabase(), TDatabaseStatus::dsRecovered);
    ASSERT_EQ(notices.all().size(), 1u);
    EXPECT_NE(notices.all()[0].Text.find("kept as " + unrelated.Next.string()), std::string::npos)
        << notices.all()[0].Text;
    EXPECT_EQ(readBytes(unrelated.Next), content);

    // The run hears a system and closes: the complete entry and the new system are written.
    ch.ChannelSize = 12500;
    EXPECT_TRUE(db.SelectSystem(1, ch).Found);
    EXPECT_FALSE(db.SelectSystem(0x0100, ch).Found);
    EXPECT_EQ(db.SaveSystem(ch), TDatabaseStatus::dsOk);
    // Left in the file are the header, system 1's 37996 bytes and the new system's bare 37740-byte
    // record. The 48 systems after the damaged entry are not written.
    EXPECT_EQ(readBytes(file).size(), 18u + 37996 + 37740);
    EXPECT_EQ(readBytes(unrelated.Next), content);
    // The unrelated copy is untouched.
    EXPECT_EQ(readBytes(unrelated.First), unrelated.Bytes);
    EXPECT_EQ(notices.all().size(), 1u);
}

// A SmartNet database put in place of this one is no old-format file: it is refused and left as it is.
TEST_F(MPT1327Db, OtherDecodersDatabaseIsRefusedAndLeftAsItIs)
{
    const std::string otherHeader = "Motorola Trunking Database 1";
    // Fifty SmartNet entries of 4928 bytes with two heard radios each.
    const Bytes other = FileOfSystems(Bytes(otherHeader.begin(), otherHeader.end()), 50, [](uint16_t id) {
        // Each entry is all zeros except a 16-bit identity at 4392 and a count of 2 at 4108.
        Bytes e(4928 + 512, 0);
        PutU16(e.data() + 4392, id);
        PutI32(e.data() + 4108, 2);
        return e;
    });
    writeBytes(file, other);
    // The file is not taken for an old MPT1327 file: OpenDatabase answers dsDamaged and the
    // database stays out of use.
    EXPECT_EQ(db.OpenDatabase(), TDatabaseStatus::dsDamaged);
    EXPECT_FALSE(db.InUse());
    EXPECT_EQ(readBytes(file), other);
    std::vector<uint16_t> ids;
    // The storage reads nothing from the refused file either.
    EXPECT_EQ(db.Storage().ReadIdentities(ids), TDatabaseStatus::dsDamaged);
    EXPECT_TRUE(ids.empty());
    ASSERT_EQ(notices.all().size(), 1u);
    EXPECT_EQ(notices.all()[0].Caption, "Fatal Error!");
    // The notice quotes the other header's name and says the file is left unchanged.
    EXPECT_NE(notices.all()[0].Text.find("\"Motorola Trunking Database\""), std::string::npos) << notices.all()[0].Text;
    EXPECT_NE(notices.all()[0].Text.find("left unchanged"), std::string::npos);

    db.SelectSystem(7, ch);
    // While out of use nothing is saved: SaveSystem answers dsNotUsed, and neither a backup nor a
    // temporary file appears.
    EXPECT_EQ(db.SaveSystem(ch), TDatabaseStatus::dsNotUsed);
    EXPECT_EQ(readBytes(file), other);
    EXPECT_FALSE(std::filesystem::exists(dir / "MPT1327.MEM.damaged"));
    EXPECT_FALSE(std::filesystem::exists(dir / "MPT1327_Temp.MEM"));
}
