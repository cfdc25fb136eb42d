// DTMF sequences and band-limited noise.
#include "tools/siggen/BandNoise.h"
#include "tools/siggen/Cli.h"
#include "tools/siggen/Dtmf.h"
#include "tests/support/TestSupport.h"
#include "tools/siggen/Wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>

using namespace siggen;

namespace {

// Amplitude of the component at `freq` in s[begin, begin + n), by correlation.
double amplitudeAt(const Samples& s, size_t begin, size_t n, double freq, uint32_t rate)
{
    // Correlates with a complex exponential at freq. A sine of amplitude A at that frequency gives
    // |sum| ≈ A·n/2, so 2|sum|/n returns A. For example, A = 0.5 gives 0.5.
    std::complex<double> sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += s[begin + i] * std::polar(1.0, -2 * std::numbers::pi * freq * double(i) / rate);
    return 2 * std::abs(sum) / double(n);
}

// Each key is checked for its tone pair. The low tone is moved up 1.5% and the high one down 1.5%.
// A 6 dB twist puts the high tone about twice the low, so with a total of 0.6 they come to roughly
// 0.2 and 0.4.
TEST(Dtmf, EveryKeyIsItsTwoTonesWithOffsetsAndTwist)
{
    struct Case {
        char key;
        double low, high;
    };
    const uint32_t rate = 11025;
    for (const Case& c : std::vector<Case>{{'1', 697, 1209}, {'5', 770, 1336}, {'9', 852, 1477}, {'D', 941, 1633},
                                           {'*', 941, 1209}, {'0', 941, 1336}, {'#', 941, 1477}, {'A', 697, 1633}}) {
        EXPECT_EQ(dtmf::tonesOf(c.key), std::make_pair(c.low, c.high)) << c.key;
        dtmf::Script s;
        s.digits = std::string(1, c.key);
        s.toneSeconds = 0.2;
        s.lowOffset = 0.015;
        s.highOffset = -0.015;
        s.twistDb = 6;
        s.amplitude = 0.6;
        const Samples out = dtmf::render(s, rate);
        const size_t lead = samplesFor(s.leadSeconds, rate), tone = samplesFor(0.2, rate);
        EXPECT_EQ(out.size(), lead + tone + samplesFor(s.tailSeconds, rate));
        const double low = amplitudeAt(out, lead, tone, c.low * 1.015, rate);
        const double high = amplitudeAt(out, lead, tone, c.high * 0.985, rate);
        EXPECT_NEAR(20 * std::log10(high / low), 6.0, 0.1) << c.key;
        EXPECT_NEAR(low + high, 0.6, 0.01) << c.key;
        // Correlating at the nominal low frequency must give less than half, which shows the
        // offset was really applied.
        EXPECT_LT(amplitudeAt(out, lead, tone, c.low, rate), low / 2) << "the tone is off its nominal frequency";
        // The sample just before the tone and the one just after it lie in the silent lead and
        // tail.
        EXPECT_EQ(out[lead - 1], 0.0);
        EXPECT_EQ(out[lead + tone], 0.0);
    }
    EXPECT_THROW(dtmf::tonesOf('E'), std::invalid_argument);
    dtmf::Script bad;
    bad.pauseSeconds = -1;
    EXPECT_THROW(dtmf::render(bad, rate), std::invalid_argument);
}

TEST(Dtmf, DigitsAreSeparatedByThePause)
{
    dtmf::Script s;
    s.digits = "123";
    s.toneSeconds = 0.05;
    s.pauseSeconds = 0.03;
    s.leadSeconds = 0;
    s.tailSeconds = 0;
    const Samples out = dtmf::render(s, 8000);
    // At 8000 samples/s a tone is 0.05 × 8000 = 400 samples and a pause is 240. There are three
    // tones and two pauses, with no lead or tail.
    ASSERT_EQ(out.size(), 3 * 400 + 2 * 240u);
    for (size_t i = 400; i < 640; ++i)
        ASSERT_EQ(out[i], 0.0) << i;
    // The second tone starts at 400 + 240 = 640, and '2' contains 1336 Hz.
    EXPECT_GT(amplitudeAt(out, 640, 400, 1336, 8000), 0.2) << "the second key is 2";
}

TEST(BandNoise, NoiseLiesInTheBandAtTheAskedRatio)
{
    const uint32_t rate = 11025;
    Samples s(rate * 4);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.5 * std::sin(2 * std::numbers::pi * 1000 * double(i) / rate);
    const Samples clean = s;
    Random random(9);
    // Adds noise at 10 dB SNR limited to 300–3300 Hz. Subtracting the clean copy leaves only the
    // noise.
    addBandNoise(s, 10, 300, 3300, rate, random);
    Samples noise(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        noise[i] = s[i] - clean[i];
    // The 0.01 dB tolerance means the noise level is scaled from the measured signal power, not
    // merely set near it.
    EXPECT_NEAR(10 * std::log10(meanPower(clean) / meanPower(noise)), 10.0, 0.01);
    // Noise in the band, little outside it.
    const double inBand = amplitudeAt(noise, 0, s.size(), 2000, rate) + amplitudeAt(noise, 0, s.size(), 700, rate);
    const double below = amplitudeAt(noise, 0, s.size(), 100, rate) + amplitudeAt(noise, 0, s.size(), 50, rate);
    const double above = amplitudeAt(noise, 0, s.size(), 4500, rate) + amplitudeAt(noise, 0, s.size(), 5000, rate);
    EXPECT_LT(below, inBand / 10);
    EXPECT_LT(above, inBand / 10);
    Samples silent(100, 0.0);
    // On an all-zero buffer the call returns 0.0.
    EXPECT_EQ(addBandNoise(silent, 10, 300, 3300, rate, random), 0.0);
}

}  // namespace

namespace {

TEST(Dtmf, CommandLineWritesTheSequenceAndRefusesUnknownKeys)
{
    testsupport::TempDir dir;
    const std::string f = (dir / "d.wav").string();
    std::ostringstream out, err;
    ASSERT_EQ(runCommandLine({"dtmf", "--digits", "12#", "--tone", "0.05", "--pause", "0.05", "--lead", "0",
                              "--tail", "0", "--twist", "3", "--offset-low", "1.5", "--out", f},
                             out, err),
              0)
        << err.str();
    const WavData w = readWav(f);
    EXPECT_EQ(w.rate, 11025u);
    // Three tones and two pauses at the default rate of 11025, with no lead or tail.
    EXPECT_EQ(w.frames(), 3 * samplesFor(0.05, 11025) + 2 * samplesFor(0.05, 11025));
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"dtmf", "--digits", "12E", "--out", f}, {"dtmf", "--digits", "1", "--tone", "-1", "--out", f},
             {"dtmf", "--digits", "1", "--twist", "x", "--out", f}}) {
        std::ostringstream o, e;
        // An unknown key, a negative tone length and a non-numeric twist must each give status 2.
        EXPECT_EQ(runCommandLine(bad, o, e), 2) << bad[2] << " " << bad[3];
    }
}

}  // namespace
