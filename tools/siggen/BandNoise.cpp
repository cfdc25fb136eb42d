/*
 * Builds Gaussian noise confined to a frequency band by passing white noise through a
 * windowed-sinc band-pass filter, and adds it to a signal at a requested signal-to-noise ratio.
 * bandPassNoise designs the filter and convolves, while addBandNoise measures both powers and
 * scales the noise to match.
 */
#include "tools/siggen/BandNoise.h"

#include <cmath>
#include <numbers>

namespace siggen {

Samples bandPassNoise(size_t n, double lowHz, double highHz, uint32_t rate, Random& random)
{
    // Band-pass by a Hamming-windowed difference of two sinc low-passes.
    constexpr int kHalf = 128;
    // 257 symmetric taps, so the filter has linear phase and a delay of 128 samples.
    std::vector<double> taps(2 * kHalf + 1);
    const double a = 2 * lowHz / rate, b = 2 * highHz / rate;
    for (int i = -kHalf; i <= kHalf; ++i) {
        const double x = std::numbers::pi * i;
        // At i = 0 the difference of sincs tends to b - a in normalised frequency, e.g. 300..3300
        // Hz at 11025 Hz gives about 0.599 - 0.054 = 0.544.
        const double ideal = i == 0 ? b - a : (std::sin(b * x) - std::sin(a * x)) / x;
        // Hamming weights run from 1.0 at the centre down to 0.08 at either end.
        const double w = 0.54 + 0.46 * std::cos(std::numbers::pi * i / kHalf);
        taps[static_cast<size_t>(i + kHalf)] = ideal * w;
    }
    // Taps.size() extra samples let output k use white[k..k+256], so every output sample sees a
    // full filter with no start-up transient.
    Samples white(n + taps.size());
    for (double& v : white)
        v = random.gaussian();
    Samples band(n);
    for (size_t k = 0; k < n; ++k) {
        double acc = 0;
        for (size_t t = 0; t < taps.size(); ++t)
            acc += taps[t] * white[k + t];
        band[k] = acc;
    }
    return band;
}

double addBandNoise(Samples& s, double snrDb, double lowHz, double highHz, uint32_t rate, Random& random)
{
    const double signal = meanPower(s);
    if (signal <= 0 || s.empty())
        return 0;
    const Samples band = bandPassNoise(s.size(), lowHz, highHz, rate, random);
    // Target noise power is signal / 10^(snr/10); at 20 dB that is one hundredth of the signal
    // power, and the scale is the square root of that over the band's own power.
    const double scale = std::sqrt(signal / std::pow(10.0, snrDb / 10.0) / meanPower(band));
    for (size_t n = 0; n < s.size(); ++n)
        s[n] += band[n] * scale;
    // The rms of the noise as added, i.e. after scaling.
    return std::sqrt(meanPower(band)) * scale;
}

}  // namespace siggen
