// Envelope, peak-hold and range arithmetic of the level bar.
#include "components/QelVUEnvelope.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>
#include <iterator>
#include <random>
#include <string>
#include <algorithm>
#include <cmath>

namespace {

// One decay step against its 64-bit formula, for every value a level bar sees and beyond.
TEST(VUEnvelope, DecayStepEqualsTheFormula)
{
    // Each divisor, including a negative one, takes one decay step from every value in ±40000 and
    // from every 97th value out to ±140000.
    for (int32_t divisor : {1, 2, 3, 10, 30000, 1000000, -5})
        for (int32_t v = -140000; v <= 140000; v += (v > -40000 && v < 40000) ? 1 : 97) {
            TQelVUEnvelope e;
            // Min and Max sit near the ends of 32 bits so that the clamp never touches v.
            e.Min = std::numeric_limits<int32_t>::min() + 1;
            e.Max = std::numeric_limits<int32_t>::max() - 1;
            e.ValueDecay = divisor;
            e.PeakDecay = 0;
            e.ValueMin = e.Min;
            e.ValueMax = v;
            // Feeding Min, which is below any v, makes the maximum decay rather than rise.
            e.NewValueMax(e.Min);
            // For example, divisor 3 and v = -10 give 2 * -10 / 3 = -6, since the division
            // truncates toward zero; a divisor of 1 always gives 0.
            ASSERT_EQ(e.ValueMax, (int64_t(divisor) - 1) * v / divisor) << divisor << " " << v;
        }
}

// A buffer fed at once leaves the same state as its samples fed one by one.
TEST(VUEnvelope, FeedEqualsOneSampleAtATime)
{
    // A linear congruential generator gives a fixed, repeatable sample sequence.
    uint32_t seed = 7;
    std::vector<int16_t> samples;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The amplitude alternates every 3000 samples between ±3000 and ±30000.
        const int burst = (i / 3000) % 2 ? 30000 : 3000;  // loud and quiet stretches
        // The top 16 bits of the seed, taken modulo 2 * burst + 1 and minus burst, give a value in
        // -burst..burst.
        samples.push_back(int16_t(int32_t(seed >> 16) % (2 * burst + 1) - burst));
    }
    struct Setting {
        int32_t attack, decay, peakDecay, min, max;
    } settings[] = {{10, 30000, 1000000, -32768, 32767}, {1, 1, 1, -100, 100}, {3, 0, 0, -32768, 32767},
                    {7, 200, 50, -20000, 25000}};
    for (const Setting& st : settings) {
        TQelVUEnvelope whole, single;
        for (TQelVUEnvelope* e : {&whole, &single}) {
            // Max is set before Min, so each pair in the table can be applied from the default
            // range.
            e->SetMax(st.max);
            e->SetMin(st.min);
            e->ValueAttack = st.attack;
            e->ValueDecay = st.decay;
            e->PeakDecay = st.peakDecay;
        }
        ASSERT_TRUE(whole.Feed(samples.data(), uint32_t(samples.size()), 1));
        for (int16_t x : samples) {
            // Feeding one sample at a time with NewValueMax and then NewValueMin is the
            // single-step path that Feed with step 1 must reproduce.
            single.NewValueMax(single.Clamp(x));
            single.NewValueMin(single.Clamp(x));
        }
        EXPECT_EQ(whole.ValueMax, single.ValueMax) << st.decay;
        EXPECT_EQ(whole.ValueMin, single.ValueMin) << st.decay;
        EXPECT_EQ(whole.PeakMax, single.PeakMax) << st.decay;
        EXPECT_EQ(whole.PeakMin, single.PeakMin) << st.decay;
    }
}

TEST(VUEnvelope, DefaultsFollowSampleSequence)
{
    TQelVUEnvelope e;
    // Sample 50 is below 80, so the default decay divisor of 1 takes ValueMax to 0 * 80 / 1 = 0;
    // 30 and 60 are then each new maxima and are taken whole.
    ASSERT_EQ(e.ValueMax, 80);
    ASSERT_EQ(e.PeakMax, 80);
    const int16_t samples[] = {50, 30, 60};
    const int32_t valueMax[] = {0, 30, 60};
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(e.Feed(&samples[k], 1, 1));
        EXPECT_EQ(e.ValueMax, valueMax[k]) << "after sample " << samples[k];
        EXPECT_EQ(e.PeakMax, valueMax[k]) << "after sample " << samples[k];
        // ValueMin stays 0 throughout, since the default range clamps every level at 0 from below.
        EXPECT_EQ(e.ValueMin, 0);
        EXPECT_EQ(e.PeakMin, 0);
    }
}

