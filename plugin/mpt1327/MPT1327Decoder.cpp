/*
 * Turns each codeword the receiver hands over into actions on the window. Decode counts acceptance
 * on input 0 and skips the data codewords a CAT 1 header announces. It then routes system
 * codewords to systemCodeword, channel grants to AddCall and clear-downs to clearDown, and prints
 * what is left through the client. Channel arithmetic is frequency = base + channel × step, with
 * the step read from the shared state's ChannelSize, or 25000 while that is 0. The call list
 * calls_ backs the grid: row 0 holds the captions and row r shows calls_[r - 1]. A system codeword
 * is acted on only once more than 16 buffers have passed since the last tuning.
 */
#include "plugin/mpt1327/MPT1327Decoder.h"

#include <algorithm>
#include <cstdio>

namespace {

// Zero-pads to at least digits places; a wider value prints all of its digits, and 16 bytes hold
// any unsigned in hexadecimal.
std::string hex(unsigned value, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

// A value above 99 prints with more than two digits.
std::string twoDigits(unsigned value)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", value);
    return buf;
}

// True for channels 0 to kMPT1327Channels - 1, the range the system's channel maps and occupancy
// counts take.
bool inMap(int32_t channel) { return channel >= 0 && channel < kMPT1327Channels; }

}  // namespace

// Reads only the first three words, so the fourth never changes a field. Fields overlap because
// each message type reads its own subset. GrantChannel joins the low 9 bits of w[1] with the top
// bit of w[2]: for w[1] = 0x0003 and w[2] = 0x8000 that is (3 << 1) | 1 = 7.
TMPT1327Fields MPT1327Fields(const std::array<uint16_t, 4>& w)
{
    TMPT1327Fields f{};
    f.AddressFlag = (w[0] >> 15) & 1;
    f.Prefix = (w[0] >> 8) & 0x7F;
    // 13 bits: the low 8 of w[0] above the top 5 of w[1].
    f.Ident1 = static_cast<uint16_t>(((w[0] & 0xFF) << 5) | (w[1] >> 11));
    f.MessageFlag = (w[1] >> 10) & 1;
    f.GrantChannel = static_cast<uint16_t>(((w[1] & 0x1FF) << 1) | (w[2] >> 15));
    f.Ident2 = (w[2] >> 2) & 0x1FFF;
    f.Cat = (w[1] >> 7) & 7;
    f.Type = (w[1] >> 5) & 3;
    f.Func = (w[1] >> 2) & 7;
    // 10 bits: the low 2 of w[1] above the high byte of w[2].
    f.ChannelNumber = static_cast<uint16_t>(((w[1] & 3) << 8) | (w[2] >> 8));
    f.ClearChannel = (w[0] >> 5) & 0x3FF;
    f.ClearCont = static_cast<uint16_t>(((w[0] & 0x1F) << 5) | (w[1] >> 11));
    f.SysDef = (w[0] >> 10) & 0x1F;
    f.DataCount = (w[1] >> 4) & 0xF;
    f.SystemIdentity = w[0] & 0x7FFF;
    return f;
}

// The third word must be the preamble and the fourth either sync word; the first word carries the
// identity.
bool IsSystemCodeword(const std::array<uint16_t, 4>& w)
{
    return w[2] == kMPT1327Preamble && (w[3] == kMPT1327Sync || w[3] == kMPT1327Synt);
}

TMPT1327TextLine MPT1327CodewordLine(int input, const std::array<uint16_t, 4>& w)
{
    TMPT1327TextLine line;
    // Any input other than 1 is labelled as input 0.
    line.push_back({input == 1 ? "1 " : "0 ", kMPT1327Lime});
    for (uint16_t word : w) {
        if (word == kMPT1327Sync)
            line.push_back({" SYNC", kMPT1327Red});
        else if (word == kMPT1327Synt)
            line.push_back({" SYNT", kMPT1327Red});
        else if (word == kMPT1327Preamble)
            line.push_back({" PREAMBLE", kMPT1327Red});
        else {
            char text[8];
            // A space, four digits and the terminator fit the 8 bytes.
            std::snprintf(text, sizeof text, " %04X", word);
            line.push_back({text, kMPT1327Lime});
        }
    }
    line.push_back({"\n", 0});
    return line;
}

