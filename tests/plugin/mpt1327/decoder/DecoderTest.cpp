#include "plugin/mpt1327/MPT1327Decoder.h"
#include "plugin/mpt1327/MPT1327RecordAccess.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "tests/plugin/mpt1327/decoder/Mpt1327Fixtures.h"

using namespace siggen::mpt1327;
using fixture::valid;
using Outcome = TMPT1327Decoder::Outcome;

namespace {

// A record with no system current, seen through the decoder's interface, keeping which
// control-channel marks were asked for.
struct Record {
    // Lives in a base listed before TMPT1327RecordAccess, so it is constructed before that base
    // takes a reference to it.
    TMPT1327SystemRecord record;
    Record()
    {
        // No current system: GrantsNeedASystemAndRecordTheRadios relies on AddCall listing nothing
        // until an identity is set.
        record.SystemIdentity = MPT1327NoSystem;
        // -1 is the unknown base; SystemCodewordOnTrafficInputOnlySelects expects it to stay -1.
        record.BaseFrequency = -1;
    }
};
struct System : Record, TMPT1327RecordAccess {
    // Channels passed to MarkControlChannel, in call order;
    // ControlChannelOutsideTheMapMarksNothing expects it to stay empty.
    std::vector<int> controlMarks;
    System() : TMPT1327RecordAccess(record) {}
    void MarkControlChannel(uint16_t channel) override
    {
        controlMarks.push_back(channel);
        // Forwarding keeps the real behaviour, so the record's ControlChannelMap bit is still set
        // and can be checked with MapBit.
        TMPT1327RecordAccess::MarkControlChannel(channel);
    }
};

// The window as the decoder sees it: answers from fields, every action kept as a line of text.
struct Client : TMPT1327DecoderClient {
    // Set by the fixture after the decoder exists, because the decoder takes the client by
    // reference; SelectSystem always dereferences it.
    System* system = nullptr;
    // Used by TuneHost when hostNotifies is set, and by SelectSystem when newSystems is set.
    TMPT1327Decoder* decoder = nullptr;
    // One text line per action, in call order; tests compare whole sequences or look for one line
    // with saw.
    std::vector<std::string> events;
    std::vector<TMPT1327TextLine> printed;
    std::vector<TMPT1327Call> logged;
    bool secondary = false;
    // Returned by SecondaryFrequency; the clear-down and colour tests place the secondary receiver
    // on a chosen channel with it.
    int32_t secondaryFrequency = 0;
    bool autoTune = true;
    bool hostNotifies = false;  // the host reports a frequency change back while it is tuned
    // Selects as the window does a system its database does not hold: the record knows no
    // channel, so the current and the control channel become unknown.
    bool newSystems = false;
    // The clock; at() changes only its hour, minute and second.
    TMPT1327LocalTime now{2026, 12, 9, 14, 5, 33};
    std::optional<TMPT1327LocalTime> heard;  // the sound's time, when it is not the clock's


    void note(const std::string& s) { events.push_back(s); }
    // Records frequency and mode as "tune f mode"; the decoder passes mode 2 in every tuning these
    // tests check.
    void TuneHost(int32_t f, int32_t mode) override
    {
        note("tune " + std::to_string(f) + " " + std::to_string(mode));
        // Reports the move back as the host would; SetTunedFrequency then shifts a known current
        // channel by the frequency difference.
        if (hostNotifies)
            decoder->SetTunedFrequency(f);
    }
    bool SecondaryInUse() override { return secondary; }
    int32_t SecondaryFrequency() override { return secondaryFrequency; }
    void SecondarySetFrequency(int32_t f) override { note("secondary " + std::to_string(f)); }
    void SecondarySetMute(bool m) override { note(m ? "secondary mute" : "secondary unmute"); }
    bool AutoTuneChecked() override { return autoTune; }
    TMPT1327LocalTime LocalTime() override { return now; }
    // The sound's time when heard is set, otherwise the clock time the decoder passes in, so
    // repeat timing can run apart from the clock.
    TMPT1327LocalTime HeardTime(const TMPT1327LocalTime& n) override { return heard ? *heard : n; }
    // The reset is done before the identity is stored, so it compares against the previous
    // identity and only a change of system clears the channels.
    void SelectSystem(uint16_t id) override
    {
        note("select " + std::to_string(id));
        if (newSystems && system->record.SystemIdentity != id)
            decoder->AssignChannels(decoder->ChannelSize(), -1, -1);
        system->record.SystemIdentity = id;
    }
    void WriteLogEntry(const TMPT1327LocalTime&, const TMPT1327Call& c) override { logged.push_back(c); }
    void PrintLine(const TMPT1327TextLine& line) override { printed.push_back(line); }
    void SetAccFramesText(const std::string& t) override { note("accepted " + t); }
    void SetCtrlChanText(const std::string& t) override { note("control " + t); }
    void EnableSystemControls() override { note("enable"); }
    void ChannelSizeShown(bool k12) override { note(k12 ? "step 12.5" : "step 25"); }
    void RetToCtrlChanged(bool e) override { note(e ? "return on" : "return off"); }
    void SetGridRows(int rows) override { note("rows " + std::to_string(rows)); }
    void RepaintGrid() override { note("repaint"); }

    // True when any event equals e exactly.
    bool saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
    // rfind(x, 0) == 0 is a prefix test, so both host tunings and every secondary action, mute and
    // unmute included, are kept in order.
    std::vector<std::string> tunes() const
    {
        std::vector<std::string> t;
        for (const auto& e : events)
            if (e.rfind("tune", 0) == 0 || e.rfind("secondary", 0) == 0)
                t.push_back(e);
        return t;
    }
};

// Members are built in declaration order, so system and client exist before the decoder is handed
// references to them.
struct DecoderTest : ::testing::Test {
    System system;
    Client client;
    TMPT1327Decoder decoder{client, system};