// With ValueDecay 0, each sample below the maximum is taken as it is, so ValueMax tracks every
// sample, rising or falling.
TEST(VUEnvelope, NoDecayTakesEachSampleThatIsNotANewMaximum)
{
    TQelVUEnvelope e;
    e.ValueDecay = 0;
    const int16_t samples[] = {50, 40, 70, 20};
    for (int16_t x : samples) {
        e.Feed(&x, 1, 1);
        EXPECT_EQ(e.ValueMax, x);
    }
}

TEST(VUEnvelope, AttackSmoothsRisingSamples)
{
    TQelVUEnvelope e;
    e.ValueMax = 0;
    // An attack of 4 closes a quarter of the gap to a rising sample each step.
    e.ValueAttack = 4;
    e.NewValueMax(100);  // (3 * 0 + 100) / 4
    EXPECT_EQ(e.ValueMax, 25);
    e.NewValueMax(100);  // (3 * 25 + 100) / 4 = 43.75
    EXPECT_EQ(e.ValueMax, 43);
}

// The decoder windows' settings: products like 999999 * 32767 need more than 32 bits.
TEST(VUEnvelope, LargeDivisorsDoNotOverflow)
{
    TQelVUEnvelope e;
    e.SetMin(-32768);
    e.SetMax(32767);
    e.ValueAttack = 1;
    e.ValueDecay = 30000;
    e.PeakDecay = 1000000;
    const int16_t up[] = {32767, 0};
    // With attack 1 the sample 32767 is taken whole; the following 0 then decays the envelope once
    // and the peak once.
    e.Feed(up, 2, 1);
    EXPECT_EQ(e.ValueMax, 32765);  // 29999 * 32767 / 30000 = 32765.9
    EXPECT_EQ(e.PeakMax, 32766);   // 999999 * 32767 / 1000000 = 32766.97

    // The negative side mirrors the positive one: -32768 is taken whole, then 0 decays both minima
    // toward zero.
    const int16_t down[] = {-32768, 0};
    e.Feed(down, 2, 1);
    EXPECT_EQ(e.ValueMin, -32766); // truncated toward zero
    EXPECT_EQ(e.PeakMin, -32767);
}

TEST(VUEnvelope, PeakDecaysTowardTheEnvelopeAndNeverBelowIt)
{
    TQelVUEnvelope e;
    // Max is raised to 1000 so that the sample 500 is not clamped to the default Max of 100.
    e.Max = 1000;
    e.ValueMax = 0;
    // With no value decay, the envelope follows each sample, so it is 100 from the second feed on.
    e.ValueDecay = 0;
    // A peak divisor of 2 halves the peak each step: 500, 250, 125, then 62, which is below the
    // envelope.
    e.PeakDecay = 2;
    int16_t x = 500;
    e.Feed(&x, 1, 1);
    EXPECT_EQ(e.PeakMax, 500);
    x = 100;
    e.Feed(&x, 1, 1);
    EXPECT_EQ(e.PeakMax, 250);
    e.Feed(&x, 1, 1);
    EXPECT_EQ(e.PeakMax, 125);
    e.Feed(&x, 1, 1);
    EXPECT_EQ(e.PeakMax, 100) << "62 is below the envelope, so the mark sits on it";
}

// Samples outside the range are clamped before any step, so 32000 counts as 100 and -32000 as 0.
TEST(VUEnvelope, SamplesAreClampedToTheRange)
{
    TQelVUEnvelope e;  // range 0..100
    e.ValueDecay = 0;
    const int16_t big = 32000, low = -32000;
    e.Feed(&big, 1, 1);
    EXPECT_EQ(e.ValueMax, 100);
    e.Feed(&low, 1, 1);
    EXPECT_EQ(e.ValueMin, 0);
    EXPECT_EQ(e.ValueMax, 0);
}

