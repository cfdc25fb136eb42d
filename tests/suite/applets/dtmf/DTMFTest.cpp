// The DTMF decoder: both detection methods on every key, at the frequency and level tolerances of the
// keypad's standard; the debouncer; and the window's output to the pane and the log.
#include "suite/applets/dtmf/DTMF.h"
#include "suite/applets/dtmf/DTMFDecoder.h"
#include "tools/siggen/Dtmf.h"
#include "suite/host/NewRichEdit.h"
#include "tests/suite/host/SuiteFakes.h"
#include "tests/support/TestSupport.h"

#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <gmock/gmock.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using ::testing::ElementsAre;

namespace {

const char* const kKeys = "123A456B789C*0#D";

std::vector<int16_t> pcmOf(const siggen::Samples& x)
{
    std::vector<int16_t> pcm(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(x[i], -1.0, 1.0) * 32767));
    return pcm;
}

// What the decoder prints for the samples, fed in capture buffers of 2048: symbols and '|' for a
// line break.
std::string decode(TDTMFDecoder& d, const std::vector<int16_t>& pcm)
{
    std::string out;
    d.OnSymbol = [&](char c) { out += c; };
    d.OnLineBreak = [&] { out += '|'; };
    for (size_t i = 0; i + kDTMFBufferSamples <= pcm.size(); i += kDTMFBufferSamples)
        d.ProcessBuffer(pcm.data() + i, kDTMFBufferSamples);
    return out;
}

std::string decodeKey(bool method1, char key, double lowOffset, double highOffset, double twist)
{
    siggen::dtmf::Script s;
    s.digits = std::string(1, key);
    s.toneSeconds = 0.2;
    s.tailSeconds = 1.5;
    s.lowOffset = lowOffset;
    s.highOffset = highOffset;
    s.twistDb = twist;
    auto d = std::make_unique<TDTMFDecoder>();
    d->Method1 = method1;
    return decode(*d, pcmOf(siggen::dtmf::render(s, kDTMFRate)));
}

// Every key through both methods. A row gives what each key prints ('.' for nothing); a key that
// prints ends its line once. Method 1 looks for the spectrum's peak in one bin per tone, so a tone
// 1.5 % off lands outside its bin for 852, 941 Hz low (7 8 9 C at -1.5 %), 1477 Hz at +1.5 %
// (3 6 9 #) and 1633 Hz at -1.5 % (A B C D); and it takes a power ratio of 3 at most (4.8 dB), so a
// twist of 6 dB drops every key. Method 2 measures each tone at its own frequency.
TEST(DTMFDecoder, EveryKeyByBothMethodsAtTheTolerancesOfTheStandard)
{
    struct Row {
        const char* name;
        double low, high, twist;
        const char* method1;
        const char* method2;
    };
    for (const Row& r : std::vector<Row>{
             {"exact", 0, 0, 0, "123A456B789C*0#D", "123A456B789C*0#D"},
             {"+1.5 % both", 0.015, 0.015, 0, "12.A45.B78.C*0.D", "123A456B789C*0#D"},
             {"-1.5 % both", -0.015, -0.015, 0, "123.456.....*0#.", "123A456B789C*0#D"},
             {"low +1.5 %, high -1.5 %", 0.015, -0.015, 0, "123.456.789.*0#.", "123A456B789C*0#D"},
             {"low -1.5 %, high +1.5 %", -0.015, 0.015, 0, "12.A45.B....*0.D", "123A456B789C*0#D"},
             {"4 dB high", 0, 0, 4, "123A456B789C*0#D", "123A456B789C*0#D"},
             {"4 dB low", 0, 0, -4, "123A456B789C*0#D", "123A456B789C*0#D"},
             {"6 dB high", 0, 0, 6, "................", "123A456B789C*0#D"},
             {"6 dB low", 0, 0, -6, "................", "123A456B789C*0#D"},
         }) {
        for (int method = 1; method <= 2; ++method) {
            std::string got;
            for (int k = 0; k < 16; ++k) {
                const std::string out = decodeKey(method == 1, kKeys[k], r.low, r.high, r.twist);
                if (out.empty())
                    got += '.';
                else if (out == std::string(1, kKeys[k]) + "|")
                    got += kKeys[k];
                else
                    got += "[" + out + "]";
            }
            EXPECT_EQ(got, method == 1 ? r.method1 : r.method2) << r.name << ", method " << method;
        }
    }
}

