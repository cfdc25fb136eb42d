/*
 * Reference arithmetic and inputs that the filter tests check components against. It provides
 * seeded random Q31 and 16-bit sample vectors, and a zero-history FIR over a whole stream that
 * reproduces each kernel's summing and output rule. It also reads a filter's taps back into a
 * vector and pairs processor codes with the kernel each code should select.
 */
#pragma once
// Direct models of the filter arithmetic, written from the definitions, to check the components.
#include <cstdint>
#include <random>
#include <vector>

#include "components/QelFIR.h"

namespace model {

// A fixed seed gives the same vector on every run of one build; lo and hi bound the values
// inclusively and default to the full int32 range.
inline std::vector<int32_t> random32(size_t n, uint32_t seed, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> d(lo, hi);
    std::vector<int32_t> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

inline std::vector<int16_t> random16(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-32768, 32767);
    std::vector<int16_t> v(n);
    for (auto& x : v) x = static_cast<int16_t>(d(rng));
    return v;
}

// Filter of a whole Q31 stream with zero history, by the arithmetic of the given kernel.
inline std::vector<int32_t> fir(const std::vector<int32_t>& taps, const std::vector<int32_t>& x, TQelFIRKernel k, bool slice) {
    const size_t T = taps.size();
    std::vector<int32_t> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        uint64_t s = 0;
        uint32_t s16 = 0;
        for (size_t m = 0; m < T; ++m) {
            // Input index that tap m meets for output i; a negative index lies before the stream
            // and reads as zero history, e.g. T=3, i=0, m=0 gives -2, while m=2 gives x[0].
            const int64_t idx = static_cast<int64_t>(i) - static_cast<int64_t>(T - 1) + static_cast<int64_t>(m);
            const int32_t v = idx >= 0 ? x[static_cast<size_t>(idx)] : 0;
            // The sum is unsigned so that a 64-bit overflow wraps instead of being undefined.
            s += static_cast<uint64_t>(static_cast<int64_t>(v) * taps[m]);
            // MMX arithmetic uses only the high 16 bits of sample and tap and sums the products
            // modulo 2^32.
            s16 += static_cast<uint32_t>((v >> 16) * (taps[m] >> 16));
        }
        // MMX returns its 32-bit sum, or its sign when slicing; others slice on the 64-bit sign.
        // Generic keeps bits 32..63 and the rest keep bits 31..62, e.g. 2^30 times 2^30 gives 2^28
        // or 2^29.
        if (k == TQelFIRKernel::MMX)
            y[i] = slice ? static_cast<int32_t>(s16) >= 0 : static_cast<int32_t>(s16);
        else if (slice)
            y[i] = static_cast<int64_t>(s) >= 0;
        else if (k == TQelFIRKernel::Generic)
            y[i] = static_cast<int32_t>(static_cast<int64_t>(s) >> 32);
        else
            y[i] = static_cast<int32_t>(static_cast<uint32_t>(s >> 31));
    }
    return y;
}

// Sized by TapsNum, then filled by StoreTapsInto.
inline std::vector<int32_t> tapsOf(const TQelFIR& f) {
    std::vector<int32_t> t(f.TapsNum());
    f.StoreTapsInto(t.data());
    return t;
}

// One processor code for each filter kernel pair.
struct KernelCode { uint8_t code; TQelFIRKernel kernel; };
// Five code and kernel pairs; tests iterate over them to run each kernel under the code that
// selects it.
inline const KernelCode kKernelCodes[] = {
    {0, TQelFIRKernel::Generic}, {8, TQelFIRKernel::Pentium}, {16, TQelFIRKernel::K5},
    {23, TQelFIRKernel::Cyrix},  {10, TQelFIRKernel::MMX},
};

}  // namespace model