    DecoderTest()
    {
        client.system = &system;
        client.decoder = &decoder;
        // Channel arithmetic in the tests below assumes 25 kHz, e.g. channel 17 lies 425 kHz above
        // the base.
        decoder.SetChannelSize(25000);
    }
    // A current system with channel 0 at 450 MHz, the host on control channel 17.
    void onControl()
    {
        system.record.SystemIdentity = 0x0ABC;
        system.record.BaseFrequency = 450000000;
        decoder.SetCurrentChannel(-1);
        decoder.SetTunedFrequency(450000000 + 17 * 25000);
        decoder.SetCurrentChannel(17);
        decoder.SetControlChannel(17);
        // Clears the setup's events so tests see only what follows.
        client.events.clear();
    }
    // Input 0 is the control input and 1 the traffic input.
    Outcome decode(uint64_t cw, int input = 0) { return decoder.Decode(valid(cw, input)); }
    void at(int h, int m, int s)
    {
        client.now.Hour = static_cast<uint8_t>(h);
        client.now.Minute = static_cast<uint8_t>(m);
        client.now.Second = static_cast<uint8_t>(s);
    }
    // Each call as "prefix:ident1-ident2@channel " in decimal with a trailing space; an empty list
    // gives "".
    std::string callsText() const
    {
        std::ostringstream o;
        for (const auto& c : decoder.Calls())
            o << c.Prefix << ":" << c.Ident1 << "-" << c.Ident2 << "@" << c.Channel << " ";
        return o.str();
    }
};

}  // namespace

// The checks show goToChannel's argument order: prefix, ident1, ident2, channel.
TEST(MPT1327Fields, ExtractedFromTheFourWords)
{
    const auto g = MPT1327Fields(fixture::words(goToChannel(0x55, 0x1ABC, 0x0123, 0x2F5)));
    EXPECT_EQ(g.AddressFlag, 1);
    EXPECT_EQ(g.Prefix, 0x55);
    EXPECT_EQ(g.Ident1, 0x1ABC);
    EXPECT_EQ(g.MessageFlag, 0);
    EXPECT_EQ(g.GrantChannel, 0x2F5);
    EXPECT_EQ(g.Ident2, 0x0123);

    // message takes prefix, ident1, category, type and function first; the system definition is
    // the prefix without its low two bits, 0x2A giving 0x0A.
    const auto m = MPT1327Fields(fixture::words(message(0x2A, 0x1555, 5, 2, 6, 0x3FFFF)));
    EXPECT_EQ(m.MessageFlag, 1);
    EXPECT_EQ(m.Prefix, 0x2A);
    EXPECT_EQ(m.Ident1, 0x1555);
    EXPECT_EQ(m.Cat, 5);
    EXPECT_EQ(m.Type, 2);
    EXPECT_EQ(m.Func, 6);
    EXPECT_EQ(m.SysDef, 0x2A >> 2);

    EXPECT_EQ(MPT1327Fields(fixture::words(channelNumber(0x3A7))).ChannelNumber, 0x3A7);
    const auto c = MPT1327Fields(fixture::words(clearDown(0x2C5, 0x13A)));
    EXPECT_EQ(c.ClearChannel, 0x2C5);
    EXPECT_EQ(c.ClearCont, 0x13A);
    EXPECT_EQ(c.Cat, 0);
    EXPECT_EQ(c.Type, 3);
    EXPECT_EQ(c.Func, 2);

    // A system codeword has address flag 0; kSynt as its second argument still counts as one, a
    // data codeword does not.
    const auto s = fixture::words(systemCodeword(0x5ABC));
    EXPECT_TRUE(IsSystemCodeword(s));
    EXPECT_EQ(MPT1327Fields(s).SystemIdentity, 0x5ABC);
    EXPECT_EQ(MPT1327Fields(s).AddressFlag, 0);
    EXPECT_TRUE(IsSystemCodeword(fixture::words(systemCodeword(1, kSynt))));
    EXPECT_FALSE(IsSystemCodeword(fixture::words(dataCodeword(0x1234))));
}

// Arguments are the input and the four 16-bit words; each piece is a text and a colour, and the
// line ends with a newline of colour 0.
TEST(MPT1327Print, LineFormat)
{
    using L = TMPT1327TextLine;
    EXPECT_EQ(MPT1327CodewordLine(0, {0x8123, 0x00AB, 0xFFFF, 0x0000}),
              (L{{"0 ", 0x00FF00}, {" 8123", 0x00FF00}, {" 00AB", 0x00FF00}, {" FFFF", 0x00FF00},
                 {" 0000", 0x00FF00}, {"\n", 0}}));
    // The three named words print as names in 0x0000FF; 0xC4D6 differs from the SYNC word by one
    // bit and still prints as hex.
    EXPECT_EQ(MPT1327CodewordLine(1, {0xC4D7, 0x3B28, 0xAAAA, 0xc4d6}),
              (L{{"1 ", 0x00FF00}, {" SYNC", 0x0000FF}, {" SYNT", 0x0000FF}, {" PREAMBLE", 0x0000FF},
                 {" C4D6", 0x00FF00}, {"\n", 0}}));
}

// Only the control input counts: after 99 control codewords, 87 of them valid, nothing is shown,
// and the hundredth shows 87% and resets the valid count to 0.
TEST_F(DecoderTest, AcceptedFramesEveryHundredControlCodewords)
{
    for (int i = 0; i < 99; ++i)
        decoder.Decode({0, fixture::words(aloha()), i < 87});
    for (int i = 0; i < 50; ++i)
        decoder.Decode({1, fixture::words(aloha()), true});  // the traffic input is not counted
    EXPECT_FALSE(client.saw("accepted 87%"));
    decoder.Decode({0, fixture::words(aloha()), false});
    EXPECT_TRUE(client.saw("accepted 87%"));
    EXPECT_EQ(decoder.ValidCodewords(), 0);
    // counters restart: the next hundred all valid
    for (int i = 0; i < 100; ++i)
        decoder.Decode({0, fixture::words(aloha()), true});
    EXPECT_TRUE(client.saw("accepted 100%"));
}

