/*
 * Pure calculations behind the scope and analyser display: the time-base table, the analyser span
 * and FFT size, the mapping of power to rows, the pixel conversions for cursors and the trigger
 * marker, the grab scroll limits and the readout text. Nothing here keeps state. The form passes
 * in its sizes and settings, and each value-to-pixel conversion has an inverse, so a cursor value
 * survives a round trip through a position.
 */
#include "suite/applets/scope/ScopeCalc.h"

#include "suite/host/MulDiv.h"
#include "platform/ui/Locale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Each entry holds a label, the samples one screen shows, the capture rate and the capture buffer
// length. Samples over rate covers ten divisions: for example, 441 samples at 44100 per second is
// 10 ms for the 1 ms/div entry.
const TTimebaseEntry kScopeTimeBase[kTimebaseCount] = {
    {"100 µs/div", 44, 44100, 256},   {"200 µs/div", 88, 44100, 256},    {"500 µs/div", 220, 44100, 256},
    {"1 ms/div", 441, 44100, 512},     {"2 ms/div", 882, 44100, 1024},    {"5 ms/div", 1102, 22050, 1200},
    {"10 ms/div", 1102, 11025, 1200},  {"20 ms/div", 2205, 11025, 2400},  {"50 ms/div", 5512, 11025, 5600},
    {"100 ms/div", 11025, 11025, 11200},
};

// An index outside the table falls back to entry 3, the 1 ms/div row, so a bad saved index still
// gives usable values.
const TTimebaseEntry& TimebaseEntry(int index)
{
    return kScopeTimeBase[index >= 0 && index < kTimebaseCount ? index : 3];
}

int32_t ScreenTimeMs(int32_t samples, int32_t rate)
{
    return rate == 0 ? 0 : MulDiv(samples, 1000, rate);
}

namespace {

// This is the number of samples this entry's screen holds at another data rate, worked out in 64
// bits. For example, the 1 ms/div entry (441 at 44100) at 22050 gives 220, with the fraction
// truncated.
int64_t ScaledSamples(int index, uint32_t dataRate)
{
    const TTimebaseEntry& t = TimebaseEntry(index);
    return int64_t(t.Samples) * int64_t(dataRate) / t.Rate;
}

// The general number format with a given number of significant digits, no trailing zeros.
std::string General(double v, int digits)
{
    // The general format picks fixed or exponent form and drops trailing zeros. An exponent such
    // as "e+06" is rewritten through atoi as "E6" ("e-05" as "E-5"), then the point becomes the
    // locale's decimal separator.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, std::max(digits, 1));
    std::string s(buf, r.ptr);
    const auto e = s.find('e');
    if (e != std::string::npos)
        s = s.substr(0, e) + "E" + std::to_string(std::atoi(s.c_str() + e + 1));
    std::replace(s.begin(), s.end(), '.', platform::Locale().DecimalSeparator);
    return s;
}

}  // namespace

int32_t ScaledScreenSamples(int index, uint32_t dataRate)
{
    // The result is at least 1, so a screen never holds zero samples, and at most INT32_MAX.
    return int32_t(std::clamp<int64_t>(ScaledSamples(index, dataRate), 1, INT32_MAX));
}

bool LoadableRate(int index, uint32_t rate)
{
    const int64_t s = ScaledSamples(index, rate);
    return s >= 1 && s <= INT32_MAX && rate <= uint32_t(INT32_MAX);
}