// A tone barely above its nominal frequency stays its own key: the mend of measuring each tone at
// the bin below its frequency, where 697 Hz lay almost midway to 770 Hz.
TEST(DTMFDecoder, Method2ReadsSlightlyHighTonesAsTheirOwnKeys)
{
    for (double offset : {0.0018, 0.005, 0.01, 0.02})
        for (char key : {'1', '2', '3', 'A'})
            EXPECT_EQ(decodeKey(false, key, offset, 0, 0), std::string(1, key) + "|") << key << " " << offset;
}

TEST(DTMFDecoder, Method2RejectsStrongTwistAndAStrongSecondHarmonic)
{
    // Its levels are 20 log10 of power: 15 between them is 7.5 dB of amplitude.
    EXPECT_EQ(decodeKey(false, '5', 0, 0, 7.0), "5|");
    EXPECT_EQ(decodeKey(false, '5', 0, 0, 8.0), "");
    EXPECT_EQ(decodeKey(false, '5', 0, 0, -8.0), "");

    // Key 1 with the high tone's second harmonic (2418 Hz) added: close to the tone it is refused,
    // far below it the key stands.
    for (const auto& [harmonic, expected] : std::vector<std::pair<double, std::string>>{{0.2, ""}, {0.01, "1|"}}) {
        siggen::dtmf::Script s;
        s.digits = "1";
        s.toneSeconds = 0.2;
        s.tailSeconds = 1.5;
        siggen::Samples x = siggen::dtmf::render(s, kDTMFRate);
        const size_t lead = siggen::samplesFor(s.leadSeconds, kDTMFRate);
        const size_t n = siggen::samplesFor(s.toneSeconds, kDTMFRate);
        for (size_t i = 0; i < n; ++i)
            x[lead + i] += harmonic * std::sin(2 * M_PI * 2418 * double(i) / kDTMFRate);
        auto d = std::make_unique<TDTMFDecoder>();
        d->Method1 = false;
        EXPECT_EQ(decode(*d, pcmOf(x)), expected) << harmonic;
    }
}

// What each method needs, as the README's table gives it: 64 digits (the keys four times, pauses as
// long as the digits) at a length and a peak level per tone. Method 1 wants six 128-sample hops of
// tone and no level; Method 2 six of its 150-sample hops, and a level above its floor of 170, near
// -24 dBFS, where only longer digits give frames loud enough. The frames run on across the
// buffers, so a digit does not need more where it crosses a buffer's edge.
TEST(DTMFDecoder, DigitLengthAndLevelEachMethodNeeds)
{
    struct Row {
        int method;
        int ms;
        double dbfs;
        int decoded;
    };
    const std::string keys = std::string(kKeys) + kKeys + kKeys + kKeys;
    for (const Row& r : std::vector<Row>{{1, 55, -10, 46},
                                         {1, 60, -10, 58},
                                         {1, 62, -10, 64},
                                         {1, 75, -10, 64},
                                         {1, 80, -25, 64},
                                         {1, 150, -60, 64},
                                         {2, 60, -10, 0},
                                         {2, 70, -10, 46},
                                         {2, 75, -10, 64},
                                         {2, 80, -10, 64},
                                         {2, 100, -10, 64},
                                         {2, 110, -10, 64},
                                         {2, 120, -10, 64},
                                         {2, 80, -22, 20},
                                         {2, 100, -23, 64},
                                         {2, 100, -24, 53},
                                         {2, 150, -24, 64},
                                         {2, 150, -25, 0}}) {
        siggen::dtmf::Script s;
        s.digits = keys;
        s.toneSeconds = s.pauseSeconds = r.ms / 1000.0;
        s.amplitude = 2 * std::pow(10.0, r.dbfs / 20);  // the peak of both tones together
        auto d = std::make_unique<TDTMFDecoder>();
        d->Method1 = r.method == 1;
        std::string got = decode(*d, pcmOf(siggen::dtmf::render(s, kDTMFRate)));
        got.erase(std::remove(got.begin(), got.end(), '|'), got.end());
        // Digits decoded: the longest run of the sent digits, in order, found in what was printed.
        std::vector<std::vector<int>> l(keys.size() + 1, std::vector<int>(got.size() + 1, 0));
        for (size_t i = 1; i <= keys.size(); ++i)
            for (size_t j = 1; j <= got.size(); ++j)
                l[i][j] = keys[i - 1] == got[j - 1] ? l[i - 1][j - 1] + 1 : std::max(l[i - 1][j], l[i][j - 1]);
        EXPECT_EQ(l[keys.size()][got.size()], r.decoded) << "method " << r.method << ", " << r.ms << " ms, " << r.dbfs
                                                         << " dBFS: " << got;
        EXPECT_EQ(int(got.size()), r.decoded) << "nothing printed that was not sent";
    }
}