// The Valid flag alone decides: a grant with a current system still gives Invalid and adds no
// call.
TEST_F(DecoderTest, InvalidCodewordsAreDropped)
{
    system.record.SystemIdentity = 1;
    TMPT1327Codeword cw = valid(goToChannel(1, 2, 3, 4));
    cw.Valid = false;
    EXPECT_EQ(decoder.Decode(cw), Outcome::Invalid);
    EXPECT_TRUE(decoder.Calls().empty());
}

// Each message is given by category, type and function; "broadcast" cases vary the system
// definition through prefix bits 2 and up.
TEST_F(DecoderTest, DispatchByCatTypeFunc)
{
    struct Case { const char* name; uint64_t cw; Outcome want; };
    const Case cases[] = {
        {"cat 0 type 0", message(0, 1, 0, 0, 1, 0), Outcome::Dropped},
        {"cat 0 type 2", message(0, 1, 0, 2, 6, 0), Outcome::Dropped},
        {"cat 0 type 1 func 6", message(0, 1, 0, 1, 6, 0), Outcome::Printed},
        {"cat 0 type 1 func 5", message(0, 1, 0, 1, 5, 0), Outcome::Dropped},
        {"cat 0 type 3 func 0", message(0, 1, 0, 3, 0, 0), Outcome::Dropped},
        {"cat 0 type 3 func 3", message(0, 1, 0, 3, 3, 0), Outcome::Dropped},
        {"channel number", channelNumber(9), Outcome::ChannelNumber},
        {"clear-down", clearDown(9, 9), Outcome::ClearDown},
        {"broadcast sysdef 2", message(2 << 2, 1, 0, 3, 4, 0), Outcome::Dropped},
        {"broadcast sysdef 3", message((3 << 2) | 3, 1, 0, 3, 4, 0), Outcome::Dropped},
        {"broadcast sysdef 6", message(6 << 2, 1, 0, 3, 4, 0), Outcome::Printed},
        {"cat 0 type 3 func 5", message(0, 1, 0, 3, 5, 0), Outcome::Printed},
        {"cat 0 type 3 func 6", message(0, 1, 0, 3, 6, 0), Outcome::Printed},
        {"cat 0 type 3 func 7", message(0, 1, 0, 3, 7, 0), Outcome::Printed},
        {"cat 1 header", message(0, 1, 1, 2, 0, 0), Outcome::DataHeader},
        {"cat 1 other", message(0, 1, 1, 1, 7, 0), Outcome::Printed},
        {"cat 2", message(0, 1, 2, 0, 0, 0), Outcome::Printed},
        {"cat 5", message(0, 1, 5, 3, 7, 0), Outcome::Printed},
        {"cat 3", message(0, 1, 3, 0, 0, 0), Outcome::Dropped},
        {"cat 4", message(0, 1, 4, 1, 1, 0), Outcome::Dropped},
        {"cat 6", message(0, 1, 6, 2, 2, 0), Outcome::Dropped},
        {"cat 7", message(0, 1, 7, 3, 3, 0), Outcome::Dropped},
        {"data codeword", dataCodeword(0x123456789AB), Outcome::Printed},
        {"grant", goToChannel(1, 2, 3, 4), Outcome::Grant},
        {"system codeword", systemCodeword(7), Outcome::System},
    };
    // Each case starts with no printed lines and current channel 9, so earlier cases cannot leak
    // into the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.printed.clear();
        decoder.SetCurrentChannel(9);
        EXPECT_EQ(decode(c.cw), c.want);
        // Only Printed outcomes print, exactly one line, equal to the codeword line for input 0.
        ASSERT_EQ(client.printed.size(), c.want == Outcome::Printed ? 1u : 0u);
        if (!client.printed.empty()) {
            EXPECT_EQ(client.printed[0], MPT1327CodewordLine(0, fixture::words(c.cw)));
        }
    }
}

// A data header on one input skips the next DataCount data codewords on that input only.
TEST_F(DecoderTest, DataHeaderSkipsItsDataCodewordsOnItsInput)
{
    const uint64_t header = message(0, 1, 1, 2, 0, 0);  // count field 12
    ASSERT_EQ(MPT1327Fields(fixture::words(header)).DataCount, 12);
    const uint64_t data = dataCodeword(0x0F0F0F0F0F0);
    EXPECT_EQ(decode(header), Outcome::DataHeader);
    EXPECT_EQ(decode(data, 1), Outcome::Printed);  // the other input does not skip
    // Twelve skipped, matching the header's count, then the thirteenth prints.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(decode(data), Outcome::Skipped) << i;
    EXPECT_EQ(decode(data), Outcome::Printed);

    // an address codeword ends the skipping
    EXPECT_EQ(decode(message(0, 1, 1, 3, 7, 0)), Outcome::DataHeader);  // count 15
    // The second header's count is 15, but the aloha address codeword after one skip ends the
    // skipping early.
    EXPECT_EQ(decode(data), Outcome::Skipped);
    EXPECT_EQ(decode(aloha()), Outcome::Dropped);
    EXPECT_EQ(decode(data), Outcome::Printed);
}

