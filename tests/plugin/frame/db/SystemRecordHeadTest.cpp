#include <gtest/gtest.h>

#include <algorithm>

#include "plugin/frame/FieldBytes.h"
#include "plugin/frame/SystemRecordHead.h"

using namespace fieldbytes;

namespace {

// A record of the shape both decoders' records have, with reserved blocks of Reserved bytes.
template <size_t Reserved>
struct TRecord {
    int32_t BaseFrequency = 0;
    int32_t ControlChannelFrequency = 0;
    std::array<int32_t, 1024> Occupancy{};
    int32_t Ticks = 0;
    std::array<uint8_t, Reserved> Reserved1{}, Reserved2{};
    uint16_t SystemIdentity = 0;
    uint16_t ChannelSize = 0;
    std::string Description;
    std::vector<int> HeardRadios;
    std::vector<uint8_t> B, C, D, E;
    bool operator==(const TRecord&) const = default;
};

template <size_t Reserved>
constexpr TSystemRecordHead<TRecord<Reserved>> Head{
    &TRecord<Reserved>::Ticks,
    {&TRecord<Reserved>::B, &TRecord<Reserved>::C, &TRecord<Reserved>::D, &TRecord<Reserved>::E},
    {2, 256, 4, 8},
    {2, 256, 2, 6}};

template <size_t Reserved>
TRecord<Reserved> Filled()
{
    TRecord<Reserved> r;
    r.BaseFrequency = -1;
    r.ControlChannelFrequency = 450250000;
    for (size_t i = 0; i < r.Occupancy.size(); ++i)
        r.Occupancy[i] = int32_t(i * 7 + 1);
    r.Ticks = 0x01020304;
    for (size_t i = 0; i < Reserved; ++i) {
        r.Reserved1[i] = uint8_t(0x80 + i);
        r.Reserved2[i] = uint8_t(0x40 + i);
    }
    r.SystemIdentity = 0xBEEF;
    r.ChannelSize = 12500;
    r.Description = "Coast net";
    r.HeardRadios = {1, 2, 3};
    r.B = {1, 2, 3, 4, 5, 6};  // three entries of 2 bytes
    r.C.assign(512, 0xCC);     // two of 256
    r.D = {9, 9, 9, 9};        // one of 4
    r.E.assign(40, 0xEE);      // five of 8
    return r;
}

}  // namespace

// Where the head's fields lie, as the two database files have them (reserved blocks of 148 and of 132
// bytes) and for a record of other reserved blocks.
TEST(SystemRecordHead, OffsetsFollowTheReservedBlocks)
{
    struct Case {
        size_t reserved, count4, count5, reserved2, identity, channelSize, description, end;
    };
    const Case expected[] = {
        {148, 4268, 4272, 4276, 4424, 4426, 4428, 4684},
        {132, 4252, 4256, 4260, 4392, 4394, 4396, 4652},
        {4, 4124, 4128, 4132, 4136, 4138, 4140, 4396},
    };
    const auto offsets = [](auto head) {
        using H = decltype(head);
        return Case{H::ReservedSize, H::oCount[3],     H::oCount[4],     H::oReserved2,
                    H::oIdentity,    H::oChannelSize,  H::oDescription,  H::End};
    };
    const Case got[] = {offsets(Head<148>), offsets(Head<132>), offsets(Head<4>)};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].reserved);
        EXPECT_EQ(got[i].count4, expected[i].count4);
        EXPECT_EQ(got[i].count5, expected[i].count5);
        EXPECT_EQ(got[i].reserved2, expected[i].reserved2);
        EXPECT_EQ(got[i].identity, expected[i].identity);
        EXPECT_EQ(got[i].channelSize, expected[i].channelSize);
        EXPECT_EQ(got[i].description, expected[i].description);
        EXPECT_EQ(got[i].end, expected[i].end);
    }
}

