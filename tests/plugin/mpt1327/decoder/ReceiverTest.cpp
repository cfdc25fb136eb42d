/*
 * Tests the codeword check register and the MPT1327 receiver's bit path. The check-register tests
 * call CrcInit and CrcAddBit directly. The receiver tests convert sample counts and level runs
 * into bits, then send whole bit streams through preamble and sync framing and codeword checking.
 * Streams reach the receiver as runs of equal bits, either on the control input (0) or on the
 * traffic input (1), and each input keeps its own state. A fixture::Sink gathers the delivered
 * codewords; when its receiver pointer is set, it also records the check register as it stood when
 * each codeword completed.
 */
#include "plugin/mpt1327/CodewordCheckRegister.h"
#include "plugin/mpt1327/MPT1327Receiver.h"

#include <gtest/gtest.h>

#include "tests/plugin/mpt1327/decoder/Mpt1327Fixtures.h"

using namespace siggen::mpt1327;
using siggen::appendBits;
using siggen::Bits;

namespace {

// Feeds bits as runs of equal bits, the way bit recovery hands them over.
void feedRuns(TMPT1327Receiver& rx, const Bits& bits, int input = 0)
{
    // Splits the stream into runs: j moves to the first bit that differs from bits[i], so bits
    // 1,1,0 become a run of two ones and then a run of one zero. Input 0 goes to the control feed
    // and any other value goes to the traffic feed.
    for (size_t i = 0; i < bits.size();) {
        size_t j = i;
        while (j < bits.size() && bits[j] == bits[i])
            ++j;
        if (input == 0)
            rx.FeedBitsCtrl(static_cast<uint32_t>(j - i), bits[i]);
        else
            rx.FeedBitsTraffic(static_cast<uint32_t>(j - i), bits[i]);
        i = j;
    }
}

// Sixteen preamble bits followed by sixteen sync bits, which is the lead-in that every framed case
// needs before its first codeword.
Bits head()
{
    Bits b;
    appendBits(b, kPreamble, 16);
    appendBits(b, kSync, 16);
    return b;
}

}  // namespace

// TopMask must be the highest set bit of the generator: 0x1FF gives 0x100, 0x80000001 gives
// 0x80000000, and a generator of 0 gives 0.
TEST(CodewordCheckRegister, InitFindsTheTopBitAndClears)
{
    struct Case { uint32_t generator, top; };
    for (const Case c : {Case{0xE815, 0x8000}, Case{0, 0}, Case{1, 1}, Case{0x80000001u, 0x80000000u}, Case{0x1FF, 0x100}}) {
        // Every field starts non-zero, so the checks show that CrcInit itself clears Remainder and
        // Parity.
        TCodewordCheckRegister r{7, 7, 7, 1};
        CrcInit(r, c.generator);
        EXPECT_EQ(r.Generator, c.generator);
        EXPECT_EQ(r.TopMask, c.top) << std::hex << c.generator;
        EXPECT_EQ(r.Remainder, 0u);
        EXPECT_EQ(r.Parity, 0u);
    }
}

// Feeds the 48 information bits MSB first. The result is compared with siggen's remainder15, and
// Parity is compared with the count of ones mod 2: 0xFFFFFFFFFFFF has 48 ones, so its parity is 0.
TEST(CodewordCheckRegister, RemainderOfTheInformationBitsIsTheGeneratorsOne)
{
    // the register after the 48 information bits holds their remainder, as the generator defines it
    for (uint64_t info : {uint64_t{0x800000000001}, uint64_t{0x123456789ABC}, uint64_t{0xFFFFFFFFFFFF}}) {
        TCodewordCheckRegister r;
        CrcInit(r, kMPT1327Generator);
        uint32_t ones = 0;
        for (int b = 47; b >= 0; --b) {
            CrcAddBit(r, (info >> b) & 1);
            ones += (info >> b) & 1;
        }
        // Only the low 15 bits are compared, because TopMask can leave higher bits in the
        // register.
        EXPECT_EQ(r.Remainder & 0x7FFF, remainder15(info)) << std::hex << info;
        EXPECT_EQ(r.Parity, ones & 1);
    }
}

