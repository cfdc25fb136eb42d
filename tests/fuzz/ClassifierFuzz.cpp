// The signal classifier's analysis of what the sound card gives it, capture after capture. The
// input: the three meters' markers and the ticked classes, a byte for the length of the first
// capture, then the samples of that capture and of the next. Whatever the sound, the figures stay
// within what 4096 values of at most 255 can give, a silent capture is neither noise nor data, the
// flags follow the figures and the markers, a test run never resumes the scan, and the same capture
// measures the same twice.
#include "tests/fuzz/FuzzTarget.h"

#include "suite/applets/classifier/ClassifierAnalysis.h"

namespace fuzz {

namespace {

bool SameResult(const TClassifierResult& a, const TClassifierResult& b)
{
    return a.SilenceLevel == b.SilenceLevel && a.NoiseLevel == b.NoiseLevel && a.DataLevel == b.DataLevel &&
           a.Silent == b.Silent && a.Noise == b.Noise && a.Data == b.Data && a.E == b.E && a.YMax == b.YMax &&
           a.YMin == b.YMin && a.Peak == b.Peak && a.Highs == b.Highs && a.Lows == b.Lows && a.Returns == b.Returns;
}

void Checked(const TClassifierAnalysis& analysis, const int32_t markers[3], const TClassifierTicks& ticks)
{
    const TClassifierResult r = analysis.Measure(markers[0], markers[1], markers[2]);
    Check(SameResult(r, analysis.Measure(markers[0], markers[1], markers[2])), "the same capture measures otherwise");
    Check(r.YMax >= 0 && r.YMin <= 0 && r.YMax <= 255 && r.YMin >= -255, "a value beyond 255");
    Check(r.E >= 0 && r.E <= int32_t(kClassifierSamples) * 255 * 255, "an energy out of range");
    int64_t e = 0;
    for (int32_t v : analysis.Values())
        e += int64_t(v) * v;
    Check(e == r.E, "an energy other than the sum of the squares");
    Check(r.Silent == (int64_t(r.E) * 10 <= int64_t(100 - markers[0]) * int64_t(kClassifierSamples) + 5),
          "silence other than by the energy and its marker");
    if (r.Silent)
        Check(!r.Noise && !r.Data && r.NoiseLevel == 0 && r.DataLevel == 0, "a silent capture taken for noise or data");
    Check(r.Peak >= 0 && r.Highs >= 0 && r.Lows >= 0 && r.Returns >= 0 && r.Returns <= r.Highs + r.Lows,
          "counts out of range");
    Check(!ClassifierResumes(r, ticks, true), "a test run that resumes the scan");
    const TClassifierTicks all{true, true, true, true};
    Check(ClassifierResumes(r, all, false), "a capture of no class at all");
}

}  // namespace

std::vector<Seed> Seeds()
{
    std::vector<double> tone, square;
    for (int i = 0; i < 4096; ++i) {
        tone.push_back(0.6 * ((i / 10) % 2 ? 1 : -1) * 0.9);
        square.push_back((i % 37) < 18 ? 0.8 : -0.8);
    }
    return {{"silence", Prefixed({50, 50, 50, 0x0F, 0}, Bytes(64, 0))},
            {"tone", Prefixed({20, 80, 60, 0x05, 255}, Pcm16(tone))},
            {"data", Prefixed({90, 10, 98, 0x0A, 128}, Pcm16(square))},
            {"short", Prefixed({0, 98, 0, 0x00, 1}, Pcm16({0.5, -0.5, 0.25, 1.0, -1.0}))}};
}

void Run(const uint8_t* data, size_t size)
{
    if (size < 5)
        return;
    // The markers' positions on their meters run from 0 to 98.
    const int32_t markers[3] = {data[0] % 99, data[1] % 99, data[2] % 99};
    const TClassifierTicks ticks{(data[3] & 1) != 0, (data[3] & 2) != 0, (data[3] & 4) != 0, (data[3] & 8) != 0};
    const std::vector<int16_t> samples = Samples16(data + 5, size - 5);
    const size_t first = std::min(samples.size(), size_t(data[4]) * 32);
    TClassifierAnalysis analysis;
    analysis.Load(samples.data(), first);
    Checked(analysis, markers, ticks);
    // The next capture: a short one leaves the rest as this one had it.
    analysis.Load(samples.data() + first, samples.size() - first);
    Checked(analysis, markers, ticks);
}

}  // namespace fuzz
