/*
 * Turns the stream of SmartNet control words into the shown system identity, type, site, time and
 * control channel, a list of calls on air, and tunes that follow calls. GoodWord keeps the four
 * newest words, and decide matches patterns over the three newest and resets WordsInSequence to
 * set how many new words the next decision needs. ReportSystemId switches systems through the
 * client only after repeated identical reports, and AddCall, RemoveCall and ClearCalls keep onAir_
 * and the grid in step. TimerTick drives hunting for the system after a signal drop, the return to
 * the control channel on a weak followed call, and ageing of calls. ChannelSize, BuffersSinceTune
 * and HostSignalLevel are references into a shared TOrvDecoderState.
 */
#include "plugin/smartnet/SmartNetDecoder.h"

#include "platform/text/NumberText.h"

#include <cstdio>

namespace {

std::string Hex4(uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}

// Two digits of value mod 100, zero padded: 123 gives "23" and 7 gives "07".
std::string Two(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

// Commands below 0x2F8 are taken as grants: decide hands such a command to AddCall as the channel
// number.
bool IsGrant(uint16_t command) { return command < 0x2F8; }

// 0 = Sunday.
int DayOfWeek(int year, int month, int day)
{
    // Counting January and February with the previous year puts the leap day at the end of the
    // counted year. E.g. 2000-01-01: 1999 + 499 - 19 + 4 + 0 + 1 = 2484, and 2484 mod 7 = 6, a
    // Saturday.
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        --year;
    return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::optional<std::string> SmartNetSystemTimeText(int year, int month, int day, int hour, int minute,
                                                  const TSmartNetDateNames& names)
{
    // The month is checked before DaysInMonth indexes its table. Values from decide's shifts and
    // masks are never negative, but hour can reach 31 and minute 255, and these are rejected here.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59)
        return std::nullopt;
    // E.g. 2024-03-05 10:07 gives "24", the third month name, "05", the day name and then "10:07",
    // with two spaces before the time.
    return Two(year % 100) + " " + names.Months[size_t(month - 1)] + " " + Two(day) + " " +
           names.Days[size_t(DayOfWeek(year, month, day))] + "  " + Two(hour) + ":" + Two(minute);
}

// Without a shared state, the decoder binds its state references to its own ownState_.
TSmartNetDecoder::TSmartNetDecoder(TSmartNetDecoderClient& client, TSmartNetSystemRecord& record)
    : TSmartNetDecoder(client, record, ownState_)
{
}

// Because these three are references into state, every holder of that state sees and changes the
// same values.
TSmartNetDecoder::TSmartNetDecoder(TSmartNetDecoderClient& client, TSmartNetSystemRecord& record,
                                   TOrvDecoderState& state)
    : ChannelSize(state.ChannelSize),
      BuffersSinceTune(state.BuffersSinceTune),
      HostSignalLevel(state.HostSignalLevel),
      client_(client),
      record_(record)
{
}

void TSmartNetDecoder::GoodWord(const TSmartNetOsw& word)
{
    // Index 0 is the newest word and index 3 the oldest; decide reads only indices 2, 1 and 0.
    WordHistory[3] = WordHistory[2];
    WordHistory[2] = WordHistory[1];
    WordHistory[1] = WordHistory[0];
    WordHistory[0] = word;
    // After decide leaves WordsInSequence at k, the next decision comes after 3 - k new words: k =
    // 2 decides again on the next word, and k = 0 waits for three fresh ones, so words used by a
    // matched triple are not read again as its first word.
    if (++WordsInSequence <= 2)
        return;
    decide();
}

void TSmartNetDecoder::decide()
{
    const TSmartNetOsw& w2 = WordHistory[2];
    const TSmartNetOsw& w1 = WordHistory[1];
    const TSmartNetOsw& w0 = WordHistory[0];
    // The top six address bits are compared with 0x2800; in such a word the low ten bits carry a
    // channel number, as SetControlChannel takes them.
    const bool controlWord = (w1.Address & 0xFC00) == 0x2800;

    // The branches are tried in order, led by the oldest of the three words, so an earlier pattern
    // wins when several fit.
    if (w2.Command == 0x30B) {
        if ((w2.Address & 0xFC00) == 0x2800)
            SetControlChannel(int16_t(w2.Address & 0x3FF));
    } else if (w1.Command == 0x320 && w0.Command == 0x30B && IsGrant(w2.Command)) {
        // This three-word pattern gives the identity and type 1, and all three words are used up.
        ReportSystemId(w2.Address);
        SetSystemType(1);
        WordsInSequence = 0;
    } else if (w2.Command == 0x32B) {
        ReportSystemId(w2.Address);
        SetSystemType(2);
    } else if (w2.Command >= 0x360 && w2.Command <= 0x394) {
        // The site shown is the command minus 0x360, e.g. 0x365 shows "5".
        if (SystemCurrent())
            client_.SetText(TSmartNetLabel::SysSite, std::to_string(w2.Command - 0x360));
        WordsInSequence = 2;
    } else if (w2.Command == 0x308) {
        if (w1.Command == 0x30B && IsGrant(w0.Command)) {
            if ((w0.Address & 0xFF00) == 0x1F00 && controlWord) {
                ReportSystemId(w2.Address);
                SetControlChannel(int16_t(w0.Command));
            }
            WordsInSequence = 0;
        } else if (w1.Command == 0x30B) {
            if (controlWord) {
                ReportSystemId(w2.Address);
                SetControlChannel(int16_t(w1.Address & 0x3FF));
            } else {
                SetSystemType(1);
            }
            WordsInSequence = 1;
        } else if (w1.Command == 0x320 && w0.Command == 0x30B) {
            SetSystemType(1);
            WordsInSequence = 0;
        } else if (w1.Command == 0x310 || w1.Command == 0x319) {
            WordsInSequence = 1;
        } else if (w1.Command == 0x322) {
            // The year is the top seven bits plus 1900, the month bits 5 to 8 and the day the low
            // five bits; the hour and minute come from the next word. E.g. address (124 << 9) | (3
            // << 5) | 5 = 63589 gives 2024-03-05.
            const auto text = SmartNetSystemTimeText((w2.Address >> 9) + 1900, (w2.Address >> 5) & 0xF,
                                                     w2.Address & 0x1F, (w1.Address >> 8) & 0x1F, w1.Address & 0xFF,
                                                     client_.DateNames());
            // A date that does not exist leaves the shown one as it is.
            if (text)
                client_.SetText(TSmartNetLabel::SysTime, *text);
            WordsInSequence = 1;
        } else if (IsGrant(w1.Command)) {
            WordsInSequence = 1;
        } else {
            WordsInSequence = 2;
        }
    } else if (IsGrant(w2.Command) && w2.Address != 0 && w2.Address != record_.SystemIdentity &&
               !IsControlChannelAnnouncement(w2)) {
        // The address is the radio's identity and the command is the channel it was granted.
        AddCall(w2.Address, w2.Command, w2.Group);
    } else {
        WordsInSequence = 2;
    }
}

bool TSmartNetDecoder::IsControlChannelAnnouncement(const TSmartNetOsw& word) const
{
    // The third word of the system triple looks like a grant of the control channel to 0x1Fxx;
    // when the triple's first word was lost it comes here alone. No call is ever granted the
    // control channel itself.
    return (word.Address & 0xFF00) == 0x1F00 || (ControlChannel != -1 && word.Command == uint16_t(ControlChannel));
}

void TSmartNetDecoder::ReportSystemId(uint16_t identity)
{
    // Identities are ignored during the first 16 buffers after a tune.
    if (BuffersSinceTune < 16)
        return;
    // A new identity sets PendingSystemId and restarts the count at 0, so only the third identical
    // report in a row gets past the check below.
    ++RepeatCount;
    if (identity != PendingSystemId) {
        PendingSystemId = identity;
        RepeatCount = 0;
        return;
    }
    if (RepeatCount < 2)
        return;
    // During a hunt, only the current system's identity ends it; any other system's identity is
    // ignored.
    if (HuntCount != 0) {
        if (identity != record_.SystemIdentity)
            return;
        HuntCount = 0;
    }
    // The reference is a level the host has reported: before its first report (a recording played
    // fast gets here on its own clock sooner) the start value says nothing of the channel.
    if (levelReported_)
        ReferenceLevel = HostSignalLevel;
    // The same system again updates only the reference level.
    if (identity == record_.SystemIdentity)
        return;
    // Calls are cleared with a return to control before the switch. The description shown is
    // whatever client_.SelectSystem left in record_, and both frequencies are then marked -1 until
    // SetControlChannel derives them again.
    ClearCalls();
    client_.SelectSystem(identity);
    client_.SetText(TSmartNetLabel::SysID, SystemCurrent() ? Hex4(identity) : std::string());
    client_.SetText(TSmartNetLabel::SysDescr, record_.Description);
    SetSystemType(0);
    SetControlChannel(-1);
    client_.SetText(TSmartNetLabel::SysSite, "");
    client_.SetText(TSmartNetLabel::SysTime, "");
    record_.ControlChannelFrequency = -1;
    record_.BaseFrequency = -1;
    client_.EnableSystemControls(SystemCurrent());
}

void TSmartNetDecoder::SetSystemType(uint8_t type)
{
    record_.SystemType = type;
    // Type 0, or no current system, clears the label.
    if (type == 0 || !SystemCurrent())
        client_.SetText(TSmartNetLabel::SysType, "");
    else if (type == 1)
        client_.SetText(TSmartNetLabel::SysType, "Networkable");
    else if (type == 2)
        client_.SetText(TSmartNetLabel::SysType, "Single or Multicast");
}

void TSmartNetDecoder::SetControlChannel(int16_t number)
{
    // Nothing changes during a hunt. Once 16 buffers have passed since the tune, a real channel is
    // refused without a current system, while clearing with -1 is still taken.
    if (HuntCount != 0 || (BuffersSinceTune >= 16 && !SystemCurrent() && number != -1))
        return;
    ControlChannel = number;
    if (number == -1) {
        client_.SetText(TSmartNetLabel::CtrlChan, "");
        client_.SetText(TSmartNetLabel::CtrlChanFreq, "");
        record_.ControlChannelFrequency = -1;
        return;
    }
    client_.SetText(TSmartNetLabel::CtrlChan, std::to_string(number));
    // Written with a point, then shown with the window's decimal separator.
    std::string shown = platform::FixedText(TunedFrequency * 1e-6, 4) + " MHz";
    for (char& c : shown)
        if (c == '.')
            c = DecimalSeparator;
    client_.SetText(TSmartNetLabel::CtrlChanFreq, shown);
    record_.ControlChannelFrequency = TunedFrequency;
    // E.g. tuned 851250000, step 25000, channel 10: the base is 851250000 - 250000 = 851000000.
    record_.BaseFrequency = int32_t(int64_t(TunedFrequency) - int64_t(ChannelSize) * number);
    SmartNetSetMapBit(record_.ControlChannelMap, number);
}

void TSmartNetDecoder::AddHeardRadio(uint16_t identity)
{
    // Each identity is listed once; a repeat leaves the existing entry and its alias untouched.
    for (const TSmartNetHeardRadio& r : record_.HeardRadios)
        if (r.Identity == identity)
            return;
    record_.HeardRadios.push_back({identity, {}});
}

std::string TSmartNetDecoder::AliasOf(int32_t identity) const
{
    for (const TSmartNetHeardRadio& r : record_.HeardRadios)
        if (r.Identity == uint16_t(identity))
            return r.Alias;
    return {};
}

void TSmartNetDecoder::AddCall(int32_t identity, int32_t channel, uint8_t group)
{
    if (!SystemCurrent() || HuntCount != 0)
        return;
    AddHeardRadio(uint16_t(identity));
    SmartNetSetMapBit(record_.TrafficChannelMap, channel);
    const TSmartNetLocalTime now = client_.LocalTime();

    // The same call again, or its other half 380 channels up, only keeps the entry alive; a radio
    // on a new channel, or another call on this channel, replaces the old entry.
    for (size_t i = 0; i < onAir_.size();) {
        TSmartNetOnAirEntry& e = onAir_[i];
        // E.g. an entry on channel 400 and a grant for 20 (400 - 380): the grant only refreshes
        // the entry. In the reverse case, an entry on 20 and a grant for 400, the line below
        // removes the entry on 20 and the call on 400 is added.
        if ((e.Channel == channel && e.Identity == identity) || e.Channel - 380 == channel) {
            e.Age = 0;
            return;
        }
        // RemoveCall may return to control when the removed call was being listened to; i is not
        // advanced because erasing shifts the next entry into place.
        if (e.Identity == identity || e.Channel + 380 == channel || e.Channel == channel)
            RemoveCall(i);
        else
            ++i;
    }
    const TSmartNetOnAirEntry entry{identity, channel, 0, now.Hour, now.Minute, now.Second, group};
    onAir_.push_back(entry);
    // One grid row per call plus the caption row.
    client_.SetGridRows(int(onAir_.size()) + 1);
    client_.WriteLogEntry(now, record_.SystemIdentity, entry);

    // Only a new call is followed, and only when the control channel is known, auto-tune is
    // checked and no call is followed yet; SetRetToCtrl(true) then holds off further follows.
    if (ControlChannel != -1 && client_.AutoTuneChecked() && !retToCtrl_) {
        const int32_t frequency = FrequencyOfChannel(channel);
        if (client_.SecondaryInUse())
            client_.SecondaryFollow(uint32_t(frequency));
        else
            tuneHost(frequency);
        SetRetToCtrl(true);
    }
    client_.RepaintGrid();
}

uint16_t TSmartNetDecoder::HostChannel() const
{
    return uint16_t((int64_t(TunedFrequency) - record_.BaseFrequency) / int64_t(ChannelSize));
}

int32_t TSmartNetDecoder::FrequencyOfChannel(int32_t channel) const
{
    // Done in unsigned 32 bits, e.g. base 851000000 + 10 × 25000 = 851250000.
    return int32_t(uint32_t(record_.BaseFrequency) + uint32_t(channel) * uint32_t(ChannelSize));
}

void TSmartNetDecoder::RemoveCall(size_t index)
{
    if (index >= onAir_.size())
        return;
    // With a secondary receiver the call it follows is the one to return from; the host's
    // channel only counts without one.
    const TSmartNetOnAirEntry& e = onAir_[index];
    if (client_.SecondaryInUse() ? IsListenedTo(e) : HostChannel() == e.Channel)
        RetToCtrlClick();
    onAir_.erase(onAir_.begin() + std::ptrdiff_t(index));
    client_.SetGridRows(int(onAir_.size()) + 1);
    client_.RepaintGrid();
}

void TSmartNetDecoder::ClearCalls(bool returnToControl)
{
    // Without the return, the list is dropped at once and the grid set to two rows. With it, each
    // call goes through RemoveCall, so a followed call tunes back to control first.
    if (!returnToControl) {
        onAir_.clear();
        client_.SetGridRows(2);
        client_.RepaintGrid();
        return;
    }
    while (!onAir_.empty())
        RemoveCall(0);
}

void TSmartNetDecoder::SetRetToCtrl(bool enabled)
{
    retToCtrl_ = enabled;
    client_.RetToCtrlChanged(enabled);
}

void TSmartNetDecoder::RetToCtrlClick()
{
    // A secondary receiver is parked rather than the host retuned; the host can go back only when
    // its control channel is known.
    if (client_.SecondaryInUse())
        client_.SecondaryPark();
    else if (ControlChannel != -1)
        tuneHost(FrequencyOfChannel(ControlChannel));
    SetRetToCtrl(false);
    client_.RepaintGrid();
}

void TSmartNetDecoder::tuneHost(int32_t frequency)
{
    // A level the host reports from now on is the new channel's.
    levelSinceTune_ = false;
    client_.TuneHost(frequency, true);
}

bool TSmartNetDecoder::FrequencyNotified(int32_t value)
{
    bool userRetune = false;
    // A frequency change that SelfCausedTune does not mark counts as the user's. Every
    // notification then resets BuffersSinceTune, records the frequency and clears the flag, so the
    // next one is judged afresh.
    if (!SelfCausedTune && value != TunedFrequency) {
        userRetune = true;
        // The user tuned away from a followed call: it is not followed any more, and the host
        // stays where the user put it.
        if (retToCtrl_) {
            if (client_.SecondaryInUse())
                client_.SecondaryPark();
            SetRetToCtrl(false);
        }
        ClearCalls(false);
        if (SystemCurrent())
            client_.SelectSystem(kSmartNetNoSystem);
        for (TSmartNetLabel l : {TSmartNetLabel::SysID, TSmartNetLabel::SysType, TSmartNetLabel::SysTime,
                                 TSmartNetLabel::SysSite, TSmartNetLabel::CtrlChan, TSmartNetLabel::CtrlChanFreq,
                                 TSmartNetLabel::SysDescr})
            client_.SetText(l, "");
        SetControlChannel(-1);
        WordsInSequence = 0;
        client_.EnableSystemControls(false);
        HuntCount = 0;
    }
    BuffersSinceTune = 0;
    TunedFrequency = value;
    SelfCausedTune = false;
    return userRetune;
}

void TSmartNetDecoder::SetChannelSize(int32_t size)
{
    // Only the two steps there are; anything else (0 from a damaged setting) is refused.
    if ((size != 12500 && size != 25000) || size == ChannelSize)
        return;
    ChannelSize = uint16_t(size);
    if (SystemCurrent() && record_.BaseFrequency != -1)
        record_.BaseFrequency = int32_t(int64_t(record_.ControlChannelFrequency) - int64_t(ControlChannel) * size);
}

bool TSmartNetDecoder::IsListenedTo(const TSmartNetOnAirEntry& entry)
{
    // A call counts as listened to only while one is being followed.
    if (!retToCtrl_)
        return false;
    uint16_t inUse;
    if (client_.SecondaryInUse())
        inUse = uint16_t((client_.SecondaryFrequency() - uint32_t(record_.BaseFrequency)) / ChannelSize);
    else
        inUse = HostChannel();
    return inUse == entry.Channel;
}

std::string TSmartNetDecoder::CellText(int column, int row) const
{
    if (row == 0) {
        static const char* const captions[] = {"ID", "Ch.", "Time"};
        // Row 0 holds the column captions.
        return column >= 0 && column < 3 ? captions[column] : "";
    }
    if (row < 1 || size_t(row) > onAir_.size())
        return {};
    const TSmartNetOnAirEntry& e = onAir_[size_t(row - 1)];
    switch (column) {
    case 0:
        return Hex4(uint32_t(e.Identity)) + " " + AliasOf(e.Identity);
    case 1:
        return std::to_string(e.Channel);
    case 2:
        return Two(e.Hour) + ":" + Two(e.Minute) + ":" + Two(e.Second);
    default:
        return {};
    }
}

uint32_t TSmartNetDecoder::CellColour(int row, bool selected)
{
    if (row == 0)
        return 0x000000;
    const bool listened = row >= 1 && size_t(row) <= onAir_.size() && IsListenedTo(onAir_[size_t(row - 1)]);
    // Listened-to rows use the brighter of the two colours in each pair.
    if (selected)
        return listened ? 0x00FFFF : 0xFFFFFF;  // yellow, white
    return listened ? 0x00FF00 : 0x008000;
}

std::string TSmartNetDecoder::HintAt(int x, int y, int column0Width, int rowHeight) const
{
    if (onAir_.empty() || x > column0Width + 1 || y < 0)
        return {};
    // Each row takes rowHeight plus one pixel, e.g. rowHeight 17 and y 40 give 40 / 18 = row 2,
    // the second call; row 0 is the caption row and gives nothing.
    const int row = y / (rowHeight + 1);
    if (row < 1 || size_t(row) > onAir_.size())
        return {};
    const TSmartNetOnAirEntry& e = onAir_[size_t(row - 1)];
    return Hex4(uint32_t(e.Identity)) + " " + AliasOf(e.Identity);
}

void TSmartNetDecoder::DoubleClick(int row)
{
    // A known control channel means SetControlChannel has derived a base frequency, which
    // FrequencyOfChannel needs, and the followed call can be left again.
    if (ControlChannel == -1 || onAir_.empty() || row < 1 || size_t(row) > onAir_.size())
        return;
    SetRetToCtrl(true);
    const int32_t frequency = FrequencyOfChannel(onAir_[size_t(row - 1)].Channel);
    if (client_.SecondaryInUse())
        client_.SecondaryFollow(uint32_t(frequency));
    else
        tuneHost(frequency);
    client_.RepaintGrid();
}

int32_t TSmartNetDecoder::CurrentChannel() const
{
    return int32_t((int64_t(TunedFrequency) - record_.BaseFrequency) / int64_t(ChannelSize));
}

bool TSmartNetDecoder::SignalLevelNotified(int32_t level, bool autoFollow)
{
    // With a reference of 80, a hunt starts when the level drops below 40. Without a secondary, it
    // waits until no call is being followed.
    const bool fire = autoFollow && (client_.SecondaryInUse() || !retToCtrl_) && SystemCurrent() &&
                      record_.BaseFrequency != -1 && HuntCount == 0 && ReferenceLevel / 2 > level;
    if (fire) {
        if (retToCtrl_)
            RetToCtrlClick();
        ClearCalls();
        HuntCount = 1;
        // The next tick steps at once, and the next frame restarts the frame counts.
        BuffersSinceTune = 10000;
        PendingSystemId = kSmartNetNoSystem;
        if (receiver_) {
            // FrameCount 100 with AcceptedFrames 0 makes huntingStep's quiet test true (100 / 3 =
            // 33 > 0).
            receiver_->FrameCount = 100;
            receiver_->AcceptedFrames = 0;
        }
    }
    HostSignalLevel = level;
    levelSinceTune_ = true;
    levelReported_ = true;
    return fire;
}

void TSmartNetDecoder::TimerTick()
{
    // Hunting runs first, then the return test, then ageing, on every tick.
    if (HuntCount != 0)
        huntingStep();
    returnTest();
    age();
}

void TSmartNetDecoder::huntingStep()
{
    const int32_t frames = receiver_ ? receiver_->FrameCount : 0;
    const int32_t accepted = receiver_ ? receiver_->AcceptedFrames : 0;
    // E.g. 30 frames with 9 accepted is quiet, since 30 / 3 = 10 > 9; a pending identity from
    // another system also counts as quiet.
    const bool quiet = frames < 12 || frames / 3 > accepted ||
                       (PendingSystemId != kSmartNetNoSystem && PendingSystemId != record_.SystemIdentity);
    // A level reported before the last step was measured on the channel left behind: it says
    // nothing of this one, so only a level reported since then may move the hunt on.
    const bool low = levelSinceTune_ && ReferenceLevel / 2 > HostSignalLevel;
    // The hunt steps after more than 64 buffers on a quiet channel, or at once on a low level
    // measured since the last tune.
    if (!((BuffersSinceTune > 64 && quiet) || low))
        return;
    // The next channel the system has been seen to use; after 19 passes every channel in turn.
    // Channels are taken modulo the map, so a host far outside the system's band still steps.
    int32_t n = ((CurrentChannel() + 1) % kSmartNetChannels + kSmartNetChannels) % kSmartNetChannels;
    // HuntCount grows by one each time the hunt lands on the control channel's frequency. While it
    // is below 20 only channels set in either map are taken; if no bit is set, the loop comes back
    // round to the n it started from.
    if (HuntCount < 20) {
        for (int turn = 0; turn < kSmartNetChannels; ++turn) {
            if (SmartNetMapBit(record_.TrafficChannelMap, n) || SmartNetMapBit(record_.ControlChannelMap, n))
                break;
            n = n == kSmartNetChannels - 1 ? 0 : n + 1;
        }
    }
    const int32_t frequency = FrequencyOfChannel(n);
    tuneHost(frequency);
    // Landing on the control frequency counts one full pass of the hunt.
    if (frequency == record_.ControlChannelFrequency)
        ++HuntCount;
    if (receiver_)
        receiver_->AcceptedFrames = 0;
    BuffersSinceTune = 0;
    PendingSystemId = kSmartNetNoSystem;
}

void TSmartNetDecoder::returnTest()
{
    if (!retToCtrl_) {
        LowSignalTicks = 0;
        return;
    }
    // A secondary receiver's strength is held against the same reference as the host's level.
    const bool low = client_.SecondaryInUse() ? int32_t(client_.SecondarySignalStrength()) < ReferenceLevel / 2
                                              : HostSignalLevel < ReferenceLevel / 2;
    if (!low) {
        LowSignalTicks = 0;
        return;
    }
    // The return happens on the sixth low tick in a row; any tick that is not low starts the count
    // again.
    if (++LowSignalTicks > 5)
        RetToCtrlClick();
}

void TSmartNetDecoder::age()
{
    // On the control channel, or while it is not known (else a list begun before the control
    // channel was heard would never age).
    if (ControlChannel != -1 && CurrentChannel() != ControlChannel)
        return;
    for (size_t i = 0; i < onAir_.size();) {
        TSmartNetOnAirEntry& e = onAir_[i];
        // Age counts from 0 at the grant, so a call off the control channel goes on the tick its
        // age was already over 40, and an entry on the control channel's number goes once it was
        // over 200.
        const int32_t before = e.Age++;
        const bool onControl = e.Channel == ControlChannel;
        if ((!onControl && before > 40) || (onControl && before > 200))
            RemoveCall(i);
        else
            ++i;
    }
    // Ticks and Occupancy grow only on ticks that get past the check above; each listed call
    // within the map adds one to its channel's count.
    ++record_.Ticks;
    for (const TSmartNetOnAirEntry& e : onAir_)
        if (e.Channel >= 0 && e.Channel < kSmartNetChannels)
            ++record_.Occupancy[size_t(e.Channel)];
}
