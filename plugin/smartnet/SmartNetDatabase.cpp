/*
 * Keeps the decoder window's current SmartNet record in step with the stored file. SelectSystem
 * first writes the outgoing record through SaveSystem, then loads the requested system or starts a
 * fresh one, and fills a TSmartNetSelection for the window. storedBase_ and storedControl_ hold
 * the frequencies the file had at load time, and SaveSystem writes them in place of any -1 the
 * record has meanwhile taken. The record itself belongs to the window and is changed in place
 * through record_.
 */
#include "plugin/smartnet/SmartNetDatabase.h"

#include <cstdio>

TSmartNetDatabase::TSmartNetDatabase(std::filesystem::path file, TSmartNetSystemRecord& record)
    : storage_(SmartNetLayout(), std::move(file)), record_(record), utcNow_(UtcSystemTime)
{
}

void TSmartNetDatabase::SetTimeSource(std::function<TSystemTime()> localNow, std::function<TSystemTime()> utcNow)
{
    storage_.SetTimeSource(std::move(localNow));
    utcNow_ = std::move(utcNow);
}

TDatabaseStatus TSmartNetDatabase::SaveSystem(int16_t controlChannel, uint16_t channelSize)
{
    if (record_.SystemIdentity == kSmartNetNoSystem)
        return TDatabaseStatus::dsOk;
    // Recomputed only when both the channel and the base are known, e.g. channel 10, step 25000
    // and base 851000000 give 851250000; the sum is done in 64 bits before narrowing.
    if (controlChannel != -1 && record_.BaseFrequency != -1)
        record_.ControlChannelFrequency =
            int32_t(uint32_t(int64_t(controlChannel) * channelSize + record_.BaseFrequency));
    record_.ChannelSize = channelSize;
    // Only the written copy gets the stored substitutes; record_ keeps its -1 values so the
    // decoder still treats them as unknown.
    TSmartNetSystemRecord stored = record_;
    if (stored.BaseFrequency == -1)
        stored.BaseFrequency = storedBase_;
    if (stored.ControlChannelFrequency == -1)
        stored.ControlChannelFrequency = storedControl_;
    return storage_.Save(EncodeSmartNetSystem(stored));
}

TSmartNetSelection TSmartNetDatabase::SelectSystem(uint16_t identity, int32_t tunedFrequency, uint16_t channelSize,
                                                   int16_t controlChannel)
{
    TSmartNetSelection s;
    // The outgoing system is written while storedBase_ and storedControl_ still describe it; they
    // are cleared right after because they belonged to that record.
    SaveSystem(controlChannel, channelSize);
    storedBase_ = storedControl_ = -1;
    if (identity == kSmartNetNoSystem) {
        record_ = TSmartNetSystemRecord{};
        return s;
    }
    TStoredEntry entry;
    bool found = false;
    // Without an open file the system is handled as not found and starts fresh.
    if (storage_.InUse())
        storage_.Load(identity, entry, found);
    if (found) {
        record_ = DecodeSmartNetSystem(entry);
        storedBase_ = record_.BaseFrequency;
        storedControl_ = record_.ControlChannelFrequency;
        // A step the channel arithmetic cannot use is not taken; the window's stays.
        if (record_.ChannelSize == 12500 || record_.ChannelSize == 25000)
            s.ChannelSize = record_.ChannelSize;
        else
            record_.ChannelSize = channelSize;
    } else {
        record_ = TSmartNetSystemRecord{};
        record_.Created = utcNow_();
        record_.SystemIdentity = identity;
        record_.ChannelSize = channelSize;
        record_.BaseFrequency = -1;
    }
    s.Found = found;
    char text[64];
    std::snprintf(text, sizeof text, "%04X", unsigned(identity));
    s.SysIDText = text;
    s.Description = record_.Description;
    // Loaded or new, the record's control channel frequency becomes the frequency tuned now.
    record_.ControlChannelFrequency = tunedFrequency;
    // E.g. 851012500 Hz gives "851.0125 MHz".
    std::snprintf(text, sizeof text, "%.4f MHz", tunedFrequency * 1e-6);
    s.CtrlChanFreqText = text;
    // E.g. tuned 851250000, base 851000000, step 25000: 250000 / 25000 gives channel 10. A new
    // record has base -1, so ControlChannel stays -1.
    const uint16_t step = s.ChannelSize ? s.ChannelSize : channelSize;
    if (record_.BaseFrequency != -1)
        s.ControlChannel = int32_t((int64_t(tunedFrequency) - record_.BaseFrequency) / step);
    return s;
}