// Every case agrees with rounding frames divided by frames-per-bit to the nearest whole number. At
// the default 9.1875, 13 frames is 1.41 and gives 1 bit, 14 frames is 1.52 and gives 2, and 211
// frames is 22.97 and gives 23. At 44100 (36.75 frames per bit), 56 frames is 1.52 and gives 2.
TEST(MPT1327Receiver, RunLengthsToBits)
{
    fixture::Sink sink;
    TMPT1327Receiver rx(sink);
    // short runs as 9 samples per bit gives them; longer runs from the exact 9.1875
    struct Case { uint16_t frames; uint32_t bits; };
    const Case cases[] = {{0, 0}, {1, 0}, {4, 0}, {5, 1}, {9, 1}, {13, 1}, {14, 2}, {22, 2}, {23, 3},
                          {32, 3}, {33, 4},
                          {202, 22}, {203, 22}, {211, 23},  // 22 and 23 bits, where 9 per bit gains one
                          {441, 48}, {445, 48}, {65535, 7133}};
    for (const Case& c : cases)
        EXPECT_EQ(rx.BitsForRun(c.frames), c.bits) << c.frames << " frames";

    rx.SetSamplingRate(44100);  // 36.75 per bit
    for (const Case& c : {Case{18, 0}, Case{19, 1}, Case{55, 1}, Case{56, 2}, Case{808, 22}, Case{827, 23}})
        EXPECT_EQ(rx.BitsForRun(c.frames), c.bits) << c.frames << " frames at 44100";
    // A rate of zero is not kept and reads back as 1.
    rx.SetSamplingRate(0);
    EXPECT_EQ(rx.SamplingRate(), 1u);
}

// Bits are emitted only when the level changes. The 14 ones give 14/9.1875 ≈ 1.52, so 2 bits, and
// the shift register holds 0b11. SamplePosition has counted all 15 frames, and EdgePosition marks
// the change at frame 14.
TEST(MPT1327Receiver, LevelsBecomeBitsWhenTheRunEnds)
{
    fixture::Sink sink;
    TMPT1327Receiver rx(sink);
    // 14 frames of 1 then a change: two ones go in at the change, none before
    std::vector<int32_t> levels(14, 1);
    rx.FeedLevels(0, levels.data(), levels.size());
    EXPECT_EQ(rx.State(0).BitCount, 0);
    const int32_t zero = 0;
    rx.FeedLevels(0, &zero, 1);
    EXPECT_EQ(rx.State(0).BitCount, 2);
    EXPECT_EQ(rx.State(0).ShiftRegister, 0x0003);
    EXPECT_EQ(rx.State(0).SamplePosition, 15);
    EXPECT_EQ(rx.State(0).EdgePosition, 14);
    // the traffic input has its own state
    EXPECT_EQ(rx.State(1).SamplePosition, 0);
}

// The 16-bit position counter wraps. A run of 70000 frames is therefore measured as 4464 frames,
// which is 485.9 bits and rounds to 486, and SamplePosition reads 70001 mod 65536.
TEST(MPT1327Receiver, RunLongerThanThePositionCounterWraps)
{
    fixture::Sink sink;
    TMPT1327Receiver rx(sink);
    std::vector<int32_t> levels(70000, 1);
    levels.push_back(0);
    rx.FeedLevels(0, levels.data(), levels.size());
    // 70000 frames count as 70000 - 65536 = 4464, that is 486 bits
    EXPECT_EQ(rx.State(0).BitCount, 486);
    EXPECT_EQ(rx.State(0).SamplePosition, static_cast<uint16_t>(70001));
}