// With D = 1000000 each sample of 0 lowers ValueMax by exactly one, so ValueMax counts the samples fed.
struct FeedCase {
    // Number of samples the buffer holds for Feed.
    uint32_t count;
    // Distance between fed samples; only indices 0, step, 2 * step and so on below count are read.
    uint32_t step;
    // Expected return value of Feed.
    bool accepted;
    // Expected number of samples read, which is ceil(count / step): 4095 / 2 gives 2048 and 10 / 3
    // gives 4 (indices 0, 3, 6 and 9).
    int32_t fed;
};

void PrintTo(const FeedCase& c, std::ostream* os) { *os << "count " << c.count << " step " << c.step; }

class VUEnvelopeFeed : public ::testing::TestWithParam<FeedCase> {};

TEST_P(VUEnvelopeFeed, FeedsEveryStepthSampleBelowCount)
{
    const FeedCase& c = GetParam();
    TQelVUEnvelope e;
    e.SetMax(10000);
    e.SetValueMax(5000);
    // Each fed 0 takes ValueMax from v to 999999 * v / 1000000, which for 0 < v < 1000000 is
    // exactly v - 1; for example, 5000 becomes 4999.
    e.ValueDecay = 1000000;
    std::vector<int16_t> buffer(c.count + 1, 0);
    EXPECT_EQ(e.Feed(buffer.data(), c.count, c.step), c.accepted);
    EXPECT_EQ(e.ValueMax, 5000 - c.fed);
}

INSTANTIATE_TEST_SUITE_P(Table, VUEnvelopeFeed, ::testing::Values(
    FeedCase{4096, 2, true, 2048},
    FeedCase{4095, 2, true, 2048},
    FeedCase{4097, 2, true, 2049},
    FeedCase{10, 1, true, 10},
    FeedCase{10, 3, true, 4},
    FeedCase{0, 2, true, 0},
    FeedCase{3, 0xFFFFFFFFu, true, 1},
    FeedCase{4096, 0, false, 0}));  // a step of 0 would never end

// Setter rules: clamps to the range and Min kept below Max, also at the ends of 32 bits.
enum Setter { sMax, sMin, sValueMax, sValueMin, sPeakMax, sPeakMin };
// One setter call, applied to an envelope whose range is written directly and whose other levels
// keep their defaults.
struct SetterCase {
    int32_t min, max;  // starting range (set before the call)
    Setter setter;
    int32_t arg;
    // Expected return value of the setter: whether any field changed.
    bool changed;
    int32_t wantMin, wantMax, wantValueMin, wantValueMax, wantPeakMin, wantPeakMax;
};

void PrintTo(const SetterCase& c, std::ostream* os)
{
    *os << "range " << c.min << ".." << c.max << " setter " << c.setter << " arg " << c.arg;
}

class VUEnvelopeSetter : public ::testing::TestWithParam<SetterCase> {};

TEST_P(VUEnvelopeSetter, ClampsAndKeepsMinBelowMax)
{
    const SetterCase& c = GetParam();
    TQelVUEnvelope e;
    // Min and Max are assigned directly, so the setter under test is the only one that runs.
    e.Min = c.min;
    e.Max = c.max;
    bool changed = false;
    switch (c.setter) {
    case sMax: changed = e.SetMax(c.arg); break;
    case sMin: changed = e.SetMin(c.arg); break;
    case sValueMax: changed = e.SetValueMax(c.arg); break;
    case sValueMin: changed = e.SetValueMin(c.arg); break;
    case sPeakMax: changed = e.SetPeakMax(c.arg); break;
    case sPeakMin: changed = e.SetPeakMin(c.arg); break;
    }
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(e.Min, c.wantMin);
    EXPECT_EQ(e.Max, c.wantMax);
    EXPECT_EQ(e.ValueMin, c.wantValueMin);
    EXPECT_EQ(e.ValueMax, c.wantValueMax);
    EXPECT_EQ(e.PeakMin, c.wantPeakMin);
    EXPECT_EQ(e.PeakMax, c.wantPeakMax);
    // Whatever the argument, Min must stay strictly below Max.
    EXPECT_LT(e.Min, e.Max);
}

constexpr int32_t kLow = std::numeric_limits<int32_t>::min();
constexpr int32_t kHigh = std::numeric_limits<int32_t>::max();

