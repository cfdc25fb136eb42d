// siggen acars: message layout, block check, the bit stream with its sync, and the MSK tones.
#include "tools/siggen/Acars.h"
#include "tools/siggen/Cli.h"
#include "tests/tools/siggen/Measure.h"
#include "tests/support/TestSupport.h"
#include "tools/siggen/Wav.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace siggen;
using namespace siggen::acars;

namespace {

// With a 7-character address padding is not needed; the expected string shows padding with spaces
// to seven. The layout traced below is SOH at 0, the mode at 1, the address at 2–8, the
// acknowledgement at 9, the two-character label at 10–11, the block id at 12, STX at 13, the text
// from 14, and one ending character, 14 + 12 + 1 = 27.
TEST(SiggenAcars, CharactersStandWhereTheReceiverLooksForThem)
{
    Message m;
    m.address = ".G-AB";  // padded to seven
    m.ack = kACK;
    m.label = "Q0";
    m.blockId = 'A';
    m.text = "M01AXX1234HI";
    const auto c = characters(m);
    ASSERT_EQ(c.size(), 14u + 12u + 1u);
    EXPECT_EQ(c[0], kSOH);
    EXPECT_EQ(c[1], '2');
    EXPECT_EQ(std::string(c.begin() + 2, c.begin() + 9), ".G-AB  ");
    EXPECT_EQ(c[9], kACK);
    EXPECT_EQ(c[10], 'Q');
    EXPECT_EQ(c[11], '0');
    EXPECT_EQ(c[12], 'A');
    EXPECT_EQ(c[13], kSTX);
    EXPECT_EQ(std::string(c.begin() + 14, c.end() - 1), "M01AXX1234HI");
    EXPECT_EQ(c.back(), kETX);
    m.etb = true;
    // etb changes only the final character from ETX to ETB.
    EXPECT_EQ(characters(m).back(), kETB);
}

TEST(SiggenAcars, BlockCheckIsTheReflectedCrc16)
{
    const std::string check = "123456789";
    EXPECT_EQ(blockCheck(std::vector<uint8_t>(check.begin(), check.end())), 0x2189);
    // An empty input gives 0, so the register starts at zero and nothing is XORed in at the end.
    EXPECT_EQ(blockCheck({}), 0);
}

TEST(SiggenAcars, BitsCarryOddParityAndTheSyncPattern)
{
    Message m;
    m.text = "M01AXX1234TEXT";
    const auto bits = frameBits(m, 40);
    const auto chars = characters(m);
    // Pre-key, four sync characters, the message, two check bytes and DEL.
    ASSERT_EQ(bits.size(), 40u + 8 * (4 + chars.size() + 2 + 1));
    for (size_t i = 0; i < 40; ++i)
        ASSERT_EQ(bits[i], 1);
    for (size_t k = 0; k < 4 + chars.size(); ++k) {
        // Each character is seven data bits, least significant first, and a parity bit that makes
        // the count of ones odd; the parity bit is left out of value.
        int ones = 0, value = 0;
        for (int b = 0; b < 8; ++b) {
            ones += bits[40 + 8 * k + b];
            if (b < 7)
                value |= bits[40 + 8 * k + b] << b;
        }
        EXPECT_EQ(ones % 2, 1) << "character " << k;
        // The four sync characters are checked for parity only; the check bytes and DEL are not
        // checked at all.
        if (k >= 4) {
            EXPECT_EQ(value, chars[k - 4]) << "character " << k;
        }
    }
    // As repeat (1) or change (0) of the bit before, the last 24 bits of the second SYN are the sync.
    uint32_t reg = 0;
    // 72 values are shifted in but the 32-bit register keeps only the newest 32, and the mask
    // below the newest 24, bits 48 to 71, which end with the fourth sync character.
    for (size_t i = 0; i < 40 + 32; ++i)
        reg = (reg << 1) | (bits[i] == (i ? bits[i - 1] : 1) ? 1u : 0u);
    EXPECT_EQ(reg & 0xFFFFFF, 0x01A3A3u);
}

TEST(SiggenAcars, RepeatedBitsAre2400HzAndChangesAre1200Hz)
{
    const std::vector<uint8_t> ones(240, 1);
    // A repeated bit spans one full cycle of the bit time and a change half a cycle, so all ones
    // read 2400 Hz and alternating bits 1200 Hz, within 15 Hz.
    EXPECT_NEAR(zeroCrossingFrequency(modulate(ones, 44100, 0.5), 44100), 2400, 15);
    std::vector<uint8_t> alternating(240);
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2;
    EXPECT_NEAR(zeroCrossingFrequency(modulate(alternating, 44100, 0.5), 44100), 1200, 15);
    // The last argument adds that many zero samples before the signal without changing the rest.
    const Samples lead = modulate(ones, 44100, 0.5, 7);
    ASSERT_EQ(lead.size(), modulate(ones, 44100, 0.5).size() + 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(lead[i], 0.0);
    // 240 bits of 18.375 samples.
    EXPECT_EQ(modulate(ones, 44100, 0.5).size(), 4410u);
}

TEST(SiggenAcars, CommandLine)
{
    testsupport::TempDir dir;
    const std::string file = (dir / "acars.wav").string();
    std::ostringstream out, err;
    ASSERT_EQ(runCommandLine({"acars", "--out", file, "--text", "M01AXX1234ONE", "--text", "M02AXX1234TWO",
                              "--label", "5Z", "--address", ".N12345", "--gap", "0.1"},
                             out, err),
              0)
        << err.str();
    const WavData wav = readWav(file);
    EXPECT_EQ(wav.rate, 44100u);
    EXPECT_EQ(wav.channels, 1);
    // The gap alone is 0.1 s, 4410 samples at 44100 Hz, so two messages must give more than twice
    // that.
    EXPECT_GT(wav.samples.size(), 2 * 4410u);
    const struct { std::vector<std::string> args; } bad[] = {
        {{"acars", "--out", file, "--label", "H"}},
        {{"acars", "--out", file, "--mode", "22"}},
        {{"acars", "--out", file, "--block", ""}},
        {{"acars", "--out", file, "--prekey", "x"}},
    };
    for (const auto& b : bad) {
        std::ostringstream o, e;
        // Status 2 is the usage error; args[3] names the option refused.
        EXPECT_EQ(runCommandLine(b.args, o, e), 2) << b.args[3];
        EXPECT_FALSE(e.str().empty());
    }
}

} // namespace
