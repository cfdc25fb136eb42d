/*
 * Formats the MPT1327 call log's text and hands it to a TCallLog. The header, built from the
 * separator, goes with every toggle of the button and every open. Each call becomes one line,
 * appended only while the log is open.
 */
#include "plugin/mpt1327/MPT1327Log.h"

#include <cstdio>

std::string MPT1327LogHeader(char c)
{
    char buf[96];
    // The separator goes between the six column names; with ';' the header reads Date;Time;System
    // ID;Radio 1;Radio 2;Channel.
    std::snprintf(buf, sizeof buf, "Date%cTime%cSystem ID%cRadio 1%cRadio 2%cChannel\r\n", c, c, c, c, c);
    return buf;
}

std::string MPT1327LogLine(int filterIndex, const TSystemTime& t, uint16_t identity, const TMPT1327Call& call,
                           char c)
{
    char buf[160];
    // Both radios share the call's single prefix. System, prefix and idents print as hex, so
    // prefix 5 with ident 0x12 gives 05:0012.
    const unsigned prefix = static_cast<unsigned>(call.Prefix), id1 = static_cast<unsigned>(call.Ident1),
                   id2 = static_cast<unsigned>(call.Ident2), sys = identity;
    switch (filterIndex) {
    case lfText:
        std::snprintf(buf, sizeof buf,
                      "%02d/%02d/%04d %02d:%02d:%02d System=%04X Radio %02X:%04X and radio %02X:%04X on channel "
                      "%4d\r\n",
                      t.Day, t.Month, t.Year, t.Hour, t.Minute, t.Second, sys, prefix, id1, prefix, id2,
                      static_cast<int>(call.Channel));
        return buf;
    case lfCommaSeparated:
        // Each radio is quoted so its prefix:ident pair stays one field, and date, time, system,
        // radios and channel are split by the separator.
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d%c%02d:%02d:%02d%c%04X%c\"%02X:%04X\"%c\"%02X:%04X\"%c%d\r\n",
                      t.Day, t.Month, t.Year, c, t.Hour, t.Minute, t.Second, c, sys, c, prefix, id1, c, prefix, id2,
                      c, static_cast<int>(call.Channel));
        return buf;
    default:
        return {};
    }
}

TMPT1327Log::TMPT1327Log(char separator) : separator_(separator) {}

bool TMPT1327Log::LogFileClick(bool checked, bool started, std::filesystem::path& fileName, int& filterIndex,
                               const TChooseFile& chooseFile)
{
    return log_.LogFileClick(checked, started, fileName, filterIndex, chooseFile, MPT1327LogHeader(separator_));
}

bool TMPT1327Log::Open(const std::filesystem::path& fileName, int filterIndex)
{
    return log_.Open(fileName, filterIndex, MPT1327LogHeader(separator_));
}

bool TMPT1327Log::WriteLogEntry(const TSystemTime& localTime, uint16_t identity, const TMPT1327Call& call)
{
    // A closed log, or a filter that formats no line, counts as success and keeps the button
    // checked; only Append's result can report a failed write.
    if (!log_.IsOpen())
        return true;
    std::string line = MPT1327LogLine(log_.FilterIndex(), localTime, identity, call, separator_);
    if (line.empty())
        return true;
    return log_.Append(line);
}
