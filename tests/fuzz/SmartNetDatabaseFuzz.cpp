// "SmartNet.MEM" as the decoder window and the browser read it (DatabaseFuzz.h).
#include "tests/fuzz/DatabaseFuzz.h"

#include "plugin/smartnet/SmartNetSystemRecord.h"

namespace fuzz {

namespace {

const TSystemDatabase& Database()
{
    // Built on the first call and shared by Seeds and every Run after it.
    static const TSystemDatabase db = FuzzDatabase(SmartNetLayout(), "/nonexistent/SmartNet.MEM");
    return db;
}

// Every seed record gets the same frequencies, counters and map entries; identity, radios and
// carried vary the base frequency, the description, the channel size, the heard radios and the
// list sizes.
TSmartNetSystemRecord System(uint16_t identity, int radios, int carried)
{
    TSmartNetSystemRecord r;
    r.SystemIdentity = identity;
    r.BaseFrequency = 851000000 + identity;
    r.ControlChannelFrequency = 851012500;
    // An odd identity gives 12500 Hz, an even one 25000 Hz; 0x0001 gives 12500 and 0x1234 gives
    // 25000.
    r.ChannelSize = identity % 2 ? 12500 : 25000;
    r.Description = "Site " + std::to_string(identity);
    r.Occupancy[7] = 3;
    r.Ticks = 9;
    r.ControlChannelMap[1] = 2;
    r.TrafficChannelMap[4] = 0x80;
    r.SystemType = 1;
    r.Created = kDatabaseNow;
    // Radio i gets identity 0x2000 + i; odd i is named "Dispatch" and even i is left unnamed.
    for (int i = 0; i < radios; ++i)
        r.HeardRadios.push_back({static_cast<uint16_t>(0x2000 + i), i % 2 ? "Dispatch" : ""});
    // The lists grow with carried, 2 or 256 bytes per unit: carried 2 gives ListB 4 bytes and
    // ListC 512 bytes.
    r.ListB.assign(2 * carried, 0xBB);
    r.ListC.assign(256 * carried, 0xCC);
    r.ListD.assign(2 * carried, 0xDD);
    r.ListE.assign(256 * carried, 0xEE);
    return r;
}

}  // namespace

std::vector<Seed> Seeds()
{
    return DatabaseSeeds(Database(), System, EncodeSmartNetSystem, 0x1234, 0x0001, 0xFFFE);
}

void Run(const uint8_t* data, size_t size)
{
    RunDatabase<TSmartNetSystemRecord>(Database(), EncodeSmartNetSystem, DecodeSmartNetSystem, data, size);
}

}  // namespace fuzz
