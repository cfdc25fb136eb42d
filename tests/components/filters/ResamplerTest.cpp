/*
 * Tests TQelResampler, which zero-stuffs by Over, low-pass filters and keeps every Under-th value.
 * The tests cover default and clamped settings, and per-call output counts that carry the phase
 * between calls. Output must match a direct whole-stream model bit for bit for any split into
 * calls under two processor codes. Further tests cover silence in spare values after reallocation,
 * unity gain on a constant, and stereo stride with refused input.
 */
#include "components/QelCPUDetect.h"
#include "components/QelResampler.h"

#include <gtest/gtest.h>

#include "tests/components/filters/FilterModels.h"

namespace {

// Zero-stuff by Over, filter, keep every Under-th value, over the whole stream; a new resampler's
// history is silence and anything past the stream reads as silence too.
std::vector<int32_t> directModel(const std::vector<int32_t>& taps, const std::vector<int32_t>& x, uint32_t U, uint32_t D) {
    const size_t T = taps.size();
    // A new resampler behaves as if T / U frames of silence came before the stream.
    const size_t H = T / U;
    std::vector<int32_t> full(H, 0);
    full.insert(full.end(), x.begin(), x.end());
    // T + 1 zeros after the stream let the last outputs read past it as silence.
    full.resize(full.size() + T + 1, 0);
    std::vector<int32_t> y;
    // P walks the upsampled positions in steps of Under, stopping at the end of the zero-stuffed
    // stream.
    for (uint64_t P = 0; P < x.size() * U; P += D) {
        // e is the first tap that meets a real sample rather than a stuffed zero. E.g. U=3, P=4
        // gives e=2 and base=2, so taps 2, 5, 8… meet full[2], full[3]….
        const uint64_t e = (U - P % U) % U;
        const uint64_t base = (P + e) / U;
        uint64_t s = 0;
        for (uint64_t j = 0; e + j * U < T; ++j) s += static_cast<uint64_t>(static_cast<int64_t>(full[base + j]) * taps[e + j * U]);
        // Multiplying by U restores the gain lost to zero-stuffing; bits 31..62 of the wrapped sum
        // form the output, as in the non-Generic FIR rule.
        y.push_back(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(s * U) >> 31))));
    }
    return y;
}

std::vector<int32_t> tapsOf(const TQelResampler& r) { return model::tapsOf(r.Designer()); }

// Beyond the defaults, an even tap count of 32 becomes 33 with a history of 16. With Over 2 the
// designer's sampling rate doubles from 235 to 470, and zero settings clamp to 1.
TEST(Resampler, DefaultsAndClamps) {
    TQelResampler r;
    EXPECT_EQ(r.BufferSize(), 1024u);
    EXPECT_EQ(r.GetFIRTapsNum(), 31u);
    EXPECT_EQ(r.Over(), 1u);
    EXPECT_EQ(r.Under(), 1u);
    EXPECT_EQ(r.Designer().SamplingRate(), 235u);
    EXPECT_EQ(r.Designer().CutOffHigh(), 100u);
    EXPECT_EQ(r.Designer().FIRType(), ftLowPass);
    r.SetFIRTapsNum(32);
    r.SetOver(2);
    EXPECT_EQ(r.GetFIRTapsNum(), 33u);
    EXPECT_EQ(r.History(), 16u);
    r.SetUnder(3);
    EXPECT_EQ(r.Designer().SamplingRate(), 470u);
    r.SetOver(0);
    r.SetUnder(0);
    r.SetBufferSize(0);
    r.SetFIRTapsNum(0);
    EXPECT_EQ(r.Over(), 1u);
    EXPECT_EQ(r.Under(), 1u);
    EXPECT_EQ(r.BufferSize(), 1u);
    EXPECT_EQ(r.GetFIRTapsNum(), 1u);
}

// Each call yields the positions left in its stretch and carries the remainder on. E.g. 3:2 over 5
// frames covers 15 positions: 0, 2…14 gives 8 outputs, then the next call starts at 1, giving
// 1…13, which is 7.
TEST(Resampler, OutputCountsCarryThePhase) {
    struct Case { uint32_t over, under, frames; std::vector<int32_t> counts; };
    const Case cases[] = {
        {1, 4, 1024, {256, 256, 256, 256}},
        {1, 4, 1023, {256, 256, 256, 255}},
        {2, 1, 1000, {2000, 2000}},
        {1, 1, 700, {700, 700}},
        {3, 2, 5, {8, 7, 8, 7}},
    };
    for (const Case& c : cases) {
        TQelResampler r;
        r.SetOver(c.over);
        r.SetUnder(c.under);
        const auto in = model::random16(c.frames, 1);
        std::vector<int16_t> out(r.OutputCapacity());
        for (size_t k = 0; k < c.counts.size(); ++k)
            EXPECT_EQ(r.ProcessBuffer(out.data(), in.data(), static_cast<int32_t>(c.frames), 1), c.counts[k])
                << c.over << ":" << c.under << " call " << k;
    }
}

