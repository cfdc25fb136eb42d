/*
 * Provides integer dot products and a wrapping element-wise multiply in a scalar and an AVX2 form,
 * plus a 16-bit strided gather. The block variants slide the taps along the input, one sum per
 * frame, as an FIR filter would. Callers pick an implementation through the *For selectors,
 * normally passing QelSimdInUse(). That choice combines the CPU's reported support with a
 * process-wide ceiling that QelLimitSimd can lower. Both forms of each operation wrap their sums
 * the same way (modulo 2^64 or 2^32), so their results can be compared.
 */
#include "components/QelSimd.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// The AVX2 functions below use per-function target attributes rather than a global compiler flag,
// so they may only run after the runtime check in hardwareHas has passed.
#define QEL_X86 1
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
// Highest level callers may get; it starts at AVX2 so the hardware alone decides. It is atomic so
// that lowering it from one thread while another reads it is not a data race.
std::atomic<int> gCeiling{static_cast<int>(TQelSimd::AVX2)};

// Scalar is always available; any other level is answered by the CPU's AVX2 flag on x86 and is
// false elsewhere.
bool hardwareHas(TQelSimd level) {
    if (level == TQelSimd::Scalar) return true;
#ifdef QEL_X86
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
}  // namespace

bool QelSimdAvailable(TQelSimd level) { return hardwareHas(level); }

TQelSimd QelSimdInUse() {
    const auto ceiling = static_cast<TQelSimd>(gCeiling.load());
    // Relies on the enum ordering levels from lowest to highest, so a ceiling below AVX2 forces
    // the scalar path.
    if (ceiling >= TQelSimd::AVX2 && hardwareHas(TQelSimd::AVX2)) return TQelSimd::AVX2;
    return TQelSimd::Scalar;
}

void QelLimitSimd(TQelSimd ceiling) { gCeiling.store(static_cast<int>(ceiling)); }

// Each product is formed in 64 bits, so it cannot overflow, and the sum is kept unsigned so
// overflow wraps instead of being undefined; read back as int64_t it is the signed total, e.g.
// x={-3}, t={5} gives 2^64-15.
uint64_t QelDot64Scalar(const int32_t* x, const int32_t* t, uint32_t n) {
    uint64_t s = 0;
    for (uint32_t k = 0; k < n; ++k)
        s += static_cast<uint64_t>(static_cast<int64_t>(x[k]) * static_cast<int64_t>(t[k]));
    return s;
}

// Uses only the top 16 bits of each x, sign kept by the arithmetic shift (0x00030000 gives 3,
// -65536 gives -1), and the sum wraps modulo 2^32.
uint32_t QelDotHi16Scalar(const int32_t* x, const int32_t* th, uint32_t n) {
    uint32_t s = 0;
    for (uint32_t k = 0; k < n; ++k) s += static_cast<uint32_t>((x[k] >> 16) * th[k]);
    return s;
}

void QelMulWrapScalar(int32_t* out, const int32_t* a, const int32_t* b, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) out[k] = QelMul32(a[k], b[k]);
}

// sums[i] is the dot product of x[i..i+n-1] with the taps, so x must hold frames + n - 1 values.
void QelDot64BlockScalar(uint64_t* sums, const int32_t* x, const int32_t* t, uint32_t n, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) sums[i] = QelDot64Scalar(x + i, t, n);
}

void QelDotHi16BlockScalar(uint32_t* sums, const int32_t* x, const int32_t* th, uint32_t n, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) sums[i] = QelDotHi16Scalar(x + i, th, n);
}

#ifdef QEL_X86
// _mm256_mul_epi32 multiplies only the low, sign-read 32 bits of each 64-bit lane, hence a second
// pass on the halves shifted down. A remainder of n % 8 values, e.g. 5 of n = 13, is added by the
// scalar loop.
__attribute__((target("avx2"))) uint64_t QelDot64AVX2(const int32_t* x, const int32_t* t, uint32_t n) {
    __m256i acc = _mm256_setzero_si256();
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + k));
        // even lanes, then odd lanes moved down: signed 32 x 32 -> 64-bit products
        acc = _mm256_add_epi64(acc, _mm256_mul_epi32(a, b));
        acc = _mm256_add_epi64(acc, _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32)));
    }
    // _mm256_store_si256 needs a 32-byte aligned address.
    alignas(32) uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
    uint64_t s = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    return s + QelDot64Scalar(x + k, t + k, n - k);
}