// Tuned to 450.425 MHz on channel 17; a system codeword 16 buffers after tuning only enables the
// controls, while 17 buffers is enough.
TEST_F(DecoderTest, SystemCodewordMakesTheSystemAndControlChannelKnown)
{
    decoder.SetTunedFrequency(450425000);
    decoder.SetCurrentChannel(17);
    decoder.SetBuffersSinceTune(16);
    client.events.clear();
    decode(systemCodeword(0x0ABC));
    // too soon after tuning: only the controls
    EXPECT_EQ(client.events, (std::vector<std::string>{"enable"}));
    EXPECT_EQ(decoder.ControlChannel(), -1);

    decoder.SetBuffersSinceTune(17);
    decoder.SetRetToCtrl(true);
    client.events.clear();
    decode(systemCodeword(0x0ABC));
    EXPECT_TRUE(client.saw("select 2748"));
    EXPECT_TRUE(client.saw("control 17"));
    EXPECT_TRUE(client.saw("return off"));
    EXPECT_EQ(decoder.ControlChannel(), 17);
    // The base is the tuned frequency less 17 steps: 450425000 - 425000 = 450000000.
    EXPECT_EQ(system.record.BaseFrequency, 450425000 - 17 * 25000);
    EXPECT_EQ(system.controlMarks, std::vector<int>{17});
    EXPECT_TRUE(MapBit(system.record.ControlChannelMap, 17));

    // with a secondary receiver following traffic, the return stays enabled
    client.secondary = true;
    decoder.SetRetToCtrl(true);
    client.events.clear();
    decode(systemCodeword(0x0ABC));
    EXPECT_FALSE(client.saw("enable"));
    EXPECT_FALSE(client.saw("return off"));
    EXPECT_TRUE(decoder.RetToCtrl());
}

// On the traffic input the system is selected, but the control channel and base stay unknown.
TEST_F(DecoderTest, SystemCodewordOnTrafficInputOnlySelects)
{
    decoder.SetCurrentChannel(17);
    decoder.SetBuffersSinceTune(20);
    decode(systemCodeword(0x0ABC, kSynt), 1);
    EXPECT_TRUE(client.saw("select 2748"));
    EXPECT_EQ(decoder.ControlChannel(), -1);
    EXPECT_EQ(system.record.BaseFrequency, -1);
}

// Channels of 1024 and above, and negative ones, still become the control channel but are never
// marked, and the whole map stays zero.
TEST_F(DecoderTest, ControlChannelOutsideTheMapMarksNothing)
{
    decoder.SetBuffersSinceTune(20);
    for (int16_t channel : {int16_t{1024}, int16_t{-5}, int16_t{32000}}) {
        SCOPED_TRACE(channel);
        decoder.SetCurrentChannel(channel);
        decode(systemCodeword(0x0ABC));
        EXPECT_EQ(decoder.ControlChannel(), channel);
        EXPECT_TRUE(system.controlMarks.empty());
    }
    for (uint8_t byte : system.record.ControlChannelMap)
        EXPECT_EQ(byte, 0);
}

// Ignored on the traffic input; on the control input it sets the current channel and repaints the
// grid.
TEST_F(DecoderTest, ChannelNumberMessageSetsTheCurrentChannel)
{
    decode(channelNumber(321), 1);
    EXPECT_EQ(decoder.CurrentChannel(), -1);
    decode(channelNumber(321));
    EXPECT_EQ(decoder.CurrentChannel(), 321);
    EXPECT_TRUE(client.saw("repaint"));
}