// Uneven pieces of 1, 511, 512, 37, 600 and 2 frames straddle the 512-frame buffer, so block
// boundaries fall everywhere; processor codes 0 and 17 run the same cases.
TEST(Resampler, AnyBlockSplitMatchesTheDirectModel) {
    struct Case { uint32_t over, under, taps; };
    // taps mod over <= 1: no output reaches past the frames given
    const Case cases[] = {{1, 4, 31}, {1, 1, 31}, {2, 1, 31}, {3, 2, 31}, {4, 3, 33}, {5, 7, 31}, {2, 5, 9}};
    const auto x = model::random32(3000, 4, -(1 << 30), 1 << 30);
    for (uint8_t code : {0, 17}) {
        TQelCPUCodeScope scope(code);
        for (const Case& c : cases) {
            TQelResampler r;
            r.SetBufferSize(512);
            r.SetFIRTapsNum(c.taps);
            r.SetOver(c.over);
            r.SetUnder(c.under);
            const auto expected = directModel(tapsOf(r), x, c.over, c.under);
            // Room for every upsampled frame, with slack; the vector is trimmed to the count
            // actually written.
            std::vector<int32_t> out(x.size() * c.over + 16);
            size_t pos = 0, written = 0, k = 0;
            const size_t pieces[] = {1, 511, 512, 37, 600, 2};
            while (pos < x.size()) {
                const size_t n = std::min(pieces[k++ % 6], x.size() - pos);
                written += r.ProcessBuffer(out.data() + written, x.data() + pos, static_cast<int32_t>(n), 1);
                pos += n;
            }
            out.resize(written);
            EXPECT_EQ(out, expected) << int(code) << " " << c.over << ":" << c.under << " T" << c.taps;
        }
    }
}

// Setting 29 taps and then 31 reallocates storage, and the last output must still read silence
// past the frames just as the model assumes.
TEST(Resampler, SpareValuesAreSilenceAfterEveryReallocation) {
    // 31 taps at Over 4: the last output of a full block reads one value past the frames given.
    const auto x = model::random32(256, 8, -(1 << 30), 1 << 30);
    for (uint8_t code : {0, 17}) {
        TQelCPUCodeScope scope(code);
        TQelResampler r;
        r.SetBufferSize(256);
        r.SetOver(4);
        r.SetFIRTapsNum(29);
        r.SetFIRTapsNum(31);
        std::vector<int32_t> out(1100);
        const int32_t n = r.ProcessBuffer(out.data(), x.data(), 256, 1);
        out.resize(n);
        EXPECT_EQ(out, directModel(tapsOf(r), x, 4, 1)) << int(code);
    }
}

// The filter's gain is one: after settling, the last 50 outputs stay within 2 of the constant
// input for each Under.
TEST(Resampler, ConstantInputSettlesAtTheSameConstant) {
    for (uint32_t under : {1u, 2u, 4u, 7u}) {
        TQelResampler r;
        r.SetUnder(under);
        const std::vector<int16_t> in(2000, 10000);
        std::vector<int16_t> out(2001);
        const int32_t n = r.ProcessBuffer(out.data(), in.data(), 2000, 1);
        ASSERT_GT(n, 100);
        for (int32_t i = n - 50; i < n; ++i) EXPECT_NEAR(out[i], 10000, 2) << under;
    }
}

// Stride 2 takes the even elements, all 5000: 400 elements are 200 frames, Under 2 gives 100
// outputs, and the sentinel 7 at index 100 stays untouched.
TEST(Resampler, StereoStrideAndRefusals) {
    TQelResampler r;
    r.SetUnder(2);
    std::vector<int16_t> in(400);
    for (size_t i = 0; i < in.size(); ++i) in[i] = i % 2 ? -30000 : 5000;
    std::vector<int32_t> out(200, 7);
    EXPECT_EQ(r.ProcessBuffer(out.data(), in.data(), 400, 2), 100);  // 200 frames of the left channel
    EXPECT_NEAR(out[99], 5000, 2);
    EXPECT_EQ(out[100], 7);
    std::fill(out.begin(), out.end(), 7);
    // Refused strides and an empty count return 0 and write nothing, which the sentinel check
    // below confirms.
    for (int32_t stride : {0, -1}) EXPECT_EQ(r.ProcessBuffer(out.data(), in.data(), 400, stride), 0);
    EXPECT_EQ(r.ProcessBuffer(out.data(), in.data(), 0, 1), 0);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int32_t v) { return v == 7; }));
}

}  // namespace