// state_ is bound to own_, whose ChannelSize of 0 makes step() use 25000 until SetChannelSize is
// called.
TMPT1327Decoder::TMPT1327Decoder(TMPT1327DecoderClient& client, TMPT1327SystemAccess& system)
    : client_(client), system_(system), state_(own_)
{
}

TMPT1327Decoder::TMPT1327Decoder(TMPT1327DecoderClient& client, TMPT1327SystemAccess& system,
                                 TOrvDecoderState& state)
    : client_(client), system_(system), state_(state)
{
}

TMPT1327Decoder::Outcome TMPT1327Decoder::Decode(const TMPT1327Codeword& codeword)
{
    // Any Input other than 1 is treated as input 0, the control input.
    const int input = codeword.Input == 1 ? 1 : 0;
    const auto& w = codeword.Words;
    if (input == 0) {
        ++total_;
        if (codeword.Valid)
            ++state_.ValidCount;
        // Every 100 codewords on input 0, invalid ones included, give one percentage: 87 valid out
        // of 100 shows "87%". Both counts then start again.
        if (total_ >= 100) {
            client_.SetAccFramesText(std::to_string(state_.ValidCount * 100 / total_) + "%");
            total_ = 0;
            state_.ValidCount = 0;
        }
    }
    if (!codeword.Valid)
        return Outcome::Invalid;

    const TMPT1327Fields f = MPT1327Fields(w);
    // The counter is per input, so a data header on one input does not hide data codewords on the
    // other.
    int32_t& skip = skip_[static_cast<size_t>(input)];
    // An address codeword ends any run of data codewords still expected.
    if (f.AddressFlag) {
        skip = 0;
    } else if (skip > 0) {
        --skip;
        return Outcome::Skipped;
    }

    // Tested after the skip, so a system codeword arriving within a counted data run is skipped.
    if (IsSystemCodeword(w)) {
        systemCodeword(input, f);
        return Outcome::System;
    }

    bool print = false;
    Outcome outcome = Outcome::Dropped;
    // A data codeword that no header accounted for is printed.
    if (!f.AddressFlag) {
        print = true;
    } else if (f.MessageFlag == 0) {
        AddCall(f.Prefix, f.Ident1, f.Ident2, f.GrantChannel);
        return Outcome::Grant;
    } else {
        switch (f.Cat) {
        case 0:
            if (f.Type == 1) {
                print = f.Func == 6;
            } else if (f.Type == 3) {
                switch (f.Func) {
                case 1:
                    // Only the control input tells which channel the host is on; heardChannel_
                    // keeps the number for a later systemCodeword.
                    if (input == 0) {
                        SetCurrentChannel(static_cast<int16_t>(f.ChannelNumber));
                        heardChannel_ = currentChannel_;
                    }
                    return Outcome::ChannelNumber;
                case 2:
                    clearDown(input, f);
                    return Outcome::ClearDown;
                case 4:
                    // System-definition variants 2 and 3 are dropped silently.
                    print = f.SysDef != 2 && f.SysDef != 3;
                    break;
                case 5:
                case 6:
                case 7:
                    print = true;
                    break;
                default:
                    break;
                }
            }
            break;
        case 1:
            // With this bit set the codeword counts as a data header: the next DataCount data
            // codewords (0 to 15) on this input are skipped.
            if (w[1] & 0x40) {
                skip = f.DataCount;
                return Outcome::DataHeader;
            }
            print = true;
            break;
        case 2:
        case 5:
            print = true;
            break;
        default:
            break;
        }
    }
    if (print) {
        client_.PrintLine(MPT1327CodewordLine(input, w));
        outcome = Outcome::Printed;
    }
    return outcome;
}