// newSystems makes every selection reset the current and control channel, so the channel must come
// from the number heard since the last tuning.
TEST(MPT1327NewSystem, TakesTheChannelNumberHeardSinceTheLastTuning)
{
    // The host sits on 450.125 MHz; the channel-number message calls it channel 5.
    struct Case {
        const char* name;
        bool numberFirst;     // the number comes before the system is selected
        bool retuned;         // the host is moved two channels up after the number
        bool numberAfter;     // the number comes again once the system is current
        int16_t control;      // the control channel the decoder then knows
    };
    const Case cases[] = {
        {"heard before the system", true, false, false, 5},
        {"heard before the system and again after", true, false, true, 5},
        {"heard only after the system", false, false, true, 5},
        {"heard on the frequency left before the system", true, true, false, -1},
        {"never heard", false, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        System system;
        Client client;
        TMPT1327Decoder decoder{client, system};
        client.system = &system;
        client.decoder = &decoder;
        client.newSystems = true;
        decoder.SetChannelSize(25000);
        // 450.125 MHz as channel 5 gives a base of 450125000 - 5 * 25000 = 450000000.
        decoder.SetTunedFrequency(450125000);
        if (c.numberFirst)
            decoder.Decode(valid(channelNumber(5)));
        // Retuning after the number makes it belong to a frequency left behind, so the control
        // channel stays unknown.
        if (c.retuned)
            decoder.SetTunedFrequency(450175000);
        decoder.SetBuffersSinceTune(17);
        decoder.Decode(valid(systemCodeword(0x2C5A)));
        EXPECT_TRUE(client.saw("select " + std::to_string(0x2C5A)));
        if (c.numberAfter) {
            decoder.Decode(valid(channelNumber(5)));
            decoder.Decode(valid(systemCodeword(0x2C5A)));
        }
        EXPECT_EQ(decoder.ControlChannel(), c.control);
        EXPECT_EQ(decoder.CurrentChannel(), c.control);

        // With the control channel known, auto tune follows the next grant.
        decoder.Decode(valid(goToChannel(1, 10, 11, 37)));
        EXPECT_EQ(decoder.Calls().size(), 1u);
        // Grant channel 37 above a base of 450 MHz is 450925000, host mode 2; with no known
        // control channel nothing is tuned.
        const std::vector<std::string> tune = {"tune " + std::to_string(450000000 + 37 * 25000) + " 2"};
        EXPECT_EQ(client.tunes(), c.control == 5 ? tune : std::vector<std::string>{});
        if (c.control == 5) {
            EXPECT_EQ(system.record.BaseFrequency, 450000000);
        }
    }
}

// With the same prefix any ident of the new call matching either ident of an old call removes it,
// as does any call on the same channel; the new call goes last.
TEST_F(DecoderTest, CallListReplacementRules)
{
    struct Grant { int p, a, b, ch; };
    struct Case { const char* name; std::vector<Grant> before; Grant grant; std::string after; };
    const Case cases[] = {
        {"new call appended", {{1, 10, 11, 5}}, {1, 20, 21, 6}, "1:10-11@5 1:20-21@6 "},
        {"same channel replaced", {{1, 10, 11, 5}, {2, 30, 31, 7}}, {3, 40, 41, 5}, "2:30-31@7 3:40-41@5 "},
        {"caller on another channel", {{1, 10, 11, 5}}, {1, 11, 99, 6}, "1:11-99@6 "},
        {"called as caller", {{1, 10, 11, 5}}, {1, 12, 10, 6}, "1:12-10@6 "},
        {"same idents other prefix kept", {{1, 10, 11, 5}}, {2, 10, 11, 6}, "1:10-11@5 2:10-11@6 "},
        {"two in a row removed", {{1, 10, 11, 5}, {1, 20, 21, 6}, {4, 1, 2, 9}}, {1, 10, 20, 7},
         "4:1-2@9 1:10-20@7 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        decoder.ClearCalls();
        system.record.SystemIdentity = 1;
        // Auto tune off so AddCall only lists, logs and repaints.
        client.autoTune = false;
        for (const Grant& g : c.before)
            decoder.AddCall(g.p, g.a, g.b, g.ch);
        client.logged.clear();
        decoder.AddCall(c.grant.p, c.grant.a, c.grant.b, c.grant.ch);
        EXPECT_EQ(callsText(), c.after);
        ASSERT_EQ(client.logged.size(), 1u);
        EXPECT_EQ(client.logged[0].Channel, c.grant.ch);
        EXPECT_EQ(client.events.back(), "repaint");
    }
}

// A repeat of the same call under 3 s keeps the entry's old time and writes no log line; at 3 s or
// more it is logged and the time refreshed.
TEST_F(DecoderTest, RepeatedGrantWithinThreeSecondsIsIgnored)
{
    struct Case { int h0, m0, s0, h1, m1, s1; bool refreshed; };
    const Case cases[] = {
        {12, 0, 0, 12, 0, 2, false},
        {12, 0, 0, 12, 0, 3, true},
        {12, 0, 59, 12, 1, 1, false},
        {12, 0, 0, 11, 59, 59, true},  // a clock set back counts as almost a day later
        // just after midnight: the day is added, so the repeat is measured, not ignored all day
        {23, 59, 59, 0, 0, 1, false},
        {23, 59, 59, 0, 0, 2, true},
        {23, 59, 59, 0, 5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h1 << ":" << c.m1 << ":" << c.s1);
        decoder.ClearCalls();
        system.record.SystemIdentity = 1;
        at(c.h0, c.m0, c.s0);
        decoder.AddCall(1, 10, 11, 5);
        client.logged.clear();
        at(c.h1, c.m1, c.s1);
        decoder.AddCall(1, 10, 11, 5);
        ASSERT_EQ(decoder.Calls().size(), 1u);
        const TMPT1327Call& e = decoder.Calls()[0];
        EXPECT_EQ(client.logged.size(), c.refreshed ? 1u : 0u);
        EXPECT_EQ(e.Hour, c.refreshed ? c.h1 : c.h0);
        EXPECT_EQ(e.Second, c.refreshed ? c.s1 : c.s0);
    }
}

// The repeat window uses HeardTime, the listed time uses the clock: 40 s of clock with 4 s of
// sound refreshes, showing 12:00:40.
TEST_F(DecoderTest, RepeatIsTimedByTheSoundWhileTheLineKeepsTheClocksTime)
{
    // A recording played fast (the clock stands still while the sound moves on) or slow (the clock
    // runs ahead): the repeat window follows the sound; the entry and the log line show the clock.
    struct Case { const char* name; int clock1, heard1; bool refreshed; };
    const Case cases[] = {
        {"fast: 6 s of sound in the same second", 0, 6, true},
        {"fast: 3 s of sound", 0, 3, true},
        {"fast: 2 s of sound", 0, 2, false},
        {"slow: 1 s of sound while the clock ran 10 s", 10, 1, false},
        {"slow: 4 s of sound while the clock ran 40 s", 40, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        decoder.ClearCalls();
        system.record.SystemIdentity = 1;
        at(12, 0, 0);
        client.heard = TMPT1327LocalTime{2026, 12, 9, 3, 0, 0};
        decoder.AddCall(1, 10, 11, 5);
        client.logged.clear();
        at(12, 0, c.clock1);
        client.heard->Second = uint8_t(c.heard1);
        decoder.AddCall(1, 10, 11, 5);
        ASSERT_EQ(decoder.Calls().size(), 1u);
        EXPECT_EQ(client.logged.size(), c.refreshed ? 1u : 0u);
        const TMPT1327Call& e = decoder.Calls()[0];
        EXPECT_EQ(e.Hour, 12);
        EXPECT_EQ(e.Second, c.refreshed ? c.clock1 : 0);
    }
}

// 3000 ms is the first gap listed again, whatever the call's millisecond within its second.
TEST_F(DecoderTest, RepeatIsTimedToTheMillisecondAtEveryPhaseOfTheSecond)
{
    // A repeat less than 3 s after the call is not listed again wherever in its second the call
    // came, also when the repeat crosses three second boundaries (2.15 s from x.9 s); 3.1 s is.
    struct Case { int gapMs; bool listed; };
    const Case cases[] = {{1000, false}, {2000, false}, {2150, false}, {2900, false},
                          {2999, false}, {3000, true},  {3100, true}};
    // Of the day's milliseconds; the last start repeats across midnight.
    const auto fields = [](int64_t ms) {
        ms %= 24 * 3600 * 1000;
        return TMPT1327LocalTime{2026, 12, 9, uint8_t(ms / 3600000), uint8_t(ms / 60000 % 60),
                                 uint8_t(ms / 1000 % 60), uint16_t(ms % 1000)};
    };
    std::vector<int64_t> starts;
    for (int phase = 0; phase < 1000; phase += 100)
        starts.push_back(12 * 3600000 + phase);
    // 24 h less 1950 ms is 23:59:58.050, so a 2150 ms gap lands on 00:00:00.200, three second
    // boundaries later across midnight.
    starts.push_back(24 * 3600000 - 1950);
    for (const Case& c : cases)
        for (int64_t start : starts) {
            SCOPED_TRACE(testing::Message() << "repeat " << c.gapMs << " ms after " << start << " ms");
            decoder.ClearCalls();
            system.record.SystemIdentity = 1;
            client.heard = fields(start);
            decoder.AddCall(1, 10, 11, 5);
            client.logged.clear();
            client.heard = fields(start + c.gapMs);
            decoder.AddCall(1, 10, 11, 5);
            ASSERT_EQ(decoder.Calls().size(), 1u);
            EXPECT_EQ(client.logged.size(), c.listed ? 1u : 0u);
        }
}

// Without a current system AddCall adds nothing and logs nothing.
TEST_F(DecoderTest, GrantsNeedASystemAndRecordTheRadios)
{
    decoder.AddCall(1, 10, 11, 5);
    EXPECT_TRUE(decoder.Calls().empty());
    EXPECT_TRUE(client.logged.empty());

    system.record.SystemIdentity = 1;
    decode(goToChannel(0x41, 10, 11, 1000));
    decode(goToChannel(0x41, 11, 12, 1001));
    // Radios are kept once each per prefix and ident, in first-heard order, so 11 is second.
    ASSERT_EQ(system.record.HeardRadios.size(), 3u);  // 10, 11, 12 once each
    EXPECT_EQ(system.record.HeardRadios[1].Ident, 11);
    EXPECT_EQ(system.record.HeardRadios[1].Prefix, 0x41);
    EXPECT_TRUE(system.record.HeardRadios[1].Alias.empty());
    decoder.AddHeardRadio(0x42, 11);  // same ident, other prefix: another radio
    EXPECT_EQ(system.record.HeardRadios.size(), 4u);
    EXPECT_TRUE(MapBit(system.record.PrefixMap, 0x41));
    EXPECT_TRUE(MapBit(system.record.PrefixMap, 0x42));
    EXPECT_TRUE(MapBit(system.record.TrafficChannelMap, 1000));
    EXPECT_TRUE(MapBit(system.record.TrafficChannelMap, 1001));
    // Only granted channels are marked; the call on 5 came with no system and left no mark.
    EXPECT_FALSE(MapBit(system.record.TrafficChannelMap, 5));
}

// Tuning needs auto tune checked, a known control channel, the current channel on it and the
// return flag off.
TEST_F(DecoderTest, AutoTuneConditions)
{
    struct Case { const char* name; bool autoTune, secondary, retToCtrl, known, onControl; std::vector<std::string> want; };
    // Grant channel 33 above 450 MHz is 450825000.
    const std::string f = std::to_string(450000000 + 33 * 25000);
    const Case cases[] = {
        {"host", true, false, false, true, true, {"tune " + f + " 2"}},
        {"secondary", true, true, false, true, true, {"secondary " + f, "secondary unmute"}},
        {"not checked", false, false, false, true, true, {}},
        {"already on traffic", true, false, true, true, true, {}},
        {"control channel unknown", true, false, false, false, true, {}},
        {"not on the control channel", true, false, false, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        decoder.ClearCalls();
        // Each case starts with the return flag off before onControl retunes.
        decoder.SetRetToCtrl(false);
        onControl();
        client.autoTune = c.autoTune;
        client.secondary = c.secondary;
        decoder.SetRetToCtrl(c.retToCtrl);
        if (!c.known)
            decoder.SetControlChannel(-1);
        if (!c.onControl)
            decoder.SetCurrentChannel(18);
        decoder.SetBuffersSinceTune(50);
        decode(goToChannel(1, 10, 11, 33));
        EXPECT_EQ(client.tunes(), c.want);
        const bool tuned = !c.want.empty();
        EXPECT_EQ(decoder.RetToCtrl(), tuned || c.retToCtrl);
        // Tuning always sets the return flag; only a host tuning resets the buffers-since-tune
        // count, a secondary one leaves it at 50.
        EXPECT_EQ(decoder.BuffersSinceTune(), tuned && !c.secondary ? 0 : 50);
    }
}

// No onControl here, so the current channel starts unknown and the clear-down's CHAN field
// supplies it.
TEST_F(DecoderTest, ClearDownOnTheControlInput)
{
    // current channel unknown: CHAN 5 sets it, and CONT 1 is four channels down
    system.record.SystemIdentity = 1;
    decoder.SetTunedFrequency(460000000);
    decoder.AddCall(1, 10, 11, 7);
    decoder.AddCall(1, 20, 21, 5);
    decoder.SetRetToCtrl(true);
    client.hostNotifies = true;
    client.events.clear();
    EXPECT_EQ(decode(clearDown(5, 1)), Outcome::ClearDown);
    // From channel 5 to CONT 1 is four steps down: 460000000 - 100000 = 459900000.
    EXPECT_EQ(client.tunes(), std::vector<std::string>{"tune " + std::to_string(460000000 - 4 * 25000) + " 2"});
    // the host's report moved the current channel to the control channel; the call on 5 went
    EXPECT_EQ(decoder.CurrentChannel(), 1);
    EXPECT_EQ(callsText(), "1:10-11@7 ");
    EXPECT_FALSE(decoder.RetToCtrl());

    // a clear-down of another channel than the one tuned is not for us
    decoder.SetRetToCtrl(true);
    client.events.clear();
    decode(clearDown(7, 1));
    EXPECT_TRUE(client.tunes().empty());
    EXPECT_EQ(decoder.Calls().size(), 1u);
    EXPECT_TRUE(decoder.RetToCtrl());
}

// On the traffic input the secondary receiver is moved to 1 MHz and muted, and the call on the
// channel it sat on goes.
TEST_F(DecoderTest, ClearDownOnTheTrafficInputParksTheSecondary)
{
    onControl();
    client.secondary = true;
    decoder.AddCall(1, 10, 11, 40);
    decoder.AddCall(1, 20, 21, 41);
    struct Case { int32_t secondaryAt; std::string callsLeft; };
    const Case cases[] = {
        {450000000 - 25000, "1:10-11@40 1:20-21@41 "},  // below the base: no channel
        {450000000 + 41 * 25000 + 12000, "1:10-11@40 "},
    };
    for (const Case& c : cases) {
        client.secondaryFrequency = c.secondaryAt;
        client.events.clear();
        decoder.SetRetToCtrl(true);
        decode(clearDown(999, 999), 1);  // CHAN and CONT do not matter here
        EXPECT_EQ(client.tunes(), (std::vector<std::string>{"secondary 1000000", "secondary mute"}));
        EXPECT_EQ(callsText(), c.callsLeft);
        EXPECT_FALSE(decoder.RetToCtrl());
    }
}

// Tuning moves a known current channel by the frequency difference in whole steps, rounded toward
// zero, and resets the buffer count only when the frequency changes.
TEST_F(DecoderTest, ChannelArithmetic)
{
    decoder.SetTunedFrequency(450000000);
    EXPECT_EQ(decoder.CurrentChannel(), -1);  // unknown stays unknown
    decoder.SetCurrentChannel(10);
    struct Case { int32_t to; int16_t channel; };
    // From 10 at 450 MHz: +50 kHz gives 12; then -30 kHz gives -1.2 steps, so 11; then -50 kHz
    // gives 9; the same frequency again changes nothing; -25 kHz gives 8.
    for (const Case c : {Case{450050000, 12}, Case{450020000, 11}, Case{449970000, 9}, Case{449970000, 9},
                         Case{449945000, 8}}) {
        decoder.SetBuffersSinceTune(30);
        const bool moved = c.to != decoder.TunedFrequency();
        decoder.SetTunedFrequency(c.to);
        EXPECT_EQ(decoder.CurrentChannel(), c.channel) << c.to;
        EXPECT_EQ(decoder.BuffersSinceTune(), moved ? 0 : 30);
    }
    // The offset from the base divided by the step, toward zero: +12.5 kHz and -12.5 kHz both give
    // 0.
    EXPECT_EQ(decoder.ChannelOfFrequency(450012500, 450000000), 0);
    EXPECT_EQ(decoder.ChannelOfFrequency(449987500, 450000000), 0);  // toward zero
    EXPECT_EQ(decoder.ChannelOfFrequency(450050000, 450000000), 2);
}

// A new step rebuilds the base from the control-channel frequency: 451000000 - 40 * 12500 =
// 450500000.
TEST_F(DecoderTest, ChannelSizeTakesOnlyTheTwoSteps)
{
    system.record.SystemIdentity = 1;
    system.record.BaseFrequency = 1;  // known
    system.record.ControlChannelFrequency = 451000000;
    decoder.SetControlChannel(40);
    client.events.clear();
    decoder.SetChannelSize(12500);
    EXPECT_EQ(client.events, std::vector<std::string>{"step 12.5"});
    EXPECT_EQ(system.record.BaseFrequency, 451000000 - 40 * 12500);
    // The same step again shows nothing.
    decoder.SetChannelSize(12500);
    EXPECT_EQ(client.events.size(), 1u);
    // Any value other than the two steps becomes 25000, so the base becomes 451000000 - 40 * 25000
    // = 450000000.
    for (uint32_t bad : {0u, 12345u, 70000u}) {
        decoder.SetChannelSize(12500);
        decoder.SetChannelSize(bad);
        EXPECT_EQ(decoder.ChannelSize(), 25000) << bad;
    }
    EXPECT_EQ(system.record.BaseFrequency, 451000000 - 40 * 25000);
    // and nothing divides by zero
    decoder.SetCurrentChannel(3);
    decoder.SetTunedFrequency(123456789);
    // The button sets 12.5 kHz when true and 25 kHz when false.
    decoder.ChanSizeClick(true);
    EXPECT_EQ(decoder.ChannelSize(), 12500);
    decoder.ChanSizeClick(false);
    EXPECT_EQ(decoder.ChannelSize(), 25000);
}

// Before any setting the step already divides as 25 kHz: 50 kHz above channel 0 is channel 2.
TEST(MPT1327DecoderStart, ChannelStepBeforeAnySettingDividesSafely)
{
    System system;
    Client client;
    client.system = &system;
    TMPT1327Decoder decoder(client, system);
    decoder.SetCurrentChannel(0);
    decoder.SetTunedFrequency(50000);
    EXPECT_EQ(decoder.CurrentChannel(), 2);
    decoder.SetChannelSize(25000);
    EXPECT_TRUE(client.saw("step 25"));  // the first setting shows on the buttons
}

// The grid has one caption row plus one per call, never fewer than two rows; an index past the end
// changes nothing and sends no events.
TEST_F(DecoderTest, RemoveCallKeepsTwoGridRows)
{
    system.record.SystemIdentity = 1;
    decoder.AddCall(1, 10, 11, 5);
    decoder.AddCall(1, 20, 21, 6);
    EXPECT_TRUE(client.saw("rows 3"));
    client.events.clear();
    decoder.RemoveCall(0);
    decoder.RemoveCall(5);  // not there
    decoder.RemoveCall(0);
    EXPECT_EQ(client.events, (std::vector<std::string>{"rows 2", "repaint", "rows 2", "repaint"}));
    EXPECT_TRUE(decoder.Calls().empty());
}

// Cells are addressed column then row; row 0 holds the captions, ident cells read two hex digits
// of prefix and four of ident, and rows past the list are empty.
TEST_F(DecoderTest, GridTextsAndColours)
{
    onControl();
    client.autoTune = false;
    at(9, 5, 7);
    decoder.AddCall(0x4A, 0x1ABC, 0x0012, 17);
    decoder.AddCall(0x03, 0x0001, 0x1FFF, 300);
    EXPECT_EQ(decoder.CellText(0, 0), "Radio 1");
    EXPECT_EQ(decoder.CellText(3, 0), "Time");
    EXPECT_EQ(decoder.CellText(0, 1), "4A:1ABC");
    EXPECT_EQ(decoder.CellText(1, 1), "4A:0012");
    EXPECT_EQ(decoder.CellText(2, 2), "300");
    EXPECT_EQ(decoder.CellText(3, 2), "09:05:07");
    EXPECT_EQ(decoder.CellText(0, 3), "");

    // Unselected rows are 0x008000 and selected ones 0xFFFFFF, unless a receiver sits on the row's
    // channel: the host with the return flag set, or the secondary.
    struct Case { bool ret, secondary; int32_t secondaryAt; int row; bool selected; uint32_t colour; };
    const Case cases[] = {
        {false, false, 0, 1, false, 0x008000},
        {false, false, 0, 1, true, 0xFFFFFF},
        {true, false, 0, 1, false, 0x00FF00},  // on channel 17 with the host
        {true, false, 0, 1, true, 0x00FFFF},
        {true, false, 0, 2, false, 0x008000},
        {true, true, 450000000 + 300 * 25000, 2, false, 0x00FF00},
        {true, true, 450000000 + 300 * 25000, 1, true, 0xFFFFFF},
        {true, true, 450000000 + (300 + 65536) * 25000, 2, false, 0x00FF00},  // low 16 bits of the channel
    };
    for (const Case& c : cases) {
        decoder.SetRetToCtrl(c.ret);
        client.secondary = c.secondary;
        client.secondaryFrequency = c.secondaryAt;
        EXPECT_EQ(decoder.CellColour(c.row, c.selected), c.colour) << c.row << c.selected << c.secondary;
    }
}

// A hint is "prefix:ident group alias - radio alias"; the radio is matched by prefix and ident
// together, so 05:0100 is "Van 7", not "Other fleet".
TEST_F(DecoderTest, HintMatchesPrefixAndIdent)
{
    onControl();
    client.autoTune = false;
    // the same ident under two prefixes
    system.record.HeardRadios = {{0x0100, 0x02, "Other fleet"}, {0x0100, 0x05, "Van 7"}, {0x0200, 0x05, "Base"}};
    system.record.GroupAliases[5] = "Depot";
    for (int ch = 1; ch <= 6; ++ch)
        decoder.AddCall(0x05, 0x0100 + ch, 0x0300 + ch, ch);
    decoder.AddCall(0x05, 0x0100, 0x0200, 40);  // row 7
    EXPECT_EQ(decoder.HintFor(0, 7), "05:0100 Depot - Van 7");
    EXPECT_EQ(decoder.HintFor(1, 7), "05:0200 Depot - Base");
    // The channel column and rows past the list give no hint.
    EXPECT_EQ(decoder.HintFor(2, 7), "");
    EXPECT_EQ(decoder.HintFor(0, 8), "");
    // heard radios appended by the grants have empty aliases
    EXPECT_EQ(decoder.HintFor(0, 1), "05:0101 Depot - ");

    // cells of 61 x 17 pixels with one-pixel lines; row 7 is the third shown when scrolled to row 5
    EXPECT_EQ(decoder.HintAt(10, 3 * 18 + 2, 61, 17, 5), "05:0100 Depot - Van 7");
    EXPECT_EQ(decoder.HintAt(70, 7 * 18 + 2, 61, 17, 1), "05:0200 Depot - Base");
    EXPECT_EQ(decoder.HintAt(10, 5, 61, 17, 5), "");  // the caption row
    decoder.ClearCalls();
    EXPECT_EQ(decoder.HintAt(10, 20, 61, 17, 1), "");
}

// Needs a call at the row and a known control channel; the host is tuned to the row's channel, the
// return flag is set and the buffer count is reset.
TEST_F(DecoderTest, DoubleClickTunesTheSelectedCall)
{
    onControl();
    client.autoTune = false;
    decoder.DoubleClick(1);  // empty list
    decoder.AddCall(1, 10, 11, 33);
    decoder.AddCall(1, 20, 21, 34);
    decoder.SetControlChannel(-1);
    decoder.DoubleClick(2);
    EXPECT_TRUE(client.tunes().empty());
    decoder.SetControlChannel(17);
    decoder.SetBuffersSinceTune(40);
    decoder.DoubleClick(2);
    EXPECT_EQ(client.tunes(), std::vector<std::string>{"tune " + std::to_string(450000000 + 34 * 25000) + " 2"});
    EXPECT_TRUE(decoder.RetToCtrl());
    EXPECT_EQ(decoder.BuffersSinceTune(), 0);
    // With the secondary in use, the call goes to the secondary receiver, which is then unmuted.
    client.secondary = true;
    client.events.clear();
    decoder.DoubleClick(1);
    EXPECT_EQ(client.tunes(), (std::vector<std::string>{"secondary " + std::to_string(450000000 + 33 * 25000),
                                                        "secondary unmute"}));
}
