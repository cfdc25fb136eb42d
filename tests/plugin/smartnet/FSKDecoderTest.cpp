#include "plugin/smartnet/fsk/QelFSKDecoder.h"
#include "plugin/smartnet/SmartNetReceiver.h"
#include "tools/siggen/Signal.h"
#include "tools/siggen/Smartnet.h"
#include "tools/siggen/Wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace sn = siggen::smartnet;

namespace {

struct Event {
    uint32_t position;
    int32_t value;
    uint32_t firedAt;  // the detector's sample counter when it fired
    bool operator==(const Event&) const = default;
};

std::vector<Event> Detect(TQelFSKDecoder& d, const std::vector<int16_t>& samples, uint32_t stride = 1)
{
    std::vector<Event> events;
    d.OnTransition = [&](TQelFSKDecoder* sender, uint32_t position, int32_t value) {
        EXPECT_EQ(sender, &d);
        events.push_back({position, value, sender->SampleCounter()});
    };
    d.ProcessBuffer(samples.data(), uint32_t(samples.size()), stride);
    return events;
}

std::vector<int16_t> Square(int halfPeriod, int periods, int16_t level = 10000)
{
    std::vector<int16_t> s;
    for (int p = 0; p < periods; ++p)
        for (int i = 0; i < 2 * halfPeriod; ++i)
            s.push_back(i < halfPeriod ? int16_t(-level) : level);
    return s;
}

TEST(QelFSKDecoder, AllZeroInputGivesNoEvents)
{
    TQelFSKDecoder d;
    d.SetDerivative(true);
    EXPECT_TRUE(Detect(d, std::vector<int16_t>(5000, 0)).empty());
    EXPECT_EQ(d.SampleCounter(), 5000u);
}

TEST(QelFSKDecoder, DerivativeFindsTheEdgesOfASquareWave)
{
    TQelFSKDecoder d;
    d.SetDerivative(true);
    const auto events = Detect(d, Square(12, 4));
    ASSERT_GE(events.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(events[i].position, 12 * i) << i;
        EXPECT_EQ(events[i].value, i % 2 == 0 ? 1 : 0) << i;
        EXPECT_EQ(events[i].firedAt, 12 * i + 3) << i;
    }
}

TEST(QelFSKDecoder, WithoutDerivativeTheExtremesOfEachRunAreReported)
{
    // A cosine of 24 samples: lowest at 0, 24, ..., highest at 12, 36, ...
    std::vector<int16_t> s;
    for (int n = 0; n < 60; ++n)
        s.push_back(int16_t(std::lround(-10000 * std::cos(2 * 3.14159265358979 * n / 24))));
    TQelFSKDecoder d;
    const auto events = Detect(d, s);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], (Event{0, 1, 5}));
    EXPECT_EQ(events[1], (Event{12, 0, 17}));
    EXPECT_EQ(events[2], (Event{24, 1, 29}));
    EXPECT_EQ(events[3], (Event{36, 0, 41}));
    EXPECT_EQ(events[4], (Event{48, 1, 53}));
}

TEST(QelFSKDecoder, WithoutAHandlerTheStateNeverChanges)
{
    TQelFSKDecoder d;
    d.SetDerivative(true);
    const auto s = Square(12, 4);
    d.ProcessBuffer(s.data(), uint32_t(s.size()), 1);
    EXPECT_EQ(d.State(), 0);
    EXPECT_EQ(d.SampleCounter(), s.size());
}

TEST(QelFSKDecoder, StrideExaminesOneChannelAndStopsAtTheBufferEnd)
{
    // Interleaved: the square wave on channel 0, full-scale noise-like junk on channel 1.
    const auto square = Square(12, 4);
    std::vector<int16_t> stereo;
    for (size_t i = 0; i < square.size(); ++i) {
        stereo.push_back(square[i]);
        stereo.push_back(int16_t(i % 2 ? 32767 : -32768));
    }
    TQelFSKDecoder mono, two;
    mono.SetDerivative(true);
    two.SetDerivative(true);
    const auto expected = Detect(mono, square);
    // One extra value, a partial stride: not examined.
    stereo.push_back(32767);
    EXPECT_EQ(Detect(two, stereo, 2), expected);
    EXPECT_EQ(two.SampleCounter(), square.size());
    TQelFSKDecoder none;
    EXPECT_TRUE(Detect(none, stereo, 0).empty());
}