// With start/stop, the two values are the ends in either order; otherwise they are centre and
// width. Example with centre 2500 and width 5000: Upper 5000, Low 0, Rate 11025, b about 1102,
// whose 11 bits give ReferenceLevel 6.27, N = 1 << 10 = 1024, FirstBin 0 and LastBin about 464.
TSpan ComputeSpan(bool useStartStop, int32_t freq1, int32_t freq2)
{
    TSpan s;
    int64_t upper, width;
    if (useStartStop) {
        upper = std::max(freq1, freq2);
        width = std::llabs(int64_t(freq2) - freq1);
    } else {
        width = freq2;
        upper = int64_t(freq1) + freq2 / 2;
    }
    if (width <= 0)
        width = 100;  // also keeps a negative width from giving a negative bin count
    upper = std::clamp<int64_t>(upper, INT32_MIN / 2, INT32_MAX / 2);
    width = std::min<int64_t>(width, INT32_MAX / 2);
    s.Upper = int32_t(upper);
    s.Width = int32_t(width);
    s.Low = int32_t(upper - width);
    s.Rate = s.Upper < 5001 ? 11025 : s.Upper < 10001 ? 22050 : 44100;
    const int32_t b = MulDiv(s.Rate, 500, s.Width);
    int c = 0;
    // c is the bit length of b; a zero or negative b gives c = 0 and so N = 2.
    for (uint32_t v = b > 0 ? uint32_t(b) : 0; v != 0; v >>= 1)
        ++c;
    s.ReferenceLevel = 0.57 * c;
    // At least two points, at most 8192.
    s.N = c <= 1 ? 2 : std::min(1 << std::min(c - 1, 13), 8192);
    s.FirstBin = MulDiv(s.Low, s.N, s.Rate);
    s.LastBin = MulDiv(s.Upper, s.N, s.Rate);
    return s;
}

int32_t SpectrumHeight(double power, double referenceLevel, int32_t h)
{
    // A power of 0 (or a bad value) has no logarithm: it lies on the bottom line like every power
    // below the reference level.
    if (!(power > 0) || !std::isfinite(power))
        return h;
    // Each factor of ten in power moves the row by h/8, so the height spans eight decades. A power
    // of 10^referenceLevel lands at h + 1 and is clamped to the bottom. With h = 200, a power 100
    // times that gives 200 - 50 + 1 = 151.
    const double y = std::nearbyint(h + (referenceLevel - std::log10(power)) * h * 0.125) + 1;
    if (y >= h)
        return h;
    return y < -1e9 ? -1000000000 : int32_t(y);
}

void SpectrumHeights(const double* power, int32_t m, int32_t firstBin, int32_t lastBin, double referenceLevel,
                     int32_t h, std::vector<int32_t>& heights)
{
    // There is one height per bin from firstBin to lastBin. Bins outside the power array's 0..m-1
    // stay at h, the bottom row, and an inverted range gives an empty vector.
    const int32_t n = std::max(lastBin - firstBin + 1, 0);
    heights.assign(size_t(n), h);
    const int32_t from = std::max(firstBin, 0);
    const int32_t to = std::min(lastBin, m - 1);
    for (int32_t i = from; i <= to; ++i)
        heights[size_t(i - firstBin)] = SpectrumHeight(power[i], referenceLevel, h);
}

std::string FormatTime(double ms)
{
    // Negative values (a cursor difference) are written like positive ones.
    const double m = std::fabs(ms);
    // Below a second, three significant digits in ms (12.345 gives "12.3 ms"). Above that, the
    // digit count grows with magnitude: 2500 ms gives round(log10 2500) + 1 = 4 digits, printed
    // "2.5 s" once trailing zeros are dropped.
    if (m < 1000)
        return General(ms, 3) + " ms";
    return General(ms / 1000, int(std::nearbyint(std::log10(m))) + 1) + " s";
}

std::string FormatThousands(double value)
{
    // The value is rounded, then grouped in threes from the right (1234567 gives "1,234,567" with
    // a comma); a '\0' separator means no grouping. Values beyond ±9e18 or not finite would not
    // fit long long and use 15 significant digits instead.
    const double r = std::nearbyint(value);
    if (!std::isfinite(r) || std::fabs(r) > 9e18)
        return General(value, 15);
    const long long v = static_cast<long long>(r);
    std::string digits = std::to_string(v < 0 ? -v : v);
    const char sep = platform::Locale().ThousandSeparator;
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0 && sep != '\0')
            out += sep;
        out += digits[i];
    }
    return v < 0 ? "-" + out : out;
}

