/*
 * Generates continuous-phase FSK. appendBits turns integers into bit lists sent most significant
 * bit first. FskModulator::modulate turns bits into sine samples and keeps the bit index, sample
 * index and phase between calls, so consecutive calls join without a phase jump.
 */
#include "tools/siggen/Fsk.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace siggen {

void appendBits(Bits& bits, uint64_t value, int width)
{
    // A width of 0 appends nothing; value 5 with width 4 appends 0,1,0,1.
    for (int i = width - 1; i >= 0; --i)
        bits.push_back(static_cast<uint8_t>((value >> i) & 1u));
}

FskModulator::FskModulator(uint32_t rate, uint32_t baud, double freqOne, double freqZero, double amplitude)
    : rate_(rate), baud_(baud), freqOne_(freqOne), freqZero_(freqZero), amplitude_(amplitude)
{
    if (rate == 0 || baud == 0)
        throw std::invalid_argument("sampling rate and bit rate must be above 0");
}

void FskModulator::modulate(Samples& out, const Bits& bits)
{
    const double span = static_cast<double>(rate_) * baud_;
    for (uint8_t bit : bits) {
        const double freq = bit ? freqOne_ : freqZero_;
        // samples n with bit_ / baud <= n / rate < (bit_ + 1) / baud
        const uint64_t end = ((bit_ + 1) * rate_ + baud_ - 1) / baud_;
        for (; sample_ < end; ++sample_) {
            // The numerator is never negative, because sample_ is at least the ceiling of bit_ *
            // rate / baud. Dividing by rate * baud converts it into seconds since the bit began.
            const double since = static_cast<double>(sample_ * baud_ - bit_ * rate_) / span;  // seconds
            out.push_back(amplitude_ * std::sin(2.0 * std::numbers::pi * (cycles_ + freq * since)));
        }
        // Each bit adds exactly freq/baud cycles; for example, 1800/1200 adds 1.5, of which 0.5 is
        // kept.
        cycles_ += freq / baud_;
        // Keeping only the fraction stops the phase from growing and losing precision over long
        // signals.
        cycles_ -= std::floor(cycles_);
        ++bit_;
    }
}

}  // namespace siggen