TEST(QelFSKDecoder, StateCarriesAcrossBuffers)
{
    const auto s = Square(12, 10);
    TQelFSKDecoder whole, split;
    whole.SetDerivative(true);
    split.SetDerivative(true);
    const auto expected = Detect(whole, s);
    std::vector<Event> got;
    split.OnTransition = [&](TQelFSKDecoder* d, uint32_t p, int32_t v) { got.push_back({p, v, d->SampleCounter()}); };
    for (size_t at = 0; at < s.size(); at += 7)
        split.ProcessBuffer(s.data() + at, uint32_t(std::min<size_t>(7, s.size() - at)), 1);
    EXPECT_EQ(got, expected);
}

TEST(QelFSKDecoder, DecaySpeedTakesTheMagnitudeAndZeroCountsAsOne)
{
    // A single pulse: the envelope falls back by the decay each sample.
    struct Case {
        int32_t speed;
        int32_t afterTen;
    } cases[] = {{1, 990}, {0, 990}, {-3, 970}, {200, 0}, {INT32_MIN, 0}};
    for (const Case& c : cases) {
        TQelFSKDecoder d;
        d.SetDecaySpeed(c.speed);
        EXPECT_EQ(d.DecaySpeed(), c.speed);
        std::vector<int16_t> s(11, 0);
        s[0] = 1000;
        d.ProcessBuffer(s.data(), 11, 1);
        EXPECT_EQ(d.Upper(), c.afterTen) << c.speed;
        EXPECT_EQ(d.Lower(), 0);
    }
}

}  // namespace

namespace {

// What the handler sees of the detector at one event.
struct Seen {
    uint32_t position, counter;
    int32_t value, state, upper, lower;
    bool operator==(const Seen&) const = default;
};

// Runs a fresh detector over the frames of s (stride samples a frame, the last one read) cut into
// buffers of the sizes `cut` gives in turn; `onEvent` runs at each event after it was recorded.
template <typename Cut, typename OnEvent>
std::vector<Seen> RunDetector(const std::vector<int16_t>& s, uint32_t stride, int32_t decay, bool derivative, Cut cut,
                      OnEvent onEvent, TQelFSKDecoder* keep = nullptr)
{
    TQelFSKDecoder local;
    TQelFSKDecoder& d = keep ? *keep : local;
    d.SetDecaySpeed(decay);
    d.SetDerivative(derivative);
    std::vector<Seen> got;
    d.OnTransition = [&](TQelFSKDecoder* sender, uint32_t p, int32_t v) {
        got.push_back({p, sender->SampleCounter(), v, sender->State(), sender->Upper(), sender->Lower()});
        onEvent(sender, got.size());
    };
    const size_t frames = s.size() / stride;
    for (size_t at = 0; at < frames;) {
        const size_t n = std::min<size_t>(cut(), frames - at);
        d.ProcessBuffer(s.data() + at * stride + (stride - 1), uint32_t(n * stride), stride);
        at += n;
    }
    return got;
}

// An FNV-1a digest of the events' positions and values.
uint64_t EventDigest(const std::vector<Seen>& events)
{
    uint64_t digest = 1469598103934665603u;
    for (const Seen& e : events)
        digest = (digest ^ (uint64_t(e.position) * 2 + uint64_t(e.value))) * 1099511628211u;
    return digest;
}

// What the formulas give whatever the detector's inner arrangement: events alternate between 1 and 0
// (the state turns at each), none names a sample not yet read or one before the event ahead of it,
// and the handler sees the state the event set.
void ExpectEventRules(const std::vector<Seen>& events)
{
    for (size_t k = 0; k < events.size(); ++k) {
        EXPECT_EQ(events[k].state, events[k].value) << "event " << k;
        EXPECT_LE(events[k].position, events[k].counter) << "event " << k;
        if (k > 0) {
            EXPECT_NE(events[k].value, events[k - 1].value) << "event " << k;
            EXPECT_LE(events[k - 1].position, events[k].position) << "event " << k;
        }
    }
}

// The detector cut into buffers (got, cut) against the one fed a sample at a time (want, one): the
// events keep the rules, both end in the same state after all frames, and what the one gives is what
// the case worked out once from the formulas.
template <class Case>
void ExpectAsWorkedOut(const std::vector<Seen>& got, const std::vector<Seen>& want, const TQelFSKDecoder& cut,
                       const TQelFSKDecoder& one, size_t frames, const Case& c)
{
    ExpectEventRules(got);
    EXPECT_EQ(cut.Upper(), one.Upper());
    EXPECT_EQ(cut.Lower(), one.Lower());
    EXPECT_EQ(cut.State(), one.State());
    EXPECT_EQ(cut.SampleCounter(), frames);
    EXPECT_EQ(want.size(), c.events);
    EXPECT_EQ(EventDigest(want), c.digest);
    EXPECT_EQ(one.Upper(), c.upper);
    EXPECT_EQ(one.Lower(), c.lower);
}

TEST(QelFSKDecoder, NoisyInputGivesTheEventsOfTheFormulasHoweverItIsCut)
{
    // Worked out once, sample by sample, from the detector's formulas (the envelope that decays, the
    // half-envelope threshold, the three-point derivative): the number of events, an FNV-1a digest
    // of their positions and values, and the envelope at the end.
    struct Known {
        int32_t decay;
        bool derivative;
        size_t events;
        uint64_t digest;
        int32_t upper, lower;
    };
    const Known table[] = {
        {1, true, 4327, 0x338ff60dd8816b33u, 14417, -14655},   {1, false, 5825, 0xa26ec1dc8e30a136u, 32767, -32767},
        {3, true, 4359, 0x39578f6f51ec1cd3u, 13384, -8367},    {3, false, 5921, 0xd161f85ea2f8dedcu, 32767, -32765},
        {50, true, 4893, 0x5bd410ec6636ff10u, 12049, -8030},   {50, false, 6143, 0x3b73d67b5bf5e6cdu, 32767, -32718},
        {1000, true, 8091, 0x04495a38f3671301u, 6099, -11953}, {1000, false, 8567, 0x3e956e931491be87u, 32767, -31768},
    };
    uint64_t seed = 12345;  // one stream for the table's inputs, in its order
    auto next = [&] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    for (const Known& k : table) {
        std::vector<int16_t> s;
        for (int i = 0; i < 20000; ++i) {
            const int level = (i / 12 + int(next() % 3 == 0)) % 2 ? 9000 : -9000;  // jittery square
            s.push_back(int16_t(level + int(next() % 12001) - 6000));
        }
        s.push_back(32767), s.push_back(-32768), s.push_back(32767);
        SCOPED_TRACE(testing::Message() << k.decay << " " << k.derivative);
        TQelFSKDecoder one, whole;
        const auto bySample = RunDetector(s, 1, -k.decay, k.derivative, [] { return 1; }, [](auto*, size_t) {}, &one);
        const auto byThousand = RunDetector(s, 1, -k.decay, k.derivative, [] { return 1000; }, [](auto*, size_t) {});
        const auto atOnce =
            RunDetector(s, 1, -k.decay, k.derivative, [&] { return s.size(); }, [](auto*, size_t) {}, &whole);
        EXPECT_EQ(bySample.size(), k.events);
        EXPECT_EQ(EventDigest(bySample), k.digest);
        EXPECT_EQ(one.Upper(), k.upper);
        EXPECT_EQ(one.Lower(), k.lower);
        EXPECT_EQ(byThousand, bySample);
        EXPECT_EQ(atOnce, bySample);
        ExpectEventRules(bySample);
        EXPECT_EQ(whole.Upper(), k.upper);
        EXPECT_EQ(whole.Lower(), k.lower);
        EXPECT_EQ(whole.State(), one.State());
    }
}

}  // namespace