TEST(DTMFDecoder, DigitalSilenceAndNoiseGiveNothing)
{
    for (bool method1 : {true, false}) {
        auto d = std::make_unique<TDTMFDecoder>();
        d->Method1 = method1;
        EXPECT_EQ(decode(*d, std::vector<int16_t>(kDTMFBufferSamples * 20, 0)), "");
        siggen::Random random(3);
        siggen::Samples noise;
        siggen::appendNoise(noise, 0.2, kDTMFBufferSamples * 20, random);
        EXPECT_EQ(decode(*d, pcmOf(noise)), "") << method1;
        // A full-scale square wave: clipped, loud, and no key.
        std::vector<int16_t> square(kDTMFBufferSamples * 4);
        for (size_t i = 0; i < square.size(); ++i)
            square[i] = (i / 7) % 2 ? 32767 : -32768;
        EXPECT_EQ(decode(*d, square), "");
    }
}

// Frames step every 128 (method 1) or 150 samples (method 2) straight through the sound, across
// the edges of buffers of any length; a buffer too short for a frame adds to the next one's.
TEST(DTMFDecoder, FramesRunStraightThroughTheBuffers)
{
    for (bool method1 : {true, false}) {
        const size_t frame = method1 ? 256 : 300, step = method1 ? 128 : 150;
        for (size_t buffer : {size_t(kDTMFBufferSamples), size_t(1000), size_t(299), size_t(100), size_t(1)}) {
            SCOPED_TRACE(testing::Message() << "method " << (method1 ? 1 : 2) << ", buffers of " << buffer);
            auto d = std::make_unique<TDTMFDecoder>();
            d->Method1 = method1;
            const std::vector<int16_t> silence(buffer, 0);
            size_t heard = 0;
            while (heard < 3 * size_t(kDTMFBufferSamples)) {
                d->ProcessBuffer(silence.data(), silence.size());
                heard += buffer;
                // Silence is one symbol: the counter counts every frame so far.
                EXPECT_EQ(d->FrameCounter(), heard < frame ? 0 : int32_t((heard - frame) / step + 1)) << heard;
            }
        }
    }
}