TEST(MPT1327Receiver, Framing)
{
    const uint64_t a = goToChannel(1, 100, 200, 33), b = channelNumber(17);
    const uint64_t sysSync = systemCodeword(0x0ABC), sysSynt = systemCodeword(0x0ABC, kSynt);
    // This guards that the fourth word really is SYNT, so the second case does test a sync word
    // inside a codeword.
    ASSERT_EQ(wordsOf(sysSynt)[3], kSynt);
    struct Case {
        const char* name;
        Bits bits;
        std::vector<uint64_t> want;
    };
    std::vector<Case> cases;
    {
        Bits s = head();
        appendCodeword(s, a);
        appendCodeword(s, b);
        cases.push_back({"preamble, sync, two codewords", s, {a, b}});
    }
    {
        Bits s = head();
        appendCodeword(s, sysSynt);  // word 4 is SYNT and still completes the codeword
        appendCodeword(s, sysSync);
        appendCodeword(s, a);
        cases.push_back({"word 4 a sync word", s, {sysSynt, sysSync, a}});
    }
    {
        Bits s = head();
        appendCodeword(s, a);
        // A preamble in the word-1 slot sends the receiver back to sync search. The 0x1234 word
        // after it is ignored until the next sync arrives.
        appendBits(s, kPreamble, 16);  // word 1 the preamble: back to sync search
        appendBits(s, 0x1234, 16);
        appendBits(s, kSync, 16);
        appendCodeword(s, b);
        cases.push_back({"preamble as word 1", s, {a, b}});
    }
    {
        Bits s = head();
        Bits cw;
        appendCodeword(cw, a);
        // Only 40 of a's 64 bits are sent before a new sync, so the partial codeword is dropped
        // and only b comes out.
        s.insert(s.end(), cw.begin(), cw.begin() + 40);  // cut short by a new sync word
        appendBits(s, kSync, 16);
        appendCodeword(s, b);
        cases.push_back({"sync inside a codeword", s, {b}});
    }
    {
        Bits s;
        appendCodeword(s, a);  // no sync word at all
        appendCodeword(s, b);
        cases.push_back({"no sync", s, {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int input : {0, 1}) {
            fixture::Sink sink;
            TMPT1327Receiver rx(sink);
            feedRuns(rx, c.bits, input);
            ASSERT_EQ(sink.got.size(), c.want.size());
            for (size_t i = 0; i < c.want.size(); ++i) {
                EXPECT_EQ(fixture::fromWords(sink.got[i].Words), c.want[i]) << i;
                EXPECT_TRUE(sink.got[i].Valid) << i;
                EXPECT_EQ(sink.got[i].Input, input);
            }
            // the other input saw nothing
            EXPECT_EQ(rx.State(1 - input).BitCount, 0);
        }
    }
}

// Flips each of the 64 bits in turn: bit 1 is the MSB (1<<63). The clean codeword that follows
// shows the receiver still frames and accepts the next codeword.
TEST(MPT1327Receiver, EverySingleBitErrorIsCaught)
{
    const uint64_t cw = message(5, 300, 2, 1, 3, 0x2AB5);
    for (int bit = 1; bit <= 64; ++bit) {
        fixture::Sink sink;
        TMPT1327Receiver rx(sink);
        // Without this pointer the Sink records no check registers, and checks[0] would be out of
        // range.
        sink.receiver = &rx;
        Bits s = head();
        appendCodeword(s, cw ^ (uint64_t{1} << (64 - bit)));
        appendCodeword(s, cw);
        feedRuns(rx, s);
        ASSERT_GE(sink.got.size(), 1u) << bit;
        EXPECT_FALSE(sink.got[0].Valid) << "bit " << bit;
        const TCodewordCheckRegister& r = sink.checks[0];
        const bool remainderBad = (r.Remainder & 0x7FFF) != 0, parityBad = r.Parity != 0;
        // Flipping the last bit (the LSB, bit 64) leaves the 15-bit remainder at zero, so only
        // Parity catches the error. Every other flip upsets both the remainder and Parity.
        if (bit == 64)
            EXPECT_TRUE(!remainderBad && parityBad);
        else
            EXPECT_TRUE(remainderBad && parityBad) << "bit " << bit;
        ASSERT_EQ(sink.got.size(), 2u);
        EXPECT_TRUE(sink.got[1].Valid);
    }
}