namespace {

// The detector across buffer sizes around its block, with two channels, with the derivative switched
// by the handler every few events (it takes effect from the next sample), and with what the handler
// sees of the detector at each event: the same as one sample at a time, and the events and the
// envelope at the end those worked out once, sample by sample, from the detector's formulas (a switch
// of the derivative leaves the differences it last took as they were).
struct BlockCase {
    uint32_t buffer;  // frames per buffer
    uint32_t stride;
    int32_t decay;
    int toggleEvery;  // 0: never
    size_t events;    // worked out from the formulas, with EventDigest of them
    uint64_t digest;
    int32_t upper, lower;
};

class FSKDecoderBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(FSKDecoderBlocks, SameEventsAndStateAsOneSampleAtATime)
{
    const BlockCase c = GetParam();
    uint64_t seed = 777 + c.buffer;
    auto next = [&] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    const size_t frames = 30000;
    std::vector<int16_t> s(frames * c.stride);
    for (size_t i = 0; i < frames; ++i) {
        // Two tones switching every 12 samples, noise, and stretches of silence and full scale.
        const double f = (i / 12 + next() % 2) % 2 ? 0.256 : 0.171;
        double v = 12000 * std::sin(f * double(i)) + double(int(next() % 6001) - 3000);
        if (i % 5000 > 4700)
            v = 0;
        else if (i % 7000 > 6900)
            v = (i / 3) % 2 ? 40000 : -40000;
        s[i * c.stride + (c.stride - 1)] = int16_t(std::clamp(v, -32768.0, 32767.0));
        if (c.stride > 1)
            s[i * c.stride] = int16_t(next());
    }
    auto toggle = [&](TQelFSKDecoder* sender, size_t count) {
        if (c.toggleEvery && count % size_t(c.toggleEvery) == 0)
            sender->SetDerivative(!sender->Derivative());
    };
    TQelFSKDecoder one, cut;
    const auto want = RunDetector(s, c.stride, c.decay, true, [] { return 1; }, toggle, &one);
    const auto got = RunDetector(s, c.stride, c.decay, true, [&] { return c.buffer; }, toggle, &cut);
    EXPECT_GT(got.size(), 300u);
    EXPECT_EQ(got, want);
    ExpectAsWorkedOut(got, want, cut, one, frames, c);
}

INSTANTIATE_TEST_SUITE_P(Table, FSKDecoderBlocks, ::testing::Values(
    BlockCase{8192, 2, 1, 0, 753, 0xaeb344367f50b2a6u, 19845, -19844},     // the window's buffers
    BlockCase{8192, 2, 1, 3, 412, 0x787d5e277f81a9edu, 30757, -30759},     // derivative switched by the handler
    BlockCase{511, 1, 1, 0, 750, 0xf45294d23c089790u, 19845, -19844},      // around the block length
    BlockCase{512, 1, 1, 5, 394, 0x2f0bc09eb594e782u, 30757, -30759},
    BlockCase{513, 1, 7, 0, 2462, 0x77f8cec0e221d998u, 7845, -7838},
    BlockCase{1025, 2, 100, 4, 3257, 0x9aeb843cb983eaf0u, 0, 0},
    BlockCase{3000, 2, 2, 1, 556, 0x530840bcbabb48c7u, 39690, -28766}));  // switched at every event

}  // namespace