std::string ScopeCursorText(int count, double t0, const double* values)
{
    if (count <= 0)
        return std::string();
    std::string text = "1 = " + FormatTime(t0 + values[0]);
    if (count >= 2)
        text = text + ",  2 = " + FormatTime(t0 + values[1]) + ",  2-1 = " + FormatTime(values[1] - values[0]);
    return text;
}

std::string AnalyserCursorText(int count, const double* values)
{
    if (count <= 0)
        return std::string();
    std::string text = "1: " + FormatThousands(values[0]);
    for (int i = 1; i < count; ++i)
        text = text + "   " + std::to_string(i + 1) + ": " + FormatThousands(values[i]);
    return text;
}

double ScopeCursorValue(int left, int clientWidth, int32_t screenTimeMs)
{
    // The trace runs from column 1 over clientWidth - 3 pixels. Example: width 603, left 301 on a
    // 10 ms screen gives 300·10/600 = 5 ms, and ScopeCursorLeft turns 5 ms back into 301.
    const int span = clientWidth - 3;
    return span <= 0 ? 0.0 : double(left - 1) * screenTimeMs / span;
}

double AnalyserCursorValue(int left, int margin, int clientWidth, int32_t low, int32_t width)
{
    // This is the same mapping, shifted by the label margin and offset by the low frequency.
    // Margin 40, width 643, left 341, low 0, width 5000 gives 300·5000/600 = 2500 Hz.
    const int span = clientWidth - margin - 3;
    return span <= 0 ? double(low) : double(left - margin - 1) * width / span + low;
}

namespace {

int RoundToInt(double v)
{
    const double r = std::nearbyint(v);
    return !std::isfinite(r) ? 0 : int(std::clamp(r, -1e9, 1e9));
}

}  // namespace

int ScopeCursorLeft(double value, int clientWidth, int32_t screenTimeMs)
{
    if (screenTimeMs == 0)
        return 1;
    return RoundToInt((clientWidth - 3) * value / screenTimeMs) + 1;
}

int AnalyserCursorLeft(double value, int margin, int clientWidth, int32_t low, int32_t width)
{
    if (width == 0)
        return margin + 1;
    return RoundToInt((clientWidth - margin - 3) * (value - low) / width) + margin + 1;
}

int TriggerMarkerTop(int clientHeight, int level)
{
    // Level 255 maps to the top and 0 to the bottom; the 3 puts the marker's tip, 3 pixels down,
    // on that row. Height 255 and level 128 give 127 - 3 = 124.
    return MulDiv(clientHeight, 255 - level, 255) - 3;
}

int TriggerLevelFromTop(int clientHeight, int top)
{
    // This inverts TriggerMarkerTop: top 124 at height 255 gives 255 - 127 = 128. A zero height
    // gives the mid level.
    if (clientHeight <= 0)
        return 128;
    const int64_t level = 255 - int64_t(top + 3) * 255 / clientHeight;
    return int(std::clamp<int64_t>(level, 0, 255));
}

// Example: 1000 grabbed and 441 per screen give 557, since 557 + 441 + 1 = 999 < 1000.
int32_t GrabScrollMax(int32_t grabbedSamples, int32_t samplesPerScreen)
{
    // From position p a screen is complete when more than S samples follow it: p + S + 1 < grabbed.
    return std::max<int32_t>(grabbedSamples - samplesPerScreen - 2, 0);
}

int32_t GrabScrollBarMax(int32_t grabbedSamples, int32_t samplesPerScreen)
{
    // A scroll bar with a page of S reaches max - S + 1.
    if (grabbedSamples - samplesPerScreen - 2 <= 0)
        return 0;
    // With the same numbers, 557 + 440 = 997, and a page of 441 then reaches 997 - 441 + 1 = 557.
    return GrabScrollMax(grabbedSamples, samplesPerScreen) + samplesPerScreen - 1;
}

int64_t GrabMemoryLimit(uint64_t physicalBytes)
{
    // The limit is half the physical memory, capped at INT32_MAX, or 0 when the memory size is 0.
    return int64_t(std::min<uint64_t>(physicalBytes / 2, uint64_t(INT32_MAX)));
}
