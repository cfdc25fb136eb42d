// The scope's analysis of live sound, buffer by buffer as the sound card hands it over: the trigger
// search, the derivative, the screens of the trace, and the analyser's span and spectrum heights.
// The input: the timebase, vertical scale, trigger level and mode (with the derivative), the
// display's size, the two frequency edits, then the samples. Whatever the sound and the settings,
// a trigger found lies in its buffer, a screen never takes more samples than
// its buffers give, the shown
// columns lie within the trace area, a spectrum height never lies below the bottom line, and the same
// sound draws the same screens twice.
#include "tests/fuzz/FuzzTarget.h"

#include "suite/applets/scope/ScopeCalc.h"
#include "suite/applets/scope/ScopeTrace.h"

#include <cmath>
#include <cstring>

namespace fuzz {

namespace {

int32_t Le32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

constexpr size_t kSettings = 15;

std::string Play(const uint8_t* data, size_t size)
{
    const TTimebaseEntry& tb = TimebaseEntry(data[0] % kTimebaseCount);
    TScopeTrace trace;
    trace.SetSize(8 + data[4] * 2, 8 + data[5]);
    trace.SamplesPerScreen = tb.Samples;
    trace.Rate = tb.Rate;
    trace.VerticalScale = 1 + data[1] % 8;
    trace.TriggerLevel = data[2];
    trace.Trigger = TTriggerMode(data[3] % 4);
    trace.Derivative = (data[3] & 0x10) != 0;
    trace.Clear();

    std::string record;
    const std::vector<int16_t> samples = Samples16(data + kSettings, size - kSettings);
    const int32_t buffer = std::max<int32_t>(1, std::min<int32_t>(tb.BufferLength, 4096));
    for (size_t at = 0; at < samples.size(); at += size_t(buffer)) {
        const int32_t count = int32_t(std::min<size_t>(size_t(buffer), samples.size() - at));
        const int32_t t = TScopeTrace::FindTrigger(samples.data() + at, count, trace.Trigger, trace.TriggerLevel,
                                                   trace.VerticalScale);
        Check(t == -1 || (t >= 0 && t < count), "a trigger outside its buffer");
        const bool complete = trace.DrawTrace(samples.data() + at, count);
        // A screen is complete with the buffer that fills it, the whole of that buffer drawn.
        Check(trace.SamplesDrawn() >= 0 && trace.SamplesDrawn() < trace.SamplesPerScreen + count,
              "a screen that took more samples than its buffers gave");
        Check(trace.Column() >= 0 && trace.Column() <= trace.TraceWidth(), "a column outside the trace area");
        if (complete) {
            record += "screen";
            for (int32_t h : trace.ShownHeights())
                record += " " + std::to_string(h);
            for (int x = 0; x < trace.TraceWidth(); ++x) {
                const int top = trace.ShownTop(x), bottom = trace.ShownBottom(x);
                Check(top > bottom || (top >= 0 && bottom < trace.Rows()), "a column drawn outside the trace area");
            }
            record.append(trace.ShownBitmap().begin(), trace.ShownBitmap().end());
            record += "\n";
        }
    }
    // The analyser: its span from the edits, and the heights of a spectrum of the sound's powers.
    const TSpan span = ComputeSpan((data[14] & 1) != 0, Le32(data + 6), Le32(data + 10));
    Check(span.Width > 0 && span.N >= 2 && span.N <= 65536, "a span of no width or a transform of no size");
    if (span.LastBin - span.FirstBin < 1 << 16) {
        std::vector<double> power(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            power[i] = double(samples[i]) * samples[i] * (i % 7 == 3 ? -1 : 1);
        std::vector<int32_t> heights;
        const int32_t h = trace.TraceHeight();
        SpectrumHeights(power.data(), int32_t(power.size()), span.FirstBin, span.LastBin, span.ReferenceLevel, h,
                        heights);
        Check(heights.size() == size_t(std::max(span.LastBin - span.FirstBin + 1, 0)), "a spectrum of another width");
        for (int32_t y : heights)
            Check(y <= h, "a spectrum height below the bottom line");
        record += "spectrum " + std::to_string(heights.size()) + "\n";
    }
    return record;
}

}  // namespace

std::vector<Seed> Seeds()
{
    std::vector<double> tone;
    for (int i = 0; i < 3000; ++i)
        tone.push_back(0.7 * std::sin(i * 0.07));
    auto settings = [](uint8_t timebase, uint8_t scale, uint8_t level, uint8_t mode, int32_t f1, int32_t f2, uint8_t startStop) {
        Bytes b = {timebase, scale, level, mode, 200, 120};
        for (int32_t f : {f1, f2})
            for (int k = 0; k < 4; ++k)
                b.push_back(uint8_t(uint32_t(f) >> (8 * k)));
        b.push_back(startStop);
        return b;
    };
    auto with = [](Bytes b, const Bytes& rest) {
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    };
    return {{"free", with(settings(3, 0, 128, 0, 1000, 2000, 1), Pcm16(tone))},
            {"rising", with(settings(0, 2, 160, 2, 2500, 5000, 0), Pcm16(tone))},
            {"falling-derivative", with(settings(9, 7, 90, 0x13, 15000, 100, 0), Pcm16(tone))},
            {"single", with(settings(5, 1, 255, 1, -5, 0, 1), Pcm16(tone))}};
}

void Run(const uint8_t* data, size_t size)
{
    if (size < kSettings)
        return;
    Check(Play(data, size) == Play(data, size), "the same sound draws other screens the second time");
}

}  // namespace fuzz
