/*
 * Converts the SmartNet system record to and from its fixed-size stored bytes and lists. Encoding
 * and decoding mirror each other: the shared head (ticks and the four carried lists) is handled
 * first by kHead, then this record's own fields sit at fixed offsets after it, and the heard
 * radios form list 0. SmartNetLayout describes the file to the database code and is built once, on
 * its first call.
 */
#include "plugin/smartnet/SmartNetSystemRecord.h"

#include "plugin/frame/FieldBytes.h"
#include "plugin/frame/HeardRadioList.h"
#include "plugin/frame/SystemRecordHead.h"

#include <cstring>

using namespace fieldbytes;

namespace {

// The head both decoders' records begin with, then this record's own fields. The carried lists' entries
// are 2 bytes (lists 2 and 4) and 256 bytes (lists 3 and 5).
using THead = TSystemRecordHead<TSmartNetSystemRecord>;
constexpr THead kHead{&TSmartNetSystemRecord::Ticks,
                      {&TSmartNetSystemRecord::ListB, &TSmartNetSystemRecord::ListC,
                       &TSmartNetSystemRecord::ListD, &TSmartNetSystemRecord::ListE},
                      {2, 256, 2, 256},
                      {2, 256, 2, 256}};

// Offsets in the record after the head.
constexpr size_t oControlMap = THead::End, oTrafficMap = 4780, oType = 4908, oReserved3 = 4909, oCreated = 4910,
                 oReserved4 = 4926;
// The head ends at 4652. From there the fields fill the record exactly: two 128-byte maps end at
// 4908, then type and Reserved3 take one byte each, Created runs from 4910 to 4926, and Reserved4
// ends at 4928, the record size.
static_assert(THead::oIdentity == 4392 && oControlMap == 4652);
// Identity, then the alias.
constexpr THeardRadioLayout kHeardRadio{kSmartNetHeardRadioSize, 2};

}  // namespace

const TDatabaseLayout& SmartNetLayout()
{
    // A function-local static, so the lambda runs only once and later calls return the same
    // layout.
    static const TDatabaseLayout layout = [] {
        TDatabaseLayout l;
        l.Header = "Motorola Trunking Database ";
        l.Version = '1';
        l.RecordSize = kSmartNetRecordSize;
        l.OldRecordSize = 4912;
        l.TimeOffset = oCreated;
        kHead.Describe(l, kHeardRadio);
        l.TempName = "SmartNet_Temp.MEM";
        l.OtherHeaders = {"MPT1327 Database "};  // the MPT1327 decoder's database
        return l;
    }();
    return layout;
}

TStoredEntry EncodeSmartNetSystem(const TSmartNetSystemRecord& r)
{
    TStoredEntry e = kHead.Encode(r, kSmartNetRecordSize);
    uint8_t* p = e.Record.data();
    std::memcpy(p + oControlMap, r.ControlChannelMap.data(), r.ControlChannelMap.size());
    std::memcpy(p + oTrafficMap, r.TrafficChannelMap.data(), r.TrafficChannelMap.size());
    p[oType] = r.SystemType;
    p[oReserved3] = r.Reserved3;
    PutTime(p + oCreated, r.Created);
    std::memcpy(p + oReserved4, r.Reserved4.data(), r.Reserved4.size());

    // Each heard-radio entry is kSmartNetHeardRadioSize bytes, and the callback writes only the
    // 16-bit identity into it.
    e.Lists[0] = EncodeHeardRadios(r.HeardRadios, kHeardRadio,
                                   [](uint8_t* h, const TSmartNetHeardRadio& radio) { PutU16(h, radio.Identity); });
    return e;
}

TSmartNetSystemRecord DecodeSmartNetSystem(const TStoredEntry& e)
{
    TSmartNetSystemRecord r;
    // A record shorter than the full size yields a default record (no system, frequencies -1)
    // rather than a partial decode.
    if (e.Record.size() < kSmartNetRecordSize)
        return r;
    kHead.Decode(e, r);
    const uint8_t* p = e.Record.data();
    std::memcpy(r.ControlChannelMap.data(), p + oControlMap, r.ControlChannelMap.size());
    std::memcpy(r.TrafficChannelMap.data(), p + oTrafficMap, r.TrafficChannelMap.size());
    r.SystemType = p[oType];
    r.Reserved3 = p[oReserved3];
    r.Created = GetTime(p + oCreated);
    std::memcpy(r.Reserved4.data(), p + oReserved4, r.Reserved4.size());

    r.HeardRadios = DecodeHeardRadios<TSmartNetHeardRadio>(
        e.Lists[0], kHeardRadio, [](const uint8_t* h, TSmartNetHeardRadio& radio) { radio.Identity = GetU16(h); });
    return r;
}