// Each frame reads the sound at its own place in the stream, whatever the buffers it came in: after
// every buffer the debouncer stands where one fed the stream's frames straight from the whole sound
// stands after as many frames. Short digits and pauses make frames over their edges read differently.
TEST(DTMFDecoder, EveryFrameReadsItsOwnPlaceOfTheSoundWhateverTheBuffers)
{
    siggen::dtmf::Script s;
    s.digits = "1A5#90D*";
    s.toneSeconds = s.pauseSeconds = 0.04;
    s.leadSeconds = 0.013;
    s.tailSeconds = 0.2;
    const std::vector<int16_t> pcm = pcmOf(siggen::dtmf::render(s, kDTMFRate));
    for (bool method1 : {true, false}) {
        const size_t frame = method1 ? 256 : 300, step = method1 ? 128 : 150;
        // The state after each frame, frame by frame from the whole sound.
        auto whole = std::make_unique<TDTMFDecoder>();
        whole->Method1 = method1;
        std::vector<std::pair<char, int32_t>> after{{whole->LastSymbol(), whole->FrameCounter()}};
        std::string symbols;
        for (size_t start = 0; start + frame <= pcm.size(); start += step) {
            const char c = method1 ? whole->Method1Symbol(pcm.data() + start) : whole->Method2Symbol(pcm.data() + start);
            if (symbols.empty() || symbols.back() != c)
                symbols += c;
            whole->Debounce(c);
            after.emplace_back(whole->LastSymbol(), whole->FrameCounter());
        }
        ASSERT_GE(symbols.size(), 2 * s.digits.size()) << "the frames should read digits and gaps: " << symbols;
        const std::vector<std::vector<size_t>> bufferings{{1}, {7}, {255}, {256}, {299}, {301}, {2048}, {5000},
                                                          {1, 300, 37, 2048, 149, 255}};
        for (const std::vector<size_t>& sizes : bufferings) {
            SCOPED_TRACE(testing::Message() << "method " << (method1 ? 1 : 2) << ", first buffer " << sizes[0]);
            auto d = std::make_unique<TDTMFDecoder>();
            d->Method1 = method1;
            size_t heard = 0;
            for (size_t k = 0; heard < pcm.size(); ++k) {
                const size_t n = std::min(sizes[k % sizes.size()], pcm.size() - heard);
                d->ProcessBuffer(pcm.data() + heard, n);
                heard += n;
                const size_t frames = heard < frame ? 0 : (heard - frame) / step + 1;
                ASSERT_EQ(std::make_pair(d->LastSymbol(), d->FrameCounter()), after[frames]) << "after " << heard;
            }
        }
    }
}

// A digit of 100 ms (1103 samples) is printed by both methods wherever it lies against the edge
// between two capture buffers: from ending at the edge to starting at it, in steps of 7 samples,
// which meet every phase of both methods' frame steps.
TEST(DTMFDecoder, ADigitAcrossABufferEdgeIsPrintedAtEveryOffset)
{
    const size_t edge = kDTMFBufferSamples;
    for (bool method1 : {true, false}) {
        std::string missed;
        auto d = std::make_unique<TDTMFDecoder>();
        d->Method1 = method1;
        std::string out;
        d->OnSymbol = [&](char c) { out += c; };
        for (size_t k = 0, offset = 0; offset <= 1103; ++k, offset += 7) {
            siggen::dtmf::Script s;
            s.digits = std::string(1, kKeys[k % 16]);
            s.toneSeconds = 0.1;
            s.leadSeconds = s.pauseSeconds = s.tailSeconds = 0;
            const std::vector<int16_t> digit = pcmOf(siggen::dtmf::render(s, kDTMFRate));
            ASSERT_EQ(digit.size(), 1103u);
            std::vector<int16_t> pcm(3 * edge, 0);
            std::copy(digit.begin(), digit.end(), pcm.begin() + std::ptrdiff_t(edge - digit.size() + offset));
            out.clear();
            d->RestartFrames();
            for (size_t i = 0; i < pcm.size(); i += edge)
                d->ProcessBuffer(pcm.data() + i, edge);
            if (out != s.digits)
                missed += " " + std::to_string(offset) + ":" + s.digits + "->\"" + out + "\"";
        }
        EXPECT_EQ(missed, "") << "method " << (method1 ? 1 : 2) << ", samples of the digit in the second buffer";
    }
}

// The debouncer fed symbol by symbol.
struct Debouncer : ::testing::Test {
    std::unique_ptr<TDTMFDecoder> d = std::make_unique<TDTMFDecoder>();
    std::string out;
    void SetUp() override
    {
        d->OnSymbol = [this](char c) { out += c; };
        d->OnLineBreak = [this] { out += '|'; };
    }
    void Frames(char symbol, int count)
    {
        for (int i = 0; i < count; ++i)
            d->Debounce(symbol);
    }
};

TEST_F(Debouncer, SixEqualFramesPrintASymbolFiveDoNot)
{
    Frames('7', 5);
    Frames(' ', 3);
    EXPECT_EQ(out, "");
    Frames('7', 6);
    EXPECT_EQ(out, "7");
    Frames('7', 20);
    EXPECT_EQ(out, "7") << "printed once";
}