// Starting envelope: ValueMin 0, ValueMax 80, PeakMin 0, PeakMax 80.
INSTANTIATE_TEST_SUITE_P(Table, VUEnvelopeSetter, ::testing::Values(
    SetterCase{0, 100, sMax, 100, false, 0, 100, 0, 80, 0, 80},
    SetterCase{0, 100, sMax, 50, true, 0, 50, 0, 50, 0, 80},
    SetterCase{10, 100, sMax, 5, true, 4, 5, 4, 5, 0, 80},
    SetterCase{10, 100, sMax, 10, true, 9, 10, 9, 10, 0, 80},
    SetterCase{0, 100, sMax, kLow, true, kLow, kLow + 1, kLow + 1, kLow + 1, 0, 80},
    SetterCase{0, 100, sMin, 60, true, 60, 100, 60, 80, 0, 80},
    SetterCase{0, 100, sMin, 200, true, 200, 201, 200, 200, 0, 80},
    SetterCase{0, 100, sMin, kHigh, true, kHigh - 1, kHigh, kHigh - 1, kHigh - 1, 0, 80},
    SetterCase{-32768, 32767, sValueMax, 40000, true, -32768, 32767, 0, 32767, 0, 32767},
    SetterCase{0, 100, sValueMax, -5, true, 0, 100, 0, 0, 0, 0},   // clamped to 0, then D = 1 decays to 0
    SetterCase{0, 100, sValueMax, 80, false, 0, 100, 0, 80, 0, 80},
    SetterCase{-100, 100, sValueMin, -500, true, -100, 100, -100, 80, -100, 80},
    SetterCase{0, 100, sPeakMax, 500, true, 0, 100, 0, 80, 0, 100},
    SetterCase{0, 100, sPeakMax, 10, false, 0, 100, 0, 80, 0, 80},  // raised to ValueMax
    SetterCase{-100, 100, sPeakMin, 50, false, -100, 100, 0, 80, 0, 80},  // lowered to ValueMin
    SetterCase{-100, 100, sPeakMin, -300, true, -100, 100, 0, 80, -100, 80}));

} // namespace

namespace {

// The envelope steps as defined, in 64-bit arithmetic throughout: the reference the fast loop is held to.
struct ReferenceEnvelope {
    // Same fields as the envelope under test, copied into the reference after setup.
    int32_t Min, Max, ValueMin, ValueMax, PeakMin, PeakMax, ValueAttack, ValueDecay, PeakDecay;
    // A divisor of 0 takes the sample whole; otherwise the result is the weighted mean ((d - 1) *
    // v + x) / d in 64 bits, truncated toward zero, and d may be negative.
    static int32_t smoothed(int32_t d, int32_t v, int32_t x)
    {
        return d == 0 ? x : static_cast<int32_t>(((int64_t(d) - 1) * v + x) / d);
    }
    // Scales v by (d - 1) / d, so a positive divisor moves the value toward zero rather than
    // toward Min.
    static int32_t decayed(int32_t d, int32_t v) { return static_cast<int32_t>((int64_t(d) - 1) * v / d); }
    void feed(int32_t s)
    {
        // Every sample is clamped to Min..Max before it reaches either envelope.
        const int32_t x = s > Max ? Max : (s < Min ? Min : s);
        ValueMax = x > ValueMax ? smoothed(ValueAttack, ValueMax, x) : ValueDecay == 0 ? x : decayed(ValueDecay, ValueMax);
        // The peak decays only while it is above the envelope and PeakDecay is nonzero, and it
        // never ends below the envelope; otherwise it sits on the envelope.
        if (PeakMax > ValueMax && PeakDecay != 0) {
            PeakMax = decayed(PeakDecay, PeakMax);
            if (PeakMax < ValueMax)
                PeakMax = ValueMax;
        } else {
            PeakMax = ValueMax;
        }
        // ValueMin is first pulled down to the new ValueMax, so the minimum's step starts no
        // higher than the maximum.
        if (ValueMax < ValueMin)
            ValueMin = ValueMax;
        ValueMin = x < ValueMin ? smoothed(ValueAttack, ValueMin, x) : ValueDecay == 0 ? x : decayed(ValueDecay, ValueMin);
        if (PeakMin < ValueMin && PeakDecay != 0) {
            PeakMin = decayed(PeakDecay, PeakMin);
            if (PeakMin > ValueMin)
                PeakMin = ValueMin;
        } else {
            PeakMin = ValueMin;
        }
        // A final step keeps ValueMax at or above ValueMin after the minimum has moved.
        if (ValueMin > ValueMax)
            ValueMax = ValueMin;
    }
};

}  // namespace

