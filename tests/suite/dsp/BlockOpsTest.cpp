// The demodulators' block loops against their sample-by-sample definitions: clamped products over
// the whole 32-bit range, and the next crossing under both zero rules, from every start and limit.
#include "suite/dsp/BlockOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

namespace {

// Each count is checked twice, once with the integer output alone and once with a float copy as
// well; the counts 0 and 1 and those around 8 exercise the empty case and the edges of any
// eight-wide loop.
TEST(BlockOps, ClampedProductsEqualTheSixtyFourBitProductClamped)
{
    std::mt19937 rng(1);
    const int32_t edges[] = {0, 1, -1, 32767, -32768, 65535, (1 << 15) + 1, 1 << 30, -(1 << 30), INT32_MAX, INT32_MIN};
    for (const int32_t count : {0, 1, 3, 7, 8, 9, 31, 4096}) {
        std::vector<int32_t> y(static_cast<size_t>(count)), w(static_cast<size_t>(count));
        // One element longer than count and filled with 12345, so a write past the last product
        // shows up in the check after the loop.
        std::vector<int32_t> z(static_cast<size_t>(count) + 1, 12345);
        for (int32_t n = 0; n < count; ++n) {
            // Two draws in three are small values within plus or minus 100000; the third picks a
            // sign or clamp edge, and w takes the full 32-bit range.
            y[size_t(n)] = rng() % 3 ? int32_t(rng() % 200001) - 100000 : edges[rng() % std::size(edges)];
            w[size_t(n)] = rng() % 3 ? static_cast<int32_t>(rng()) : edges[rng() % std::size(edges)];
        }
        ClampedProducts(y.data(), w.data(), z.data(), count);
        // With the copy as floats as well.
        std::vector<int32_t> z2(z.size(), 12345);
        std::vector<float> f(z.size(), 0.25f);
        ClampedProducts(y.data(), w.data(), z2.data(), count, f.data());
        for (int32_t n = 0; n < count; ++n) {
            const int64_t p = int64_t(y[size_t(n)]) * w[size_t(n)];
            // The exact product is clamped to plus or minus (2^30 - 1): 32767 times 65535 is
            // 2147385345, which becomes 1073741823. INT32_MIN squared is 2^62, which still fits in
            // int64.
            const int64_t want = std::clamp<int64_t>(p, -((int64_t(1) << 30) - 1), (int64_t(1) << 30) - 1);
            ASSERT_EQ(z[size_t(n)], want) << y[size_t(n)] << " x " << w[size_t(n)];
            ASSERT_EQ(z2[size_t(n)], want) << y[size_t(n)] << " x " << w[size_t(n)];
            ASSERT_EQ(f[size_t(n)], float(want)) << y[size_t(n)] << " x " << w[size_t(n)];
        }
        EXPECT_EQ(z[size_t(count)], 12345) << "written past the end";
        EXPECT_EQ(z2[size_t(count)], 12345) << "written past the end";
        EXPECT_EQ(f[size_t(count)], 0.25f) << "written past the end";
    }
}

// Reference search: returns the first n in [from, limit) where the sign flips from the previous
// sample or the zero rule fires, and limit if none does.
template <TZeroCrossing Zero>
int32_t plainNextCrossing(const std::vector<int32_t>& q, int32_t from, int32_t limit, int32_t previous)
{
    for (int32_t n = from; n < limit; ++n) {
        // At the first sample the caller's previous value stands in for q[from - 1], as it does at
        // a block seam.
        const int32_t before = n == from ? previous : q[size_t(n) - 1];
        const int32_t sign = before > 0 ? 1 : before < 0 ? -1 : 0;
        // AfterZero stops at the sample that follows a zero, because the sign of before is 0
        // there; AtZero stops on the zero itself.
        const bool zero = Zero == TZeroCrossing::AfterZero ? sign == 0 : q[size_t(n)] == 0;
        // The product is widened because -1 times INT32_MIN does not fit in 32 bits.
        if (zero || int64_t(sign) * q[size_t(n)] < 0)
            return n;
    }
    return limit;
}

TEST(BlockOps, CrossingBitsEqualTheSampleBySampleSearch)
{
    std::mt19937 rng(2);
    // Runs of one sign of random lengths, zeros among them, and full-scale values.
    std::vector<int32_t> q;
    while (q.size() < 3000) {
        const int32_t run = 1 + int32_t(rng() % 25);
        const int kind = int(rng() % 8);
        for (int32_t r = 0; r < run; ++r) {
            // Kind 0 gives zeros, odd kinds positive values (kind 7 INT32_MAX), and kinds 2 and 4
            // negative values, with kind 6 giving INT32_MIN.
            const int32_t v = kind == 7 ? INT32_MAX : int32_t(1 + rng() % 1000);
            q.push_back(kind == 0 ? 0 : kind % 2 ? v : (kind == 6 ? INT32_MIN : -v));
        }
    }
    // Block lengths around the eight samples tested at a time and the 64 bits of a word.
    for (const int32_t size : {1, 7, 8, 9, 63, 64, 65, 200, int32_t(q.size())}) {
        for (const int32_t previous : {-5, 0, 9}) {
            // One spare word with a 0x5A5A sentinel catches writes past CrossingWords(size).
            std::vector<uint64_t> after(size_t(CrossingWords(size)) + 1, 0x5A5A), at(after);
            CrossingBits<TZeroCrossing::AfterZero>(q.data(), size, previous, after.data());
            CrossingBits<TZeroCrossing::AtZero>(q.data(), size, previous, at.data());
            ASSERT_EQ(after.back(), 0x5A5Au) << "written past the end";
            ASSERT_EQ(at.back(), 0x5A5Au) << "written past the end";
            for (int i = 0; i < 4000; ++i) {
                const int32_t from = int32_t(rng() % uint32_t(size));
                // The limit lies from 0 to 150 samples past from and never past size, so both long
                // and empty searches occur.
                const int32_t limit = from + int32_t(rng() % uint32_t(std::min(size - from, 150) + 1));
                const int32_t before = from > 0 ? q[size_t(from) - 1] : previous;
                ASSERT_EQ(NextBit(after.data(), from, limit),
                          plainNextCrossing<TZeroCrossing::AfterZero>(q, from, limit, before))
                    << "after zero, size " << size << ", from " << from << " to " << limit;
                ASSERT_EQ(NextBit(at.data(), from, limit),
                          plainNextCrossing<TZeroCrossing::AtZero>(q, from, limit, before))
                    << "at zero, size " << size << ", from " << from << " to " << limit;
            }
            // Nothing beyond the block: a search to the word's end stops at the block's end.
            ASSERT_EQ(NextBit(after.data(), size, CrossingWords(size) * 64), CrossingWords(size) * 64);
            // The unused bits after size in the last word must be clear.
            ASSERT_EQ(NextBit(at.data(), size, CrossingWords(size) * 64), CrossingWords(size) * 64);
        }
    }
}

}  // namespace