void TMPT1327Decoder::systemCodeword(int input, const TMPT1327Fields& f)
{
    // Called for every system codeword until a system is current.
    if (!system_.SystemCurrent())
        client_.EnableSystemControls();
    // Counts reset on every tuning, so a frequency must have been heard for more than 16 buffers
    // before its identity is trusted.
    if (state_.BuffersSinceTune <= 16)
        return;
    // Made for either input; the client ignores an identity that is already current.
    client_.SelectSystem(f.SystemIdentity);
    // Only the host's input says what channel the control channel is.
    if (input != 0)
        return;
    // A system the database did not know leaves the channel unknown; the channel-number message
    // heard on this frequency (perhaps before the input was found) still says which it is.
    if (currentChannel_ == -1 && heardChannel_ != -1)
        SetCurrentChannel(heardChannel_);
    // The channel the host now hears the system codeword on is the control channel; the text
    // changes only when the number does.
    if (currentChannel_ != controlChannel_) {
        controlChannel_ = currentChannel_;
        client_.SetCtrlChanText(std::to_string(controlChannel_));
    }
    if (controlChannel_ != -1) {
        // a channel number outside the maps (after retuning far off) marks nothing
        if (inMap(controlChannel_))
            system_.MarkControlChannel(static_cast<uint16_t>(controlChannel_));
        // Example: tuned 450012500, control channel 1, step 12500 gives a base of 450000000.
        system_.SetBaseFrequency(
            static_cast<int32_t>(int64_t{tunedFrequency_} - int64_t{controlChannel_} * step()));
    }
    // Without a secondary receiver the host is back on the control channel, so there is no call to
    // return from.
    if (!client_.SecondaryInUse())
        SetRetToCtrl(false);
}

void TMPT1327Decoder::clearDown(int input, const TMPT1327Fields& f)
{
    uint32_t cleared;
    // On input 0 a clear-down for a channel other than the known current one is ignored; while the
    // current channel is unknown, the cleared channel is taken as current.
    if (input == 0) {
        if (currentChannel_ == -1)
            SetCurrentChannel(static_cast<int16_t>(f.ClearChannel));
        else if (f.ClearChannel != currentChannel_)
            return;
        // taken before tuning: the host reports the new frequency back while it is being tuned
        cleared = static_cast<uint32_t>(currentChannel_);
        // Moves by the channel difference. Example: tuned 450025000, current 2, ClearCont 1, step
        // 12500 gives 450012500.
        TuneHost(static_cast<int32_t>(int64_t{tunedFrequency_} +
                                      (int64_t{f.ClearCont} - currentChannel_) * step()));
    } else {
        // unsigned, so a frequency below the base gives a number that matches no call
        const uint32_t offset =
            static_cast<uint32_t>(client_.SecondaryFrequency()) - static_cast<uint32_t>(system_.BaseFrequency());
        // Example: secondary 450050000, base 450000000, step 12500 gives channel 4. The secondary
        // is then parked and muted.
        cleared = offset / static_cast<uint32_t>(step());
        client_.SecondarySetFrequency(kMPT1327ParkFrequency);
        client_.SecondarySetMute(true);
    }
    // Only the first call on the cleared channel is removed; calls with a negative channel never
    // match.
    for (size_t i = 0; i < calls_.size(); ++i) {
        if (calls_[i].Channel >= 0 && static_cast<uint32_t>(calls_[i].Channel) == cleared) {
            RemoveCall(i);
            break;
        }
    }
    SetRetToCtrl(false);
}

// Repeating the same frequency changes nothing, so heardChannel_ and the buffer count survive.
void TMPT1327Decoder::SetTunedFrequency(int32_t hz)
{
    if (hz == tunedFrequency_)
        return;
    // The channel moves by whole steps, truncated toward zero. Example: current 5 and a rise of
    // 25000 at step 12500 give 7; a move smaller than one step keeps the number.
    if (currentChannel_ != -1)
        SetCurrentChannel(static_cast<int16_t>(currentChannel_ + (int64_t{hz} - tunedFrequency_) / step()));
    tunedFrequency_ = hz;
    heardChannel_ = -1;  // the number heard belongs to the frequency left
    // System codewords wait again before they are used, so the new frequency's identity is only
    // read once it has settled.
    state_.BuffersSinceTune = 0;
}