TEST(VUEnvelope, FeedGivesTheDefinedStepsBitForBitOnRandomInput)
{
    std::mt19937_64 random(20261210);
    // Divisors include 0, negative values and the ends of 32 bits, so every branch of smoothed and
    // decayed is reached.
    const int32_t divisors[] = {0, 1, 2, 3, 7, 10, 30000, 32767, 32768, 1000000, -1, -2, -30000,
                                std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min() + 1};
    auto pick = [&](auto& table) { return table[random() % std::size(table)]; };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        TQelVUEnvelope e;
        const bool wide = round % 2 == 0;
        // Even rounds use the full 16-bit range; odd rounds use a random range starting in
        // -1000..999 and 1..3000 units wide.
        e.SetMin(wide ? -32768 : int32_t(random() % 2000) - 1000);
        e.SetMax(wide ? 32767 : e.Min + 1 + int32_t(random() % 3000));
        // Every fifth round draws the attack from -20..79 instead of the table.
        e.ValueAttack = round % 5 == 0 ? int32_t(random() % 100) - 20 : pick(divisors);
        e.ValueDecay = pick(divisors);
        e.PeakDecay = pick(divisors);
        ReferenceEnvelope r{e.Min, e.Max, e.ValueMin, e.ValueMax, e.PeakMin, e.PeakMax,
                            e.ValueAttack, e.ValueDecay, e.PeakDecay};
        // 257 is not a multiple of 2 or 3, so strides of 2 and 3 end at different points of the
        // buffer.
        std::vector<int16_t> buffer(257);
        for (int block = 0; block < 8; ++block) {
            const int shape = int(random() % 3);
            for (auto& s : buffer)
                s = shape == 0 ? int16_t(random())                                   // anything
                    : shape == 1 ? int16_t(int32_t(random() % 200) - 100)           // near zero
                                 : int16_t(random() % 2 ? 32767 : -32768);           // full scale
            const uint32_t step = 1 + uint32_t(random() % 3);
            ASSERT_TRUE(e.Feed(buffer.data(), uint32_t(buffer.size()), step));
            // The reference feeds the same stepth samples, and both keep their state from block to
            // block.
            for (size_t i = 0; i < buffer.size(); i += step)
                r.feed(buffer[i]);
            ASSERT_EQ(e.ValueMax, r.ValueMax);
            ASSERT_EQ(e.ValueMin, r.ValueMin);
            ASSERT_EQ(e.PeakMax, r.PeakMax);
            ASSERT_EQ(e.PeakMin, r.PeakMin);
        }
    }
}

TEST(VUEnvelope, DecayNearTheEdgesOfTheRangeMatchesTheDefinedStep)
{
    // Values at and around the divisor, and the ends of the 32-bit range, one decay step each.
    const int32_t divisors[] = {1, 2, 3, 30000, 1000000, std::numeric_limits<int32_t>::max()};
    for (int32_t d : divisors) {
        const int64_t wide = d;
        const int64_t values[] = {0, 1, -1, wide - 1, wide, wide + 1, -wide + 1, -wide, -wide - 1, 32767, -32768,
                                  std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min() + 1};
        for (int64_t v64 : values) {
            // Values outside Min..int32 max are skipped, such as int32 min itself, or d + 1 when d
            // is the largest divisor.
            if (v64 > std::numeric_limits<int32_t>::max() || v64 <= std::numeric_limits<int32_t>::min())
                continue;
            const int32_t v = int32_t(v64);
            SCOPED_TRACE(std::to_string(d) + " " + std::to_string(v));
            TQelVUEnvelope e;
            e.Min = std::numeric_limits<int32_t>::min() + 1;
            e.Max = std::numeric_limits<int32_t>::max();
            e.ValueDecay = d;
            e.PeakDecay = 0;
            e.ValueMax = v;
            e.ValueMin = e.Min;
            e.NewValueMax(e.Min);  // below: the maximum decays
            EXPECT_EQ(e.ValueMax, ReferenceEnvelope::decayed(d, v));
        }
    }
}

