/*
 * Tests for the signal building blocks: the seeded Random generator, the tone and square
 * oscillators, segment sequences, noise added at a chosen SNR, and stereo packing. Most checks
 * measure the output with the Measure.h helpers (mean, power, crossing frequency) and compare
 * within tolerances, so the tests do not depend on exact waveforms. The exception is the first
 * Random test, which fixes exact values so the noise sequence cannot drift.
 */
#include "tools/siggen/Signal.h"

#include "tests/tools/siggen/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace siggen;

TEST(Random, SequenceIsFixedBySeed)
{
    // xorshift64* after splitmix64 of seed 1; any change here changes every noise file
    Random r(1);
    // These three values fix the exact output for seed 1. Any change to the generator or to how it
    // is seeded shows up here first.
    EXPECT_EQ(r.next(), 0x4b46a55df3611b9bull);
    EXPECT_EQ(r.next(), 0xd7e1f1410e763ef4ull);
    EXPECT_EQ(r.next(), 0x5f14ec66975f9b06ull);

    // Two generators with the same seed must give identical Gaussian values. A different seed must
    // differ at least once in 100 draws.
    Random a(7), b(7), c(8);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const double x = a.gaussian();
        EXPECT_EQ(x, b.gaussian());
        // One mismatch anywhere in the loop is enough to set the flag for good.
        differs |= x != c.gaussian();
    }
    EXPECT_TRUE(differs);
}

TEST(Random, GaussianHasUnitVarianceAndZeroMean)
{
    Random r(42);
    Samples s;
    // 200000 samples give a standard error of the mean of about 1/sqrt(200000) ≈ 0.0022, well
    // inside the 0.01 allowed below.
    appendNoise(s, 1.0, 200000, r);
    double sum = 0, within1 = 0;
    for (double x : s) {
        sum += x;
        // This counts the samples strictly between -1 and 1. For a unit normal distribution that
        // fraction is 68.27%.
        within1 += std::fabs(x) < 1.0;
    }
    EXPECT_NEAR(sum / s.size(), 0.0, 0.01);
    EXPECT_NEAR(meanPower(s), 1.0, 0.02);
    EXPECT_NEAR(within1 / s.size(), 0.6827, 0.005);  // a uniform or clipped source fails this
}

TEST(Oscillator, ToneAndSquareHaveTheirFrequency)
{
    for (uint32_t rate : {8000u, 11025u, 44100u}) {
        for (double f : {300.0, 1200.0, 1800.0}) {
            // Each waveform gets a fresh oscillator, so neither one starts from a phase the other
            // has left behind. Each run is rate * 2 samples, which is two seconds of signal.
            Oscillator osc(rate, 0.25);
            Samples tone, square;
            osc.tone(tone, f, 0.5, rate * 2);
            Oscillator sq(rate, 0.25);
            sq.square(square, f, 0.5, rate * 2);
            EXPECT_NEAR(zeroCrossingFrequency(tone, rate), f, 1.0) << rate << " " << f;
            EXPECT_NEAR(zeroCrossingFrequency(square, rate), f, 1.0) << rate << " " << f;
            // A sampled sine need not land on its crest, so its peak may fall slightly short of
            // 0.5. A square must reach the amplitude exactly.
            EXPECT_NEAR(*std::max_element(tone.begin(), tone.end()), 0.5, 0.01);
            EXPECT_DOUBLE_EQ(*std::max_element(square.begin(), square.end()), 0.5);
        }
    }
}

