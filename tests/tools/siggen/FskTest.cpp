/*
 * Tests FskModulator, which turns bits into a continuous-phase two-tone signal at 1200 bits/s:
 * 1200 Hz for a 1 and 1800 Hz for a 0. The phase and the bit count carry over between modulate
 * calls on one object. The tests cover each tone alone across sample rates, every sample against
 * the integral of the bit frequencies, and appendBits putting the most significant bit first.
 */
#include "tools/siggen/Fsk.h"

#include "tests/tools/siggen/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace siggen;

namespace {

Bits repeated(uint8_t bit, size_t n)
{
    return Bits(n, bit);
}

}  // namespace

TEST(Fsk, OnesAndZerosHaveTheirTones)
{
    for (uint32_t rate : {8000u, 11025u, 22050u, 44100u}) {
        for (uint8_t bit : {1, 0}) {
            FskModulator fsk(rate, 1200, 1200, 1800, 0.5);
            Samples s;
            // 2400 bits at 1200 bits/s is two seconds. That holds even at 11025, where one bit is
            // 9.1875 samples.
            fsk.modulate(s, repeated(bit, 2400));  // two seconds
            EXPECT_EQ(s.size(), 2u * rate);
            EXPECT_NEAR(zeroCrossingFrequency(s, rate), bit ? 1200.0 : 1800.0, 1.0) << rate;
        }
    }
}

TEST(Fsk, PhaseIsTheIntegralOfTheBitFrequencies)
{
    // phase written straight from its definition: whole cycles of the bits before, plus the
    // current bit's frequency times the time into it
    const uint32_t rate = 11025;
    Bits bits;
    uint32_t x = 12345;
    for (int i = 0; i < 300; ++i) {
        // A fixed linear congruential generator gives the same pseudo-random bits on every run.
        // Bit 16 of the state is used.
        x = x * 1103515245u + 12345u;
        bits.push_back((x >> 16) & 1);
    }
    FskModulator fsk(rate, 1200, 1200, 1800, 0.7);
    Samples s;
    // Splitting after bit 117 checks that phase and fractional sample timing carry over to the
    // second call.
    fsk.modulate(s, Bits(bits.begin(), bits.begin() + 117));  // split in two calls on purpose
    fsk.modulate(s, Bits(bits.begin() + 117, bits.end()));
    EXPECT_EQ(fsk.bitsSent(), 300u);
    ASSERT_EQ(s.size(), (300u * rate + 1199) / 1200);
    for (size_t n = 0; n < s.size(); ++n) {
        const long double t = static_cast<long double>(n) / rate;
        // k is the bit that contains time t. The 1e-12 nudge makes a sample exactly on a bit
        // boundary count as the new bit despite rounding.
        const size_t k = static_cast<size_t>(std::floor(t * 1200 + 1e-12L));
        long double cycles = 0;
        for (size_t j = 0; j < k; ++j)
            cycles += bits[j] ? 1.0L : 1.5L;
        cycles += (bits[k] ? 1200.0L : 1800.0L) * (t - static_cast<long double>(k) / 1200);
        // Only the fraction of cycles goes into sin, which keeps the argument small enough for the
        // 1e-9 tolerance.
        ASSERT_NEAR(s[n], 0.7 * std::sin(2 * std::numbers::pi * static_cast<double>(cycles - std::floor(cycles))), 1e-9)
            << "sample " << n;
    }
}

TEST(Fsk, AppendBitsSendsMostSignificantFirst)
{
    Bits b;
    appendBits(b, 0xC4D7, 16);
    // 0xC4D7 is 1100 0100 1101 0111, sent from the top bit down.
    EXPECT_EQ(b, (Bits{1, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1}));
}