TEST_F(Debouncer, AGapOfAnyLengthBetweenTwoPressesPrintsTheKeyTwice)
{
    Frames('1', 6);
    Frames(' ', 1);
    Frames('1', 6);
    EXPECT_EQ(out, "11");
    Frames('2', 1);  // a symbol too short to print still separates two presses
    Frames('1', 6);
    EXPECT_EQ(out, "111");
}

TEST_F(Debouncer, ALineEndsOnceAfterAStillBurst)
{
    for (const auto& [method1, frames] : std::vector<std::pair<bool, int>>{{true, 70}, {false, 35}}) {
        d = std::make_unique<TDTMFDecoder>();
        SetUp();
        out.clear();
        d->Method1 = method1;
        Frames('1', 6);
        Frames(' ', 2);
        Frames('2', 6);
        Frames(' ', frames - 1);
        EXPECT_EQ(out, "12");
        Frames(' ', 1);
        EXPECT_EQ(out, "12|");
        Frames(' ', 1000);
        EXPECT_EQ(out, "12|") << "once per burst";
    }
}

TEST_F(Debouncer, AHeldKeyPrintsOnce)
{
    Frames('#', 861);  // ten seconds of method 1 frames
    Frames(' ', 200);
    // The character once; its line ends once, as soon as it has been still for 70 frames.
    EXPECT_EQ(out, "#|");
}

TEST_F(Debouncer, SilenceAfterNewNeverMakesAnEmptyLine)
{
    Frames('5', 6);
    Frames(' ', 10);
    d->ResetLine();
    Frames(' ', 500);
    EXPECT_EQ(out, "5");
    Frames('6', 6);
    Frames(' ', 70);
    EXPECT_EQ(out, "56|");
}

TEST_F(Debouncer, SwitchingMethodsKeepsTheDebouncerState)
{
    Frames('9', 4);
    d->Method1 = false;
    Frames('9', 2);
    EXPECT_EQ(out, "9");
    Frames(' ', 35);
    EXPECT_EQ(out, "9|") << "the shorter line of method 2";
}

// The window on fake services.
class DTMFWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseFakeServices(&log, &store, &wave);
        TAppletServices& s = AppletServices();
        s.ProcessMessages = [] {};
    }
    void TearDown() override { AppletServices() = TAppletServices(); }

    std::unique_ptr<TDTMFForm> Make(std::map<std::string, std::string> values = {})
    {
        if (!values.empty())
            store.keys[std::string(kSuiteKey) + "DTMF"] = std::move(values);
        auto f = std::make_unique<TDTMFForm>(2);
        f->Log().DateTimeText = [] { return std::string("10/12/2026 14:05:09"); };
        f->FormCreate();
        return f;
    }
    void Feed(TDTMFForm& /*form*/, const std::string& digits, double tone = 0.15)
    {
        siggen::dtmf::Script s;
        s.digits = digits;
        s.toneSeconds = tone;
        s.pauseSeconds = 0.1;
        s.tailSeconds = 1.5;
        const std::vector<int16_t> pcm = pcmOf(siggen::dtmf::render(s, kDTMFRate));
        for (size_t i = 0; i + kDTMFBufferSamples <= pcm.size(); i += kDTMFBufferSamples)
            wave->OnData(static_cast<int>(i / kDTMFBufferSamples % 2), pcm.data() + i, kDTMFBufferSamples);
    }

    std::vector<std::string> log;
    TFakeSettingsStore store;
    TFakeWaveIn* wave = nullptr;
    testsupport::TempDir dir;
};

TEST_F(DTMFWindow, CapturesAt11025HzAndRegistersUnderItsName)
{
    auto f = Make();
    EXPECT_FALSE(f->Failed());
    EXPECT_THAT(log, ::testing::Contains("start 2x4096"));
    EXPECT_EQ(f->windowTitle(), "DTMF Decoder");
    EXPECT_EQ(std::string(kDTMFName), "DTMF Decoder");
    f->FormDestroy();
}