void TMPT1327Decoder::SetCurrentChannel(int16_t channel)
{
    // The grid is repainted only on a change; the listened-to colouring depends on the current
    // channel.
    if (channel == currentChannel_)
        return;
    currentChannel_ = channel;
    client_.RepaintGrid();
}

void TMPT1327Decoder::SetChannelSize(uint32_t hz)
{
    // the step divides every channel computation: only the two steps of the buttons are taken
    const uint16_t size = hz == 12500 ? 12500 : 25000;
    if (size == state_.ChannelSize)
        return;
    state_.ChannelSize = size;
    client_.ChannelSizeShown(size == 12500);
    // Only a current system with a known base (not -1) is moved. Example: control-channel
    // frequency 450012500, control channel 1, new size 25000 gives base 449987500.
    if (system_.SystemCurrent() && system_.BaseFrequency() != -1)
        system_.SetBaseFrequency(
            static_cast<int32_t>(int64_t{system_.ControlChannelFrequency()} - int64_t{controlChannel_} * size));
}

void TMPT1327Decoder::AssignChannels(uint32_t channelSize, int16_t current, int16_t control)
{
    // Like SetChannelSize this maps any other size to 25000. controlChannel_ is set without
    // updating the control-channel text, which the window sets itself.
    const uint16_t size = channelSize == 12500 ? 12500 : 25000;
    if (size != state_.ChannelSize) {
        state_.ChannelSize = size;
        client_.ChannelSizeShown(size == 12500);
    }
    controlChannel_ = control;
    SetCurrentChannel(current);
}

void TMPT1327Decoder::TuneHost(int32_t hz) { client_.TuneHost(hz, kMPT1327TuneMode); }

int16_t TMPT1327Decoder::ChannelOfFrequency(int32_t hz, int32_t base) const
{
    // Example: 450037500 against base 450000000 at step 12500 gives 3; 6000 Hz below the base also
    // gives 0.
    return static_cast<int16_t>((int64_t{hz} - base) / step());
}

int32_t TMPT1327Decoder::FrequencyOfChannel(int32_t channel) const
{
    // Computed in 64 bits and narrowed to 32.
    return static_cast<int32_t>(int64_t{channel} * step() + system_.BaseFrequency());
}

void TMPT1327Decoder::SetRetToCtrl(bool enabled)
{
    // The client hears only of real changes.
    if (enabled == retToCtrl_)
        return;
    retToCtrl_ = enabled;
    client_.RetToCtrlChanged(enabled);
}

void TMPT1327Decoder::AddHeardRadio(int32_t prefix, int32_t ident)
{
    // The prefix keeps 7 bits and the identity 16, the forms the system's heard list stores.
    const uint8_t p = static_cast<uint8_t>(prefix & 0x7F);
    const uint16_t id = static_cast<uint16_t>(ident);
    // The prefix is marked even when the radio is already listed; a radio is appended only after a
    // linear search finds no match.
    system_.MarkPrefix(p);
    for (size_t i = 0; i < system_.HeardRadioCount(); ++i)
        if (system_.HeardRadioPrefix(i) == p && system_.HeardRadioIdent(i) == id)
            return;
    system_.AppendHeardRadio(p, id);
}