// The level bar of the decoder windows (no attack, decay 30000, peak decay 1000000, full 16-bit range)
// on buffers of tone, noise, silence and full-scale input, from start states on either side of 0:
// the envelope gives the defined steps bit for bit whichever way it takes.
TEST(VUEnvelope, LevelBarSettingsGiveTheDefinedStepsOnSignalsAndFromAnyStartState)
{
    struct Start {
        int32_t valueMin, valueMax, peakMin, peakMax;
    };
    // Start states lie on both sides of 0, at the ends of 16 bits, and with peaks apart from or
    // equal to the values.
    const Start starts[] = {{-5, 79, -5, 79},       {0, 0, 0, 0},           {-32768, 32767, -32768, 32767},
                            {-40, -20, -60, -20},   {20, 40, 20, 70},       {-31000, 31000, -32000, 32000},
                            {-100, 100, -100, 100}, {5, 5, 5, 5}};
    std::mt19937_64 random(1210);
    // Attacks 0 and 1 both take a rising sample whole, the first through the d == 0 branch and the
    // second through the division by 1.
    for (const int32_t attack : {0, 1})
        for (const Start& start : starts) {
            SCOPED_TRACE(std::to_string(attack) + " " + std::to_string(start.valueMin) + " " +
                         std::to_string(start.valueMax));
            TQelVUEnvelope e;
            e.SetMin(-32768);
            e.SetMax(32767);
            e.ValueAttack = attack;
            e.ValueDecay = 30000;
            e.PeakDecay = 1000000;
            e.ValueMin = start.valueMin, e.ValueMax = start.valueMax;
            e.PeakMin = start.peakMin, e.PeakMax = start.peakMax;
            ReferenceEnvelope r{e.Min, e.Max, e.ValueMin, e.ValueMax, e.PeakMin, e.PeakMax,
                                e.ValueAttack, e.ValueDecay, e.PeakDecay};
            std::vector<int16_t> buffer(16384);
            for (int block = 0; block < 6; ++block) {
                // The blocks run at amplitudes 3000, 6000, silence, 40000 (clipped), 15000 with
                // noise of 8000, and 18000.
                const double amplitude = block == 2 ? 0 : block == 3 ? 40000 : 3000.0 * (block + 1);
                const double noise = block == 4 ? 8000 : 300;
                for (size_t i = 0; i < buffer.size(); ++i) {
                    const double s = amplitude * std::sin(0.37 * double(i)) +
                                     (block == 2 ? 0 : noise * (double(random() % 2001) / 1000.0 - 1.0));
                    // The sample is clamped as a double before its conversion to int16_t.
                    buffer[i] = int16_t(std::clamp(s, -32768.0, 32767.0));
                }
                // Odd blocks start at index 1 with step 2 over size - 1 elements, as when reading
                // one channel of an interleaved buffer.
                const uint32_t step = 1 + uint32_t(block % 2);
                ASSERT_TRUE(e.Feed(buffer.data() + block % 2, uint32_t(buffer.size() - block % 2), step));
                for (size_t i = block % 2; i < buffer.size(); i += step)
                    r.feed(buffer[i]);
                ASSERT_EQ(e.ValueMax, r.ValueMax) << block;
                ASSERT_EQ(e.ValueMin, r.ValueMin) << block;
                ASSERT_EQ(e.PeakMax, r.PeakMax) << block;
                ASSERT_EQ(e.PeakMin, r.PeakMin) << block;
            }
        }
}