TEST_F(DTMFWindow, DigitsReachThePaneAndTheLogWithADateAtEachLineBreak)
{
    const std::string logFile = (dir / "DTMF.LOG").string();
    auto f = Make({{"Log", "1"}, {"LogFileName", logFile}});
    ASSERT_TRUE(f->Logging());
    Feed(*f, "159#");
    Feed(*f, "0");
    EXPECT_EQ(f->RE1()->Text().toStdString(), "159#\n0\n");
    f->FormDestroy();
    EXPECT_EQ(testsupport::readFile(logFile),
              "\r\nLogging started 10/12/2026 14:05:09.\r\n\r\n"
              "159#\r\n10/12/2026 14:05:09 0\r\n10/12/2026 14:05:09 "
              "\r\n\r\nLogging stopped 10/12/2026 14:05:09.\r\n");
}

TEST_F(DTMFWindow, MethodsAreARadioPairStoredAsMethod1)
{
    auto f = Make({{"Method1", "0"}});
    EXPECT_FALSE(f->Decoder().Method1);
    EXPECT_FALSE(f->Method1Item()->isChecked());
    EXPECT_TRUE(f->Method2Item()->isChecked());
    f->Method1Item()->trigger();
    EXPECT_TRUE(f->Decoder().Method1);
    EXPECT_FALSE(f->Method2Item()->isChecked());
    Feed(*f, "42");
    EXPECT_EQ(f->RE1()->Text().toStdString(), "42\n");
    f->FormDestroy();
    EXPECT_EQ(store.keys[std::string(kSuiteKey) + "DTMF"].at("Method1"), "1");

    // A key without the value keeps the stored form's method 1.
    auto g = Make({{"Paused", "0"}});
    EXPECT_TRUE(g->Decoder().Method1);
    g->FormDestroy();
}

TEST_F(DTMFWindow, NewClearsThePaneAndOwesNoLineBreak)
{
    auto f = Make();
    f->Method2Item()->trigger();
    Feed(*f, "7", 0.15);
    f->New1Click();
    EXPECT_EQ(f->RE1()->Text().toStdString(), "");
    std::vector<int16_t> silence(kDTMFBufferSamples, 0);
    for (int i = 0; i < 20; ++i)
        wave->OnData(0, silence.data(), silence.size());
    EXPECT_EQ(f->RE1()->Text().toStdString(), "");
    f->FormDestroy();
}

TEST_F(DTMFWindow, PausedWindowDecodesNothing)
{
    auto f = Make({{"Paused", "1"}});
    Feed(*f, "123");
    EXPECT_EQ(f->RE1()->Text().toStdString(), "");
    f->MenuAction("PauseClick")->trigger();
    Feed(*f, "123");
    EXPECT_EQ(f->RE1()->Text().toStdString(), "123\n");
    f->FormDestroy();
}

// Sound that does not follow what came before (after a pause) or that the other method frames is
// framed afresh: the samples kept from the last buffer do not join it. Method 2 frames a silent
// buffer of 2048 in 12 frames, keeping its last 248 samples; then comes a buffer of the same.
TEST_F(DTMFWindow, FramesStartAfreshAfterAPauseAndAChangeOfMethod)
{
    struct Case { const char* name; const char* action; int framesAfter; };
    for (const Case& c : {Case{"no break", nullptr, 14}, Case{"paused and resumed", "PauseClick", 12},
                          Case{"method 1 chosen", "N11Click", 15}, Case{"method 2 chosen again", "N21Click", 14}}) {
        SCOPED_TRACE(c.name);
        auto f = Make({{"Method1", "0"}});
        const std::vector<int16_t> silence(kDTMFBufferSamples, 0);
        wave->OnData(0, silence.data(), silence.size());
        ASSERT_EQ(f->Decoder().FrameCounter(), 12);
        if (c.action) {
            f->MenuAction(c.action)->trigger();
            if (std::string(c.action) == "PauseClick")
                f->MenuAction(c.action)->trigger();
        }
        wave->OnData(1, silence.data(), silence.size());
        EXPECT_EQ(f->Decoder().FrameCounter(), 12 + c.framesAfter);
        f->FormDestroy();
    }
}

}  // namespace