void TMPT1327Decoder::AddCall(int32_t prefix, int32_t ident1, int32_t ident2, int32_t channel)
{
    // Without a current system there is no record to mark, so grants are dropped until one is
    // selected.
    if (!system_.SystemCurrent())
        return;
    AddHeardRadio(prefix, ident1);
    AddHeardRadio(prefix, ident2);
    if (inMap(channel))
        system_.MarkTrafficChannel(static_cast<uint16_t>(channel));

    const TMPT1327LocalTime now = client_.LocalTime();
    const TMPT1327LocalTime heardTime = client_.HeardTime(now);
    // In milliseconds: whole seconds would make a repeat 2.1 s later that crosses three second
    // boundaries count as 3 s.
    constexpr int32_t kDayMs = 24 * 3600 * 1000;
    constexpr int32_t kRepeatMs = 3000;
    // Millisecond of the day. Example: first heard 23:59:59.500 (86399500), repeated 00:00:01.000
    // (1000): 1000 - 86399500 + 86400000 = 1500 ms, which is under 3000, so the repeat is ignored.
    const int32_t heard =
        ((heardTime.Hour * 60 + heardTime.Minute) * 60 + heardTime.Second) * 1000 + heardTime.Millisecond;
    for (size_t i = 0; i < calls_.size();) {
        TMPT1327Call& e = calls_[i];
        if (e.Channel == channel && e.Prefix == prefix && e.Ident1 == ident1 && e.Ident2 == ident2) {
            int32_t sinceMs = heard - e.HeardAt;
            if (sinceMs < 0)
                sinceMs += kDayMs;  // repeated after midnight
            if (sinceMs < kRepeatMs)
                return;
            // A repeat 3 s or more later keeps its row. It refreshes the shown time from the
            // clock, the repeat timing from the heard time, and is logged again; there is no
            // auto-tune.
            e.Hour = now.Hour;
            e.Minute = now.Minute;
            e.Second = now.Second;
            e.HeardAt = heard;
            client_.RepaintGrid();
            client_.WriteLogEntry(now, e);
            return;
        }
        const bool sharesIdent = e.Prefix == prefix && (e.Ident1 == ident1 || e.Ident1 == ident2 ||
                                                         e.Ident2 == ident1 || e.Ident2 == ident2);
        // A new grant replaces any call on the same channel or involving either radio under the
        // same prefix. RemoveCall shifts the list, so i is not advanced.
        if (e.Channel == channel || sharesIdent) {
            RemoveCall(i);
            continue;
        }
        ++i;
    }

    calls_.push_back({prefix, ident1, ident2, channel, now.Hour, now.Minute, now.Second, heard});
    // One row more than the calls, for the caption row.
    client_.SetGridRows(static_cast<int>(calls_.size()) + 1);
    client_.WriteLogEntry(now, calls_.back());

    // Auto-tune acts only with a known control channel, the box checked, no call already being
    // followed, and the host still on the control channel.
    if (controlChannel_ != -1 && client_.AutoTuneChecked() && !retToCtrl_ && currentChannel_ == controlChannel_) {
        const int32_t f = FrequencyOfChannel(channel);
        if (client_.SecondaryInUse()) {
            client_.SecondarySetFrequency(f);
            client_.SecondarySetMute(false);
        } else {
            TuneHost(f);
            // The host leaves the control channel, so system codewords must wait again before they
            // are acted on.
            state_.BuffersSinceTune = 0;
        }
        SetRetToCtrl(true);
    }
    client_.RepaintGrid();
}

void TMPT1327Decoder::RemoveCall(size_t index)
{
    // Out-of-range indexes are ignored.
    if (index >= calls_.size())
        return;
    calls_.erase(calls_.begin() + static_cast<std::ptrdiff_t>(index));
    // The emptied list releases its storage.
    if (calls_.empty())
        calls_.shrink_to_fit();
    // At least two rows remain, the caption and one empty row.
    client_.SetGridRows(std::max(static_cast<int>(calls_.size()) + 1, 2));
    client_.RepaintGrid();
}

void TMPT1327Decoder::ClearCalls()
{
    calls_.clear();
    calls_.shrink_to_fit();
    client_.SetGridRows(2);
    client_.RepaintGrid();
}

bool TMPT1327Decoder::IsListenedTo(const TMPT1327Call& call)
{
    // Nothing counts as listened to while no call is followed.
    if (!retToCtrl_)
        return false;
    if (!client_.SecondaryInUse())
        return call.Channel == currentChannel_;
    // Same arithmetic as a clear-down on input 1: the secondary's offset from the base, divided by
    // the step.
    const uint32_t offset =
        static_cast<uint32_t>(client_.SecondaryFrequency()) - static_cast<uint32_t>(system_.BaseFrequency());
    const uint16_t channel = static_cast<uint16_t>(offset / static_cast<uint32_t>(step()));
    return call.Channel == channel;
}

