/*
 * Turns one capture into the classifier's three verdicts. Load scales the samples and removes
 * their mean. Measure then runs the silence, noise and data tests in that order on one shared
 * result. The noise and data tests read the energy, extremes and Silent flag that the silence test
 * leaves there, so that order is required, and both stop at once on a silent capture.
 * ClassifierResumes combines the verdicts with the user's ticks to decide whether to ask the host
 * to scan on.
 */
#include "suite/applets/classifier/ClassifierAnalysis.h"

#include "suite/host/MulDiv.h"

#include <algorithm>

void TClassifierAnalysis::Load(const int16_t* samples, size_t count)
{
    // A short capture fills only its first count slots; the rest keep the previous capture's
    // samples, since capture_ is not cleared here.
    std::copy_n(samples, std::min(count, kClassifierSamples), capture_.begin());
    int32_t sum = 0;
    for (size_t i = 0; i < kClassifierSamples; ++i) {
        // Dividing by 256 truncates toward zero, so each value lies in -128..127; once the mean is
        // removed, |y| stays within 255, which the energy bound in MeasureSilence relies on.
        y_[i] = capture_[i] / 256;
        sum += y_[i];
    }
    const int32_t mean = sum / int32_t(kClassifierSamples);
    for (int32_t& v : y_)
        v -= mean;
}

void TClassifierAnalysis::MeasureSilence(int32_t squelch, TClassifierResult& r) const
{
    // |y| <= 255, so the sum of 4096 squares stays below 2^28.
    r.E = 0;
    r.YMax = 0;
    r.YMin = 0;
    for (int32_t v : y_) {
        r.E += v * v;
        r.YMax = std::max(r.YMax, v);
        r.YMin = std::min(r.YMin, v);
    }
    // SilenceLevel drops by ten for each unit of mean square: an E of 4096 (mean square 1) gives
    // 100 - 10 = 90.
    r.SilenceLevel = 100 - MulDiv(10, r.E, int32_t(kClassifierSamples));
    // With squelch 90 the limit is 10 x 4096 / 10 = 4096, a mean square of 1, so a capture is
    // silent roughly when its SilenceLevel reaches the squelch.
    r.Silent = r.E <= MulDiv(100 - squelch, int32_t(kClassifierSamples), 10);
}

void TClassifierAnalysis::MeasureNoise(int32_t squelch, TClassifierResult& r) const
{
    r.Noise = false;
    r.Peak = 0;
    if (r.Silent) {
        r.NoiseLevel = 0;
        return;
    }
    // A periodic signal correlates strongly again after its first negative lobe; noise does not.
    bool negativeSeen = false;
    // Each lag sums only the overlapping products, so longer lags sum fewer terms.
    for (size_t k = 1; k <= size_t(kClassifierLags); ++k) {
        int32_t rk = 0;
        for (size_t j = 0; j + k < kClassifierSamples; ++j)
            rk += y_[j + k] * y_[j];
        if (rk < 0)
            negativeSeen = true;
        // Lags before the first negative correlation are skipped, because at small lags any signal
        // still resembles itself.
        if (negativeSeen)
            r.Peak = std::max(r.Peak, rk);
    }
    // Peak is taken as a share of E, the lag-0 correlation: a peak of 0.8E gives NoiseLevel 20.
    r.NoiseLevel = 100 - MulDiv(100, r.Peak, r.E);
    // With squelch 70, any peak under 0.3E is classed as noise.
    r.Noise = r.Peak < MulDiv(r.E, 100 - squelch, 100);
}

void TClassifierAnalysis::MeasureData(int32_t squelch, TClassifierResult& r) const
{
    r.Data = false;
    r.Highs = r.Lows = r.Returns = 0;
    if (r.Silent) {
        r.DataLevel = 0;
        return;
    }
    // A data signal swings from one level to the other; noise often turns back inside the middle band.
    const int32_t hi = r.YMax / 3, lo = r.YMin / 3;
    // mid records that a middle-band value came since the last band reached; lastHigh and lastLow
    // record which band that was.
    bool mid = false, lastHigh = false, lastLow = false;
    for (int32_t v : y_) {
        if (v >= hi) {
            // An upper entry counts only after the middle band or the low side, so a run of high
            // samples counts once.
            if (mid || lastLow)
                ++r.Highs;
            // A return means the signal left the upper band into the middle and came back up
            // without reaching the low side.
            if (mid && lastHigh)
                ++r.Returns;
            lastHigh = true;
            lastLow = false;
            mid = false;
        }
        if (v <= lo) {
            if (mid || lastHigh)
                ++r.Lows;
            if (mid && lastLow)
                ++r.Returns;
            lastHigh = false;
            lastLow = true;
            mid = false;
        }
        if (lo < v && v < hi)
            mid = true;
    }
    const int32_t entries = r.Highs + r.Lows;
    // For example, 10 returns among 100 entries give 100 - 20 = 80.
    r.DataLevel = 100 - MulDiv(200, r.Returns, entries);
    // With squelch 80, 100 entries allow MulDiv(20, 100, 200) = 10 returns and still count as
    // data.
    r.Data = MulDiv(100 - squelch, entries, 200) >= r.Returns;
}

TClassifierResult TClassifierAnalysis::Measure(int32_t silenceSquelch, int32_t noiseSquelch, int32_t dataSquelch) const
{
    TClassifierResult r;
    MeasureSilence(silenceSquelch, r);
    MeasureNoise(noiseSquelch, r);
    MeasureData(dataSquelch, r);
    return r;
}

bool ClassifierResumes(const TClassifierResult& r, const TClassifierTicks& ticks, bool testMode)
{
    // A test run never resumes the scan.
    if (testMode)
        return false;
    // One capture can match several classes, and any ticked match resumes; Unrecognized applies
    // only when no test claimed the capture.
    return (r.Silent && ticks.Silent) || (r.Noise && ticks.Noise) || (r.Data && ticks.Data) ||
           (!r.Silent && !r.Noise && !r.Data && ticks.Unrecognized);
}
