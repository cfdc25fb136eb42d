/*
 * Maps a TMPT1327SystemRecord to and from its fixed-size stored record. A head shared with the
 * other decoder fills the start. After it, at fixed offsets, come the prefix map, 128 group
 * aliases of 256 bytes, the control and traffic channel maps and the first-seen time. Heard radios
 * travel in the entry's first carried list. MPT1327Layout describes the file's header, record
 * sizes and text fields to the database frame.
 */
#include "plugin/mpt1327/MPT1327SystemRecord.h"

#include <cstring>

#include "plugin/frame/FieldBytes.h"
#include "plugin/frame/HeardRadioList.h"
#include "plugin/frame/SystemRecordHead.h"

using namespace fieldbytes;

namespace {

// The head both decoders' records begin with, then this record's own fields. The carried lists' entries
// are 4 bytes (lists 2 and 4) and 256 bytes (lists 3 and 5);
// lists 2 and 4 had entries of 2 bytes in the old format.
using THead = TSystemRecordHead<TMPT1327SystemRecord>;
// Pairs each carried list with its entry size in the current format and, last, in the old one.
constexpr THead kHead{&TMPT1327SystemRecord::ScanTicks,
                      {&TMPT1327SystemRecord::List2, &TMPT1327SystemRecord::List3,
                       &TMPT1327SystemRecord::List4, &TMPT1327SystemRecord::List5},
                      {4, 256, 4, 256},
                      {2, 256, 2, 256}};

// Offsets in the record after the head.
constexpr size_t oPrefixMap = THead::End, oAliases = 4700, oControlMap = 37468, oTrafficMap = 37596,
                 oFirstSeen = 37724;
constexpr size_t TextSize = 256;
// The build fails if the shared head's size changes, since every offset above assumes the head
// ends at 4684.
static_assert(THead::oIdentity == 4424 && oPrefixMap == 4684);
// Ident, prefix, then the alias.
constexpr THeardRadioLayout kHeardRadio{MPT1327HeardRadioSize, 3};

}  // namespace

const TDatabaseLayout& MPT1327Layout()
{
    // A local static is built once, on the first call.
    static const TDatabaseLayout layout = [] {
        TDatabaseLayout l;
        l.Header = "MPT1327 Database ";
        l.Version = '1';
        l.RecordSize = MPT1327RecordSize;
        // Old records end where the first-seen time starts, so that field is the only one they
        // lack.
        l.OldRecordSize = oFirstSeen;
        l.TimeOffset = oFirstSeen;
        kHead.Describe(l, kHeardRadio);
        l.RecordTexts.push_back({oAliases, TextSize, 128});
        l.TempName = "MPT1327_Temp.MEM";
        l.OtherHeaders = {"Motorola Trunking Database "};  // the SmartNet decoder's database
        return l;
    }();
    return layout;
}

TStoredEntry EncodeMPT1327System(const TMPT1327SystemRecord& r)
{
    // Every field below is written into this record buffer at its offset, so it must already be
    // MPT1327RecordSize bytes long.
    TStoredEntry e = kHead.Encode(r, MPT1327RecordSize);
    uint8_t* p = e.Record.data();
    std::memcpy(p + oPrefixMap, r.PrefixMap.data(), r.PrefixMap.size());
    for (size_t i = 0; i < r.GroupAliases.size(); ++i)
        PutText(p + oAliases + TextSize * i, TextSize, r.GroupAliases[i]);
    std::memcpy(p + oControlMap, r.ControlChannelMap.data(), r.ControlChannelMap.size());
    std::memcpy(p + oTrafficMap, r.TrafficChannelMap.data(), r.TrafficChannelMap.size());
    PutTime(p + oFirstSeen, r.FirstSeen);

    // Each heard-radio entry holds the ident as 16 bits, then the prefix at byte 2, with the alias
    // from byte 3 as kHeardRadio sets out.
    e.Lists[0] = EncodeHeardRadios(r.HeardRadios, kHeardRadio, [](uint8_t* h, const TMPT1327HeardRadio& radio) {
        PutU16(h, radio.Ident);
        h[2] = radio.Prefix;
    });
    return e;
}

TMPT1327SystemRecord DecodeMPT1327System(const TStoredEntry& e)
{
    TMPT1327SystemRecord r;
    // A record shorter than the current size yields a default record, with nothing read from it.
    if (e.Record.size() < MPT1327RecordSize)
        return r;
    kHead.Decode(e, r);
    const uint8_t* p = e.Record.data();
    std::memcpy(r.PrefixMap.data(), p + oPrefixMap, r.PrefixMap.size());
    for (size_t i = 0; i < r.GroupAliases.size(); ++i)
        r.GroupAliases[i] = GetText(p + oAliases + TextSize * i, TextSize);
    std::memcpy(r.ControlChannelMap.data(), p + oControlMap, r.ControlChannelMap.size());
    std::memcpy(r.TrafficChannelMap.data(), p + oTrafficMap, r.TrafficChannelMap.size());
    r.FirstSeen = GetTime(p + oFirstSeen);

    // Reads ident and prefix from the same bytes the encoder wrote them to.
    r.HeardRadios = DecodeHeardRadios<TMPT1327HeardRadio>(e.Lists[0], kHeardRadio,
                                                          [](const uint8_t* h, TMPT1327HeardRadio& radio) {
                                                              radio.Ident = GetU16(h);
                                                              radio.Prefix = h[2];
                                                          });
    return r;
}