std::string TMPT1327Decoder::CellText(int column, int row) const
{
    static const char* const kCaptions[] = {"Radio 1", "Radio 2", "Channel", "Time"};
    // Columns 0 to 3 only; rows past the list give empty text.
    if (column < 0 || column > 3 || row < 0)
        return {};
    if (row == 0)
        return kCaptions[column];
    if (static_cast<size_t>(row) > calls_.size())
        return {};
    const TMPT1327Call& e = calls_[static_cast<size_t>(row - 1)];
    switch (column) {
    case 0:
        // Example: prefix 0x12 and Ident1 0x3A5 show as "12:03A5".
        return hex(static_cast<unsigned>(e.Prefix) & 0xFF, 2) + ":" + hex(static_cast<unsigned>(e.Ident1) & 0xFFFF, 4);
    case 1:
        return hex(static_cast<unsigned>(e.Prefix) & 0xFF, 2) + ":" + hex(static_cast<unsigned>(e.Ident2) & 0xFFFF, 4);
    case 2:
        return std::to_string(e.Channel);
    default:
        return twoDigits(e.Hour) + ":" + twoDigits(e.Minute) + ":" + twoDigits(e.Second);
    }
}

uint32_t TMPT1327Decoder::CellColour(int row, bool selected)
{
    // The caption row and rows past the list get 0.
    if (row <= 0 || static_cast<size_t>(row) > calls_.size())
        return 0;
    const bool listened = IsListenedTo(calls_[static_cast<size_t>(row - 1)]);
    // A call being followed gets the brighter value of its pair, selected or not.
    if (selected)
        return listened ? 0x00FFFF : 0xFFFFFF;
    return listened ? 0x00FF00 : 0x008000;
}

std::string TMPT1327Decoder::HintFor(int column, int row) const
{
    // Only the two radio columns carry hints, and only for rows that hold a call.
    if ((column != 0 && column != 1) || row < 1 || static_cast<size_t>(row) > calls_.size())
        return {};
    const TMPT1327Call& e = calls_[static_cast<size_t>(row - 1)];
    const int32_t ident = column == 0 ? e.Ident1 : e.Ident2;
    // The first heard radio matching the call's prefix and identity gives "PP:IIII", the group
    // alias of the prefix, and the radio's alias.
    for (size_t i = 0; i < system_.HeardRadioCount(); ++i) {
        if (system_.HeardRadioPrefix(i) != e.Prefix || system_.HeardRadioIdent(i) != ident)
            continue;
        const uint8_t prefix = system_.HeardRadioPrefix(i);
        return hex(prefix, 2) + ":" + hex(system_.HeardRadioIdent(i), 4) + " " + system_.GroupAlias(prefix) + " - " +
               system_.HeardRadioAlias(i);
    }
    return {};
}

std::string TMPT1327Decoder::HintAt(int x, int y, int columnWidth, int rowHeight, int topRow) const
{
    if (calls_.empty() || x < 0 || y < 0 || columnWidth < 0 || rowHeight < 0)
        return {};
    const int column = x / (columnWidth + 1);
    const int line = y / (rowHeight + 1);  // 0 is the fixed caption row
    if (line == 0)
        return {};
    // A topRow below 1 is taken as 1.
    return HintFor(column, std::max(topRow, 1) + line - 1);
}

void TMPT1327Decoder::DoubleClick(int row)
{
    // Needs a known control channel and a row that holds a call.
    if (controlChannel_ == -1 || calls_.empty() || row < 1 || static_cast<size_t>(row) > calls_.size())
        return;
    // Following is marked before tuning, and the buffer count is reset so system codewords wait
    // for the new frequency.
    SetRetToCtrl(true);
    state_.BuffersSinceTune = 0;
    const int32_t f = FrequencyOfChannel(calls_[static_cast<size_t>(row - 1)].Channel);
    if (client_.SecondaryInUse()) {
        client_.SecondarySetFrequency(f);
        client_.SecondarySetMute(false);
    } else {
        TuneHost(f);
    }
    // Repainted so the followed call shows in its listened-to colour.
    client_.RepaintGrid();
}