__attribute__((target("avx2"))) uint32_t QelDotHi16AVX2(const int32_t* x, const int32_t* th, uint32_t n) {
    __m256i acc = _mm256_setzero_si256();
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        // The arithmetic shift and the low 32 bits from mullo match the scalar x >> 16 and its
        // wrapping sum.
        const __m256i a = _mm256_srai_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k)), 16);
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(th + k));
        acc = _mm256_add_epi32(acc, _mm256_mullo_epi32(a, b));
    }
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
    uint32_t s = 0;
    for (uint32_t v : lanes) s += v;
    return s + QelDotHi16Scalar(x + k, th + k, n - k);
}

namespace {

// The four 64-bit lanes added, without going through memory.
__attribute__((target("avx2"))) inline uint64_t sumLanes64(__m256i v) {
    // Folds the upper 128 bits onto the lower, then the upper 64-bit lane onto the lower one.
    __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi64(s, _mm_unpackhi_epi64(s, s));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(s));
}

__attribute__((target("avx2"))) inline uint32_t sumLanes32(__m256i v) {
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_unpackhi_epi64(s, s));
    // Shuffle 0x55 copies lane 1 into lane 0, so after this step lane 0 holds the total of all
    // eight lanes.
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x55));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(s));
}

// Signed 32 x 32 -> 64-bit products of eight values with eight taps, added into acc: the even lanes
// as they are, the odd ones moved down (the taps' odd halves are moved down once, outside the loop).
__attribute__((target("avx2"))) inline __m256i mulAdd64(__m256i acc, __m256i a, __m256i tEven, __m256i tOdd) {
    acc = _mm256_add_epi64(acc, _mm256_mul_epi32(a, tEven));
    return _mm256_add_epi64(acc, _mm256_mul_epi32(_mm256_srli_epi64(a, 32), tOdd));
}

// G groups of eight taps held in registers for the whole block.
template <uint32_t G>
__attribute__((target("avx2"))) void dot64Block(uint64_t* sums, const int32_t* x, const int32_t* t, uint32_t frames) {
    // The odd-lane taps are shifted once here instead of once per frame.
    __m256i te[G], to[G];
    for (uint32_t g = 0; g < G; ++g) {
        te[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + 8 * g));
        to[g] = _mm256_srli_epi64(te[g], 32);
    }
    for (uint32_t i = 0; i < frames; ++i) {
        __m256i acc = _mm256_setzero_si256();
        for (uint32_t g = 0; g < G; ++g)
            acc = mulAdd64(acc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i + 8 * g)), te[g], to[g]);
        sums[i] = sumLanes64(acc);
    }
}

template <uint32_t G>
__attribute__((target("avx2"))) void dotHi16Block(uint32_t* sums, const int32_t* x, const int32_t* th, uint32_t frames) {
    __m256i tv[G];
    for (uint32_t g = 0; g < G; ++g) tv[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(th + 8 * g));
    for (uint32_t i = 0; i < frames; ++i) {
        __m256i acc = _mm256_setzero_si256();
        for (uint32_t g = 0; g < G; ++g) {
            const __m256i a = _mm256_srai_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i + 8 * g)), 16);
            acc = _mm256_add_epi32(acc, _mm256_mullo_epi32(a, tv[g]));
        }
        sums[i] = sumLanes32(acc);
    }
}

}  // namespace

__attribute__((target("avx2"))) void QelDot64BlockAVX2(uint64_t* sums, const int32_t* x, const int32_t* t, uint32_t n,
                                                       uint32_t frames) {
    // Filters of 8 to 48 taps in whole groups of eight take the register-resident templates. For
    // example n = 24 uses dot64Block<3>, while n = 20 takes the general loop with whole = 16 and
    // the last 4 taps done by scalar code.
    if (n % 8 == 0) {
        switch (n / 8) {
        case 1: return dot64Block<1>(sums, x, t, frames);
        case 2: return dot64Block<2>(sums, x, t, frames);
        case 3: return dot64Block<3>(sums, x, t, frames);
        case 4: return dot64Block<4>(sums, x, t, frames);
        case 5: return dot64Block<5>(sums, x, t, frames);
        case 6: return dot64Block<6>(sums, x, t, frames);
        default: break;
        }
    }
    // Longer filters: the taps are loaded as they go, the lanes still summed in registers.
    const uint32_t whole = n / 8 * 8;
    for (uint32_t i = 0; i < frames; ++i) {
        __m256i acc = _mm256_setzero_si256();
        for (uint32_t k = 0; k < whole; k += 8) {
            const __m256i tv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + k));
            acc = mulAdd64(acc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i + k)), tv,
                           _mm256_srli_epi64(tv, 32));
        }
        sums[i] = sumLanes64(acc) + QelDot64Scalar(x + i + whole, t + whole, n - whole);
    }
}