TEST(Sequence, StretchesJoinWithoutPhaseJump)
{
    const uint32_t rate = 11025;
    Random r(1);
    // 0.0101 s is not a whole number of cycles, so a reset phase would show at each join
    const Samples s = sequence({{Segment::Kind::Tone, 0.0101, 1000, 0.8},
                                {Segment::Kind::Tone, 0.0101, 2000, 0.8},
                                {Segment::Kind::Tone, 0.0101, 1000, 0.8}},
                               rate, r);
    // Each of the three segments yields samplesFor(0.0101, rate) samples. At 11025 Hz that is
    // about 111.4 samples, so the joins fall between cycle boundaries.
    ASSERT_EQ(s.size(), 3 * samplesFor(0.0101, rate));
    // the phase is the integral of the frequency: check every sample against it
    const size_t n = samplesFor(0.0101, rate);
    double cycles = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        EXPECT_NEAR(s[i], 0.8 * std::sin(2 * std::numbers::pi * cycles), 1e-9) << "sample " << i;
        // i / n is 1 only inside the middle segment, which runs at 2000 Hz. The phase advances
        // after each sample, so sample i sees the cycles summed over samples 0 to i-1. The 1e-9
        // tolerance means the generator must accumulate phase the same way.
        cycles += (i / n == 1 ? 2000.0 : 1000.0) / rate;
    }
}

TEST(Sequence, LengthsAndKinds)
{
    Random r(3);
    const Samples s = sequence({{Segment::Kind::Silence, 0.5, 0, 0},
                                {Segment::Kind::Noise, 0.25, 0, 0.2},
                                {Segment::Kind::Square, 0.25, 100, 0.3}},
                               8000, r);
    // 0.5 + 0.25 + 0.25 s at 8000 Hz is 8000 samples: 4000 of silence, 2000 of noise and 2000 of
    // square.
    ASSERT_EQ(s.size(), 8000u);
    EXPECT_EQ(meanPower(Samples(s.begin(), s.begin() + 4000)), 0.0);
    // The noise amplitude of 0.2 is checked as its RMS, the square root of the mean power.
    EXPECT_NEAR(std::sqrt(meanPower(Samples(s.begin() + 4000, s.begin() + 6000))), 0.2, 0.01);
    // A square of amplitude 0.3 has power 0.3² = 0.09 exactly, hence the 1e-12 tolerance.
    EXPECT_NEAR(meanPower(Samples(s.begin() + 6000, s.end())), 0.09, 1e-12);
}

TEST(Noise, SnrIsMetByTheAddedNoise)
{
    for (double snr : {-5.0, 0.0, 10.0, 30.0}) {
        Samples clean;
        Oscillator(11025).tone(clean, 1000, 0.5, 11025);
        Samples noisy = clean;
        Random r(9);
        addNoise(noisy, snr, r);
        Samples noise(clean.size());
        for (size_t i = 0; i < clean.size(); ++i)
            noise[i] = noisy[i] - clean[i];
        // The noise is recovered as noisy minus clean. The resulting ratio must match the
        // requested SNR within 0.2 dB at each level, including negative ones.
        EXPECT_NEAR(10 * std::log10(meanPower(clean) / meanPower(noise)), snr, 0.2) << snr;
    }
    Samples silent(100, 0.0);
    Random r(1);
    // A silent input has zero power, so no noise is added and 0.0 comes back.
    EXPECT_EQ(addNoise(silent, 10, r), 0.0);
    EXPECT_EQ(meanPower(silent), 0.0);
}

TEST(Stereo, SignalOnItsChannelOtherPadded)
{
    const Samples sig = {0.1, 0.2, 0.3};
    const Samples other = {-0.5};
    const Audio left = stereo(sig, other, 0, 8000);
    // Samples are interleaved frame by frame, with channel 0 first. The shorter other signal is
    // padded with 0.0 to the length of sig.
    EXPECT_EQ(left.samples, (std::vector<double>{0.1, -0.5, 0.2, 0.0, 0.3, 0.0}));
    const Audio right = stereo(sig, other, 1, 8000);
    EXPECT_EQ(right.samples, (std::vector<double>{-0.5, 0.1, 0.0, 0.2, 0.0, 0.3}));
    EXPECT_EQ(right.frames(), 3u);
    // Only channel 0 or 1 is accepted.
    EXPECT_THROW(stereo(sig, other, 2, 8000), std::invalid_argument);
}
