/*
 * Keeps a window of DataLength weights in step with the length and the window type, and correlates
 * a windowed block of 16-bit samples with a cosine and a sine at one frequency. Each change of
 * length or type recomputes the window through QelComputeWindow, so Compute reads a window exactly
 * DataLength long.
 */
#include "components/QelDFT.h"

#include <algorithm>
#include <cmath>

TQelDFT::TQelDFT() { UpdateSizes(); }

void TQelDFT::SetDataLength(int32_t value) {
    // Widened so that the largest int does not overflow when rounded up.
    const int64_t even = (static_cast<int64_t>(value) + 1) & ~int64_t{1};
    const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(even, 1, QelMaxDataLength));
    if (n == dataLength_) return;
    std::vector<double> window(n);  // allocated before anything changes
    window_.swap(window);
    dataLength_ = n;
    ComputeWindow();
}

void TQelDFT::SetWinType(TQelFFTWinType type) {
    if (type == windowType_) return;
    windowType_ = type;
    ComputeWindow();
}

void TQelDFT::ComputeWindow() { QelComputeWindow(windowType_, dataLength_, window_.data()); }

void TQelDFT::UpdateSizes() {
    window_.assign(dataLength_, 0.0);
    ComputeWindow();
}

void TQelDFT::Compute(const int16_t* samples, int32_t count, uint32_t frequency) {
    if (SamplingRate == 0) {
        RealOut = ImagOut = ModuleOut = PhaseOut = 0.0;
        return;
    }
    // A negative count reads no samples, and no more samples are read than the window has weights.
    const int32_t n = std::clamp(count, int32_t{0}, dataLength_);
    // The step per sample in radians is 2π·f/SamplingRate; 1000 Hz at 22050 Hz gives about 0.285.
    const double omega = static_cast<double>(frequency) * 6.283185307179586 / static_cast<double>(SamplingRate);
    double re = 0.0;
    double sineSum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = samples[i] * window_[i];
        re += std::cos(omega * i) * x;
        sineSum += std::sin(omega * i) * x;
    }
    // The imaginary part is the negated sine sum, as for a kernel of e^(-jωi).
    const double im = 0.0 - sineSum;
    RealOut = re;
    ImagOut = im;
    ModuleOut = std::sqrt(re * re + im * im);
    // A silent or empty block, with both parts zero, reports phase 0 explicitly.
    PhaseOut = (re == 0.0 && im == 0.0) ? 0.0 : std::atan2(im, re);
}