namespace {

// What the window's receiver makes of the detector's events.
struct WordLog : TSmartNetWordSink {
    std::vector<std::string> lines;
    void GoodWord(const TSmartNetOsw& w) override
    {
        lines.push_back(std::to_string(w.Address) + " " + std::to_string(w.Group) + " " + std::to_string(w.Command));
    }
    void BadFrame() override { lines.push_back("bad"); }
    void AccuracyText(const std::string& text) override { lines.push_back(text); }
};

enum class Input { Random, Extremes, Silence, EqualRuns, ControlChannel, ControlChannelInverted, Mixed };

struct InputCase {
    const char* name;
    Input input;
    uint32_t stride;
    bool derivative;
    size_t events;  // worked out once, sample by sample, from the detector's formulas, with EventDigest
    uint64_t digest;
    int32_t upper, lower;
};

std::vector<int16_t> MakeInput(Input input, size_t frames, uint64_t& seed)
{
    auto next = [&] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    std::vector<int16_t> s(frames);
    if (input == Input::ControlChannel || input == Input::ControlChannelInverted) {
        sn::ChannelScript script;
        script.seconds = double(frames) / 44100.0;
        for (int i = 0; i < 12; ++i)
            script.events.push_back({0.02 + 0.05 * i, {sn::grant(uint16_t(0x2000 + 37 * i), uint16_t(i * 53), i % 2)}});
        siggen::Samples x = sn::render(sn::controlChannelBits(script), 44100, 0.5,
                                       input == Input::ControlChannelInverted);
        siggen::Random random(seed);
        siggen::addNoise(x, 15, random);
        for (size_t i = 0; i < frames; ++i)
            s[i] = siggen::toPcm16(x[i % x.size()]);
        return s;
    }
    int16_t run = 0;
    for (size_t i = 0; i < frames; ++i) {
        Input kind = input;
        if (input == Input::Mixed)  // stretches of each kind in turn
            kind = Input(int(i / 700) % 4);
        switch (kind) {
        case Input::Random: s[i] = int16_t(next()); break;
        case Input::Extremes: s[i] = (i / 1 + next() % 5) % 2 ? int16_t(32767) : int16_t(-32768); break;
        case Input::Silence: s[i] = 0; break;
        default:
            if (next() % 13 == 0)
                run = int16_t(next());
            s[i] = run;
            break;
        }
    }
    return s;
}

class FSKDecoderInputs : public ::testing::TestWithParam<InputCase> {};

// On each kind of input, in buffers of random sizes: the events (with what the handler sees of the
// detector) and the state at the end are those of one sample at a time, and the words the receiver
// makes of a generated control channel are the words it carries.
TEST_P(FSKDecoderInputs, SameEventsAsOneSampleAtATimeAndTheWordsSent)
{
    const InputCase c = GetParam();
    uint64_t seed = 31337 + uint64_t(c.input) * 7 + c.stride;
    const size_t frames = 60000;
    const std::vector<int16_t> x = MakeInput(c.input, frames, seed);
    std::vector<int16_t> s(frames * c.stride);
    for (size_t i = 0; i < frames; ++i) {
        s[i * c.stride + (c.stride - 1)] = x[i];
        if (c.stride > 1)
            s[i * c.stride] = int16_t(seed = seed * 6364136223846793005u + 1442695040888963407u);
    }

    TQelFSKDecoder one, cut;
    const auto want = RunDetector(s, c.stride, 1, c.derivative, [] { return 1; }, [](auto*, size_t) {}, &one);
    WordLog words;
    TSmartNetReceiver rx(words);
    rx.Reset();
    const auto got = RunDetector(s, c.stride, 1, c.derivative,
                         [&] { return 1 + (seed = seed * 6364136223846793005u + 1442695040888963407u) % 2000; },
                         [](auto*, size_t) {}, &cut);
    for (const Seen& e : got)
        rx.FSKDecTransition(e.position, e.value);
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k)
        ASSERT_EQ(got[k], want[k]) << "event " << k;
    ExpectAsWorkedOut(got, want, cut, one, frames, c);
    if ((c.input == Input::ControlChannel || c.input == Input::ControlChannelInverted) && c.derivative) {
        // The signal is decoded: mostly good words, every good word one the channel sent, and the
        // grants among them in order.
        EXPECT_GT(words.lines.size(), 40u);
        EXPECT_LT(std::count(words.lines.begin(), words.lines.end(), std::string("bad")) * 10,
                  int64_t(words.lines.size()));
        auto line = [](const sn::Word& w) {
            return std::to_string(w.address) + " " + std::to_string(w.group) + " " + std::to_string(w.command);
        };
        std::vector<std::string> grants, sendable = {line(sn::idle())};
        for (const sn::Word& w : sn::systemTriple(0x1234, 752))
            sendable.push_back(line(w));
        for (int i = 0; i < 12; ++i) {
            grants.push_back(line(sn::grant(uint16_t(0x2000 + 37 * i), uint16_t(i * 53), i % 2)));
            sendable.push_back(grants.back());
        }
        // A word lost to the noise is lost; those decoded come in the order sent, each once.
        std::vector<size_t> heard;
        for (const std::string& l : words.lines) {
            if (l == "bad" || l.find('%') != std::string::npos)
                continue;
            EXPECT_NE(std::find(sendable.begin(), sendable.end(), l), sendable.end()) << l << " was never sent";
            const auto g = std::find(grants.begin(), grants.end(), l);
            if (g != grants.end())
                heard.push_back(size_t(g - grants.begin()));
        }
        EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()) &&
                    std::adjacent_find(heard.begin(), heard.end()) == heard.end());
        EXPECT_GE(heard.size(), grants.size() - 2);
    } else if (c.input != Input::Silence) {
        EXPECT_GT(got.size(), 300u);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FSKDecoderInputs, ::testing::Values(
    InputCase{"RandomFullRange", Input::Random, 2, true, 10124, 0x4a770cda331d9289u, 19962, -19737},
    InputCase{"RandomFullRangeDiscrim", Input::Random, 1, false, 15118, 0xa674de6c33ff2b74u, 32472, -32732},
    InputCase{"Extremes", Input::Extremes, 2, true, 18326, 0xb507336bd1f8a202u, 21845, -21842},
    InputCase{"ExtremesDiscrim", Input::Extremes, 2, false, 31199, 0xc756893f46adbc31u, 32767, -32767},
    InputCase{"Silence", Input::Silence, 2, true, 0, 0x14650fb0739d0383u, 0, 0},
    InputCase{"EqualRuns", Input::EqualRuns, 2, true, 1262, 0xf8b298bb976d766au, 17957, -18828},
    InputCase{"EqualRunsDiscrim", Input::EqualRuns, 1, false, 1177, 0x097d4a4178be0aa2u, 31799, -31772},
    InputCase{"ControlChannel", Input::ControlChannel, 2, true, 2865, 0x901f627ea5802f82u, 11384, -11930},
    InputCase{"ControlChannelInverted", Input::ControlChannelInverted, 2, true, 2862, 0xb114476fdda3f810u, 12081, -12091},
    InputCase{"ControlChannelDiscrim", Input::ControlChannel, 2, false, 2865, 0x09cba1186a0383a0u, 24582, -23957},
    InputCase{"Mixed", Input::Mixed, 2, true, 7559, 0x8a94fa28d37c2f59u, 21845, -21837},
    InputCase{"MixedStrideThree", Input::Mixed, 3, true, 7589, 0xe404bb69d9fe6036u, 21845, -21839}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