// The level bar of the decoder windows on one channel of stereo buffers of random sizes (around the
// blocks the envelope is fed in and far beyond), on every kind of input, from start states inside
// and outside the 16-bit range: every level after every buffer is the defined step's.
TEST(VUEnvelope, LevelBarOnStereoBuffersOfAnySizeEqualsTheDefinedSteps)
{
    struct Start {
        int32_t min, max, valueMin, valueMax, peakMin, peakMax, valueDecay;
    };
    // The first four rows stay inside the 16-bit range; the last three start with levels that only
    // a range beyond 16 bits can hold.
    const Start starts[] = {{-32768, 32767, -5, 79, -5, 79, 30000},
                            {-32768, 32767, -32768, 32767, -32768, 32767, 30000},
                            {-32768, 32767, -64, 64, -65, 65, 30000},
                            {-32768, 32767, -64, 64, -65, 65, 1000000},
                            // beyond 16 bits, with a decay step of one there
                            {-100000, 100000, -50000, 50000, -60000, 60000, 1000000},
                            {-100000, 100000, -32769, 32768, -32769, 32768, 1000000},
                            {-100000, 100000, -32769, 32768, -32769, 32768, 30000}};
    std::mt19937_64 random(33);
    for (const Start& start : starts)
        for (int kind = 0; kind < 7; ++kind) {
            SCOPED_TRACE(std::to_string(start.valueMax) + " kind " + std::to_string(kind));
            TQelVUEnvelope e;
            e.SetMin(start.min);
            e.SetMax(start.max);
            e.ValueAttack = 0;
            e.ValueDecay = start.valueDecay;
            e.PeakDecay = 1000000;
            e.ValueMin = start.valueMin, e.ValueMax = start.valueMax;
            e.PeakMin = start.peakMin, e.PeakMax = start.peakMax;
            ReferenceEnvelope r{e.Min, e.Max, e.ValueMin, e.ValueMax, e.PeakMin, e.PeakMax,
                                e.ValueAttack, e.ValueDecay, e.PeakDecay};
            int16_t run = 0;
            for (int buffer = 0; buffer < 40; ++buffer) {
                // Every fourth buffer has 0..2999 frames, which may be none; the others have
                // 60..659.
                const uint32_t frames = buffer % 4 == 0 ? uint32_t(random() % 3000) : uint32_t(60 + random() % 600);
                std::vector<int16_t> pcm(2 * size_t(frames));
                for (size_t i = 0; i < frames; ++i) {
                    int16_t s = 0;
                    switch (kind) {
                    case 0: s = int16_t(random()); break;                                  // anything
                    case 1: s = random() % 2 ? int16_t(32767) : int16_t(-32768); break;    // full scale
                    case 2: s = 0; break;                                                  // silence
                    case 3:                                                                // equal runs
                        if (random() % 40 == 0)
                            run = int16_t(random());
                        s = run;
                        break;
                    case 4:  // a tone with noise, rising and falling
                        s = int16_t(std::clamp(12000 * std::sin(0.256 * double(i)) * (1 + (buffer % 5)) / 3 +
                                                   double(int(random() % 3001) - 1500),
                                               -32768.0, 32767.0));
                        break;
                    case 5: s = int16_t(int32_t(i % 50) - 25); break;                      // near zero
                    default:  // moderate noise with rare spikes beyond the decay divisor
                        // Rare spikes of 30001..32767 in magnitude lie beyond the decay divisor of
                        // 30000.
                        s = random() % 300 == 0 ? int16_t(30001 + random() % 2767) * (random() % 2 ? 1 : -1)
                                                : int16_t(int32_t(random() % 20001) - 10000);
                        break;
                    }
                    // Only the odd slot of each frame is checked; the even slot is random so that
                    // reading it by mistake would change the levels.
                    pcm[2 * i + 1] = s;
                    pcm[2 * i] = int16_t(random());
                }
                // The second channel, as the window reads it: every frame, the last one ending the buffer.
                if (frames == 0)
                    continue;
                // From pcm + 1 over size - 1 elements with step 2, Feed reads indices 1, 3 and so
                // on, ending at the last frame's second sample.
                ASSERT_TRUE(e.Feed(pcm.data() + 1, uint32_t(pcm.size() - 1), 2));
                for (size_t i = 1; i < pcm.size(); i += 2)
                    r.feed(pcm[i]);
                ASSERT_EQ(e.ValueMax, r.ValueMax) << buffer;
                ASSERT_EQ(e.ValueMin, r.ValueMin) << buffer;
                ASSERT_EQ(e.PeakMax, r.PeakMax) << buffer;
                ASSERT_EQ(e.PeakMin, r.PeakMin) << buffer;
            }
        }
}