__attribute__((target("avx2"))) void QelDotHi16BlockAVX2(uint32_t* sums, const int32_t* x, const int32_t* th,
                                                         uint32_t n, uint32_t frames) {
    if (n % 8 == 0) {
        switch (n / 8) {
        case 1: return dotHi16Block<1>(sums, x, th, frames);
        case 2: return dotHi16Block<2>(sums, x, th, frames);
        case 3: return dotHi16Block<3>(sums, x, th, frames);
        case 4: return dotHi16Block<4>(sums, x, th, frames);
        case 5: return dotHi16Block<5>(sums, x, th, frames);
        case 6: return dotHi16Block<6>(sums, x, th, frames);
        default: break;
        }
    }
    // Filters of other lengths fall back to the single-sum AVX2 routine, which reloads the taps
    // for every frame.
    for (uint32_t i = 0; i < frames; ++i) sums[i] = QelDotHi16AVX2(x + i, th, n);
}

__attribute__((target("avx2"))) void QelMulWrapAVX2(int32_t* out, const int32_t* a, const int32_t* b, uint32_t n) {
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
        // Keeps the low 32 bits of each product; any tail shorter than eight is passed to the
        // scalar loop.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_mullo_epi32(va, vb));
    }
    QelMulWrapScalar(out + k, a + k, b + k, n - k);
}
#else
// Builds for other processors forward the AVX2 names to the scalar code so the selectors still
// link, and hardwareHas never reports AVX2 there.
void QelDot64BlockAVX2(uint64_t* sums, const int32_t* x, const int32_t* t, uint32_t n, uint32_t frames) {
    QelDot64BlockScalar(sums, x, t, n, frames);
}
void QelDotHi16BlockAVX2(uint32_t* sums, const int32_t* x, const int32_t* th, uint32_t n, uint32_t frames) {
    QelDotHi16BlockScalar(sums, x, th, n, frames);
}
uint64_t QelDot64AVX2(const int32_t* x, const int32_t* t, uint32_t n) { return QelDot64Scalar(x, t, n); }
uint32_t QelDotHi16AVX2(const int32_t* x, const int32_t* th, uint32_t n) { return QelDotHi16Scalar(x, th, n); }
void QelMulWrapAVX2(int32_t* out, const int32_t* a, const int32_t* b, uint32_t n) { QelMulWrapScalar(out, a, b, n); }
#endif

// Any level other than AVX2 selects the scalar implementation.
TQelDot64 QelDot64For(TQelSimd level) { return level == TQelSimd::AVX2 ? QelDot64AVX2 : QelDot64Scalar; }
TQelMulWrap QelMulWrapFor(TQelSimd level) { return level == TQelSimd::AVX2 ? QelMulWrapAVX2 : QelMulWrapScalar; }
TQelDot64Block QelDot64BlockFor(TQelSimd level) { return level == TQelSimd::AVX2 ? QelDot64BlockAVX2 : QelDot64BlockScalar; }
TQelDotHi16Block QelDotHi16BlockFor(TQelSimd level) {
    return level == TQelSimd::AVX2 ? QelDotHi16BlockAVX2 : QelDotHi16BlockScalar;
}

// Writes out[k] = p[k * stride] for k < m; a stride of 1 is a straight copy.
void QelGather16(const int16_t* p, uint32_t m, uint32_t stride, int16_t* out)
{
    if (stride == 1) {
        std::memcpy(out, p, size_t(m) * sizeof(int16_t));
        return;
    }
    uint32_t k = 0;
#ifdef __SSE2__
    // Sixteen values hold eight frames; the last load of a block ends one value short of the frame
    // after the last, so the loop stops a frame early and leaves the end to the plain loop.
    if (stride == 2)
        for (; k + 9 <= m; k += 8) {
            // On little-endian x86 each 32-bit lane holds the even value in its low half. The
            // shift pair sign-extends that value, so the saturation of _mm_packs_epi32 never
            // alters it.
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * size_t(k)));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * size_t(k) + 8));
            // The even values of each 32-bit pair, sign-extended, packed back to 16 bits.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                             _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                             _mm_srai_epi32(_mm_slli_epi32(b, 16), 16)));
        }
#endif
    // Handles the other strides and the tail of the SSE2 loop; the size_t product keeps k * stride
    // from overflowing 32 bits.
    for (; k < m; ++k)
        out[k] = p[size_t(k) * stride];
}