// Every field of the head comes back as it went in, stored where the file has it, the lists counted
// in entries of their own size.
TEST(SystemRecordHead, EncodesEveryFieldAtItsPlaceAndDecodesItBack)
{
    using H = TSystemRecordHead<TRecord<4>>;
    const TRecord<4> r = Filled<4>();
    const TStoredEntry e = Head<4>.Encode(r, H::End + 10);
    ASSERT_EQ(e.Record.size(), H::End + 10);

    const uint8_t* p = e.Record.data();
    EXPECT_EQ(GetI32(p + 0), -1);
    EXPECT_EQ(GetI32(p + 4), 450250000);
    EXPECT_EQ(GetI32(p + 8 + 4 * 1023), 1023 * 7 + 1);
    EXPECT_EQ(GetI32(p + 4104), 0x01020304);
    EXPECT_EQ(GetI32(p + 4108), 3);  // heard radios
    EXPECT_EQ(GetI32(p + 4112), 3);
    EXPECT_EQ(GetI32(p + 4116), 2);
    EXPECT_EQ(p[4120], 0x80);
    EXPECT_EQ(p[4123], 0x83);
    EXPECT_EQ(GetI32(p + 4124), 1);
    EXPECT_EQ(GetI32(p + 4128), 5);
    EXPECT_EQ(p[4132], 0x40);
    EXPECT_EQ(p[4135], 0x43);
    EXPECT_EQ(GetU16(p + 4136), 0xBEEF);
    EXPECT_EQ(GetU16(p + 4138), 12500);
    EXPECT_EQ(GetText(p + 4140, 256), "Coast net");
    EXPECT_EQ(std::count(p + H::End, p + H::End + 10, 0), 10) << "the record's own fields start zeroed";
    EXPECT_TRUE(e.Lists[0].empty()) << "the heard radios are the record's own to write";
    EXPECT_EQ(e.Lists[1], r.B);
    EXPECT_EQ(e.Lists[2], r.C);
    EXPECT_EQ(e.Lists[3], r.D);
    EXPECT_EQ(e.Lists[4], r.E);

    TRecord<4> back;
    back.HeardRadios = r.HeardRadios;
    Head<4>.Decode(e, back);
    EXPECT_EQ(back, r);
}

// A description longer than its field keeps 255 characters and its terminator.
TEST(SystemRecordHead, ALongDescriptionIsCutToItsField)
{
    TRecord<4> r;
    r.Description = std::string(300, 'd');
    const TStoredEntry e = Head<4>.Encode(r, TSystemRecordHead<TRecord<4>>::End);
    TRecord<4> back;
    Head<4>.Decode(e, back);
    EXPECT_EQ(back.Description, std::string(255, 'd'));
}

// What the database is told of the head: the identity, the lists as it checks and converts them (the
// heard radios with their alias, then the carried lists with their entries' sizes now and in the old
// format) and the description among the record's texts, after any the record named before.
TEST(SystemRecordHead, DescribesTheIdentityTheListsAndTheDescription)
{
    TDatabaseLayout layout;
    layout.RecordTexts = {{5000, 16, 2}};
    Head<132>.Describe(layout, THeardRadioLayout{256, 2});
    EXPECT_EQ(layout.IdentityOffset, 4392u);
    const uint32_t counts[] = {4108, 4112, 4116, 4252, 4256};
    const uint32_t sizes[] = {256, 2, 256, 4, 8};
    const uint32_t oldSizes[] = {256, 2, 256, 2, 6};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.Lists[i].CountOffset, counts[i]);
        EXPECT_EQ(layout.Lists[i].EntrySize, sizes[i]);
        EXPECT_EQ(layout.Lists[i].OldEntrySize, oldSizes[i]);
        EXPECT_EQ(layout.Lists[i].Text.Count, i == 0 ? 1u : 0u);
    }
    EXPECT_EQ(layout.Lists[0].Text.Offset, 2u);
    EXPECT_EQ(layout.Lists[0].Text.Size, 254u);
    ASSERT_EQ(layout.RecordTexts.size(), 2u);
    EXPECT_EQ(layout.RecordTexts[0].Offset, 5000u);
    EXPECT_EQ(layout.RecordTexts[1].Offset, 4396u);
    EXPECT_EQ(layout.RecordTexts[1].Size, 256u);
    EXPECT_EQ(layout.RecordTexts[1].Count, 1u);
}
