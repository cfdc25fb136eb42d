#pragma once
// The head both decoders' system records begin with, stored alike in their database files up to the
// end of the description, and the four lists after the record that are only carried along:
//
//      0  base frequency (Hz of channel 0)        4  control channel frequency (Hz)
//      8  occupancy, 1024 counters             4104  the timer's ticks
//   4108  counts of lists 1, 2 and 3           4120  first reserved block
//         then the counts of lists 4 and 5, the second reserved block (as large as the first), the
//         16-bit system identity, the 16-bit channel size and the 256-byte description.
//
// The files differ in the size of the reserved blocks and of the carried lists' entries; what follows
// the description, and the heard radios of list 1, each record writes its own way.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "plugin/frame/FieldBytes.h"
#include "plugin/frame/HeardRadioList.h"
#include "plugin/frame/SystemDatabase.h"

// Record has the members BaseFrequency, ControlChannelFrequency, Occupancy (1024 counters), Reserved1
// and Reserved2 (byte arrays of one size), SystemIdentity, ChannelSize, Description and HeardRadios;
// the ticks and the carried lists it names its own way, given to the codec as member pointers.
template <class Record>
struct TSystemRecordHead {
    using TCarriedList = std::vector<uint8_t> Record::*;

    int32_t Record::*Ticks;
    std::array<TCarriedList, 4> Carried;       // lists 2 to 5, kept as read
    std::array<uint32_t, 4> CarriedEntrySize;     // bytes of one entry of each
    std::array<uint32_t, 4> CarriedOldEntrySize;  // the same in the old headerless format

    static constexpr size_t ReservedSize = std::tuple_size_v<decltype(Record::Reserved1)>;
    static_assert(std::tuple_size_v<decltype(Record::Reserved2)> == ReservedSize);
    static_assert(std::tuple_size_v<decltype(Record::Occupancy)> == 1024);

    static constexpr size_t oBase = 0, oControlFreq = 4, oOccupancy = 8, oTicks = 4104, oReserved1 = 4120,
                            oReserved2 = oReserved1 + ReservedSize + 8, oIdentity = oReserved2 + ReservedSize,
                            oChannelSize = oIdentity + 2, oDescription = oChannelSize + 2, TextSize = 256,
                            End = oDescription + TextSize;  // where the record's own fields begin
    // Where the record keeps the count of each of the five lists.
    static constexpr std::array<size_t, 5> oCount{4108, 4112, 4116, oReserved1 + ReservedSize,
                                                  oReserved1 + ReservedSize + 4};

    // What the database mechanics are to know of the head: where the identity lies, the five lists
    // (the heard radios of the layout heard, then the carried lists) and the description among the
    // record's texts. The rest of the layout is the record's own.
    void Describe(TDatabaseLayout& layout, const THeardRadioLayout& heard) const
    {
        layout.IdentityOffset = oIdentity;
        layout.Lists[0] = {uint32_t(oCount[0]), heard.EntrySize, heard.EntrySize, heard.AliasText()};
        for (size_t i = 0; i < Carried.size(); ++i)
            layout.Lists[i + 1] = {uint32_t(oCount[i + 1]), CarriedEntrySize[i], CarriedOldEntrySize[i], {}};
        layout.RecordTexts.push_back({oDescription, TextSize, 1});
    }

    // A stored entry of recordSize bytes (at least End) holding the head, zeros after it, and the
    // carried lists; list 1's count is the number of heard radios, whose bytes the caller writes.
    TStoredEntry Encode(const Record& r, size_t recordSize) const
    {
        using namespace fieldbytes;
        TStoredEntry e;
        e.Record.assign(std::max(recordSize, End), 0);
        uint8_t* p = e.Record.data();
        PutI32(p + oBase, r.BaseFrequency);
        PutI32(p + oControlFreq, r.ControlChannelFrequency);
        for (size_t i = 0; i < r.Occupancy.size(); ++i)
            PutI32(p + oOccupancy + 4 * i, r.Occupancy[i]);
        PutI32(p + oTicks, r.*Ticks);
        PutI32(p + oCount[0], static_cast<int32_t>(r.HeardRadios.size()));
        for (size_t i = 0; i < Carried.size(); ++i) {
            const std::vector<uint8_t>& list = r.*Carried[i];
            PutI32(p + oCount[i + 1], static_cast<int32_t>(list.size() / CarriedEntrySize[i]));
            e.Lists[i + 1] = list;
        }
        std::memcpy(p + oReserved1, r.Reserved1.data(), ReservedSize);
        std::memcpy(p + oReserved2, r.Reserved2.data(), ReservedSize);
        PutU16(p + oIdentity, r.SystemIdentity);
        PutU16(p + oChannelSize, r.ChannelSize);
        PutText(p + oDescription, TextSize, r.Description);
        return e;
    }

    // Reads the head from the record's bytes (at least End of them) and the carried lists from the
    // entry. The counts are the database's business: it has sized the lists by them.
    void Decode(const TStoredEntry& e, Record& r) const
    {
        using namespace fieldbytes;
        const uint8_t* p = e.Record.data();
        r.BaseFrequency = GetI32(p + oBase);
        r.ControlChannelFrequency = GetI32(p + oControlFreq);
        for (size_t i = 0; i < r.Occupancy.size(); ++i)
            r.Occupancy[i] = GetI32(p + oOccupancy + 4 * i);
        r.*Ticks = GetI32(p + oTicks);
        for (size_t i = 0; i < Carried.size(); ++i)
            r.*Carried[i] = e.Lists[i + 1];
        std::memcpy(r.Reserved1.data(), p + oReserved1, ReservedSize);
        std::memcpy(r.Reserved2.data(), p + oReserved2, ReservedSize);
        r.SystemIdentity = GetU16(p + oIdentity);
        r.ChannelSize = GetU16(p + oChannelSize);
        r.Description = GetText(p + oDescription, TextSize);
    }
};
