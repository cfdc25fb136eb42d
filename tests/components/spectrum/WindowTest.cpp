/*
 * Checks the window tables that TQelFFT and TQelDFT build when a window type is set. Expected
 * values come from cosine series over the angle 2*pi*(i-N/2)/N with the Hamming and Blackman
 * coefficients, and from a Kaiser term built on BesselI0 with 7.8 and a 2.267 scale. The tests
 * also check the means of long windows, that both components hold equal tables, that changing the
 * type leaves earlier outputs alone, and the one-point window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "components/QelDFT.h"
#include "components/QelFFT.h"
#include "components/QelMathFunc.h"
#include "tests/components/spectrum/SpectrumTestSupport.h"

using spectrumtest::AllWindows;

TEST(QelWindow, KnownValuesAtEightPoints) {
    // At i=0 the Kaiser argument 1-((i-4)/4)^2 is zero and BesselI0(0) is 1, leaving
    // 2.267/BesselI0(7.8).
    const double kaiserEdge = 2.267 / BesselI0(7.8);
    struct Case {
        TQelFFTWinType type;
        double w[8];
    };
    // At odd i the angle is an odd multiple of pi/4, whose cosine is plus or minus sqrt(0.5), so h
    // and b are the scaled coefficients there.
    const double h = 0.8518518518518519 * std::sqrt(0.5);
    const double b = 1.1904761904761905 * std::sqrt(0.5);
    // For i=1, 2 and 3, ((i-4)/4)^2 is 0.5625, 0.25 and 0.0625, which gives k1, k2 and k3. These
    // mirror to i=7, 6 and 5.
    const double k1 = 2.267 * BesselI0(7.8 * std::sqrt(1.0 - 0.5625)) / BesselI0(7.8);
    const double k2 = 2.267 * BesselI0(7.8 * std::sqrt(0.75)) / BesselI0(7.8);
    const double k3 = 2.267 * BesselI0(7.8 * std::sqrt(1.0 - 0.0625)) / BesselI0(7.8);
    const Case cases[] = {
        {fwRectangle, {1, 1, 1, 1, 1, 1, 1, 1}},
        {fwTriangle, {0, 0.25, 0.5, 0.75, 0.75, 0.5, 0.25, 0}},
        {fwCosine, {0, 1 - std::sqrt(0.5), 1, 1 + std::sqrt(0.5), 2, 1 + std::sqrt(0.5), 1, 1 - std::sqrt(0.5)}},
        {fwHamming, {1 - 0.8518518518518519, 1 - h, 1, 1 + h, 1 + 0.8518518518518519, 1 + h, 1, 1 - h}},
        // 1 + b1*cos(2*pi*(i-4)/8) + b2*cos(2*pi*(i-4)/4)
        {fwBlackman,
         {1 - 1.1904761904761905 + 0.19047619047619047, 1 - b, 1 - 0.19047619047619047, 1 + b,
          1 + 1.1904761904761905 + 0.19047619047619047, 1 + b, 1 - 0.19047619047619047, 1 - b}},
        {fwKaiser, {kaiserEdge, k1, k2, k3, 2.267, k3, k2, k1}},
    };
    for (const Case& c : cases) {
        TQelFFT fft;
        fft.SetDataLength(8);
        fft.SetWinType(c.type);
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(fft.Window()[i], c.w[i], 1e-12) << "type " << int(c.type) << " i " << i;
    }
}

TEST(QelWindow, MeansAndSharedBetweenFFTAndDFT) {
    for (TQelFFTWinType type : AllWindows) {
        TQelFFT fft;
        TQelDFT dft;
        fft.SetWinType(type);
        dft.SetWinType(type);
        const double* w = fft.Window();
        // A default-built component has length 512, as the Defaults test expects.
        const double mean = std::accumulate(w, w + 512, 0.0) / 512.0;
        EXPECT_NEAR(mean, type == fwTriangle ? 0.5 : 1.0, 0.01) << "type " << int(type);
        // Exact equality: both components must produce bit-identical tables.
        for (int i = 0; i < 512; ++i) ASSERT_EQ(dft.Window()[i], w[i]) << "type " << int(type) << " i " << i;
    }
}

TEST(QelWindow, ChangingTypeRebuildsOnlyTheWindow) {
    TQelFFT fft;
    fft.SetDataLength(16);
    std::vector<int16_t> block(16, 100);
    fft.Compute(block.data(), 16);
    const double before = fft.ModuleOut()[0];
    fft.SetWinType(fwTriangle);
    EXPECT_EQ(fft.Window()[0], 0.0);
    // SetWinType must not recompute or clear ModuleOut from the earlier Compute.
    EXPECT_EQ(fft.ModuleOut()[0], before);
    fft.SetWinType(fwRectangle);
    EXPECT_EQ(fft.Window()[0], 1.0);
}

TEST(QelWindow, OneSampleWindowIsItsCentreValue) {
    struct Case {
        TQelFFTWinType type;
        double w;
    };
    const Case cases[] = {
        {fwRectangle, 1.0},
        {fwTriangle, 0.0},
        {fwCosine, 2.0},
        {fwHamming, 1.0 - 0.8518518518518519},
        {fwBlackman, 1.0 + 1.1904761904761905 + 0.19047619047619047},
        {fwKaiser, 2.267},
    };
    for (const Case& c : cases) {
        TQelDFT dft;
        // Zero is clamped to a length of 1, which the assertion confirms before the window is
        // read.
        dft.SetDataLength(0);
        ASSERT_EQ(dft.DataLength(), 1);
        dft.SetWinType(c.type);
        EXPECT_NEAR(dft.Window()[0], c.w, 1e-12) << "type " << int(c.type);
        const int16_t sample = 1000;
        dft.Compute(&sample, 1, 0);
        // With one sample, the output is the sample times the window value, with no normalisation.
        EXPECT_NEAR(dft.RealOut, 1000.0 * c.w, 1e-9) << "type " << int(c.type);
    }
}
