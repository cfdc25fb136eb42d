// The 300 bit/s demodulator on signals whose content is known: generated frames at both tone pairs,
// with and without noise, are printed as sent and their tones found; noise, extremes, silence, runs
// and a tiny signal print no good frame. Every call and the frame receiver's state after every block
// are the same with the band-pass estimate in use as with every output summed exactly, and match a
// table worked out once from the demodulator's formulas.
#include "tools/siggen/Ax25.h"
#include "suite/applets/packet/PacketDecoder.h"
#include "tools/siggen/Wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace ax = siggen::ax25;

constexpr int32_t kBlock = 4096;

std::string Render(const std::vector<TPacketTextItem>& items)
{
    std::string s;
    for (const auto& it : items)
        s += it.Text + "/" + std::to_string(it.Color) + "/" + std::to_string(it.Style) + "|";
    return s;
}

// Every call the decoder makes, in order, as text.
struct Log : TPacketOutput {
    std::vector<std::string> calls;
    void FramePrinted(std::vector<TPacketTextItem> items) override { calls.push_back("frame " + Render(items)); }
    void StatusUpdate(const char* text, bool repaint) override
    {
        calls.push_back(std::string("status ") + (text ? text : "(none)") + (repaint ? " repaint" : ""));
    }
    void TonesFound(int32_t lower, int32_t upper) override
    {
        calls.push_back("tones " + std::to_string(lower) + " " + std::to_string(upper));
    }
};

std::vector<int16_t> Afsk(double mark, double space, double snr, uint64_t seed)
{
    ax::AfskOptions o = ax::afskFor(300);
    o.mark = mark;
    o.space = space;
    o.amplitude = 0.3;
    o.gapSeconds = 0.1;
    std::vector<ax::Bytes> sent;
    for (int k = 0; k < 4; ++k)
        sent.push_back(ax::withFcs(ax::encode(
            ax::uiFrame("N0CALL-7", "APRS", "!5130.00N/00010.00W- frame " + std::to_string(k), {"WIDE1-1"}))));
    std::vector<ax::Span> spans;
    siggen::Samples s = ax::modulate(sent, o, &spans);
    if (snr < 100) {
        ax::NoiseOptions n;
        n.snrFirst = snr;
        n.snrLast = snr - 6;
        n.seed = seed;
        ax::addNoise(s, spans, n, 44100);
    }
    std::vector<int16_t> pcm;
    for (double v : s)
        pcm.push_back(siggen::toPcm16(v));
    pcm.resize((pcm.size() + kBlock - 1) / kBlock * kBlock, 0);
    return pcm;
}

std::vector<int16_t> Random(const char* kind, int32_t blocks, uint64_t seed)
{
    std::mt19937_64 r(seed);
    std::vector<int16_t> pcm(static_cast<size_t>(blocks) * kBlock);
    const std::string k = kind;
    for (size_t i = 0; i < pcm.size();) {
        if (k == "noise") {
            pcm[i++] = static_cast<int16_t>(r());
        } else if (k == "extremes") {
            const int16_t v[] = {32767, -32768, 0};
            pcm[i++] = v[r() % 3];
        } else if (k == "tiny") {
            pcm[i++] = static_cast<int16_t>(static_cast<int32_t>(r() % 41) - 20);
        } else if (k == "runs") {
            const auto v = static_cast<int16_t>(r());
            for (size_t n = 1 + r() % 200; n > 0 && i < pcm.size(); --n)
                pcm[i++] = v;
        } else {
            pcm[i++] = 0;  // silence
        }
    }
    return pcm;
}

// Block after block, a tone from a start that moves sample by sample towards the end of the block,
// 1000 Hz and 1400 Hz by turns and at a phase that moves too: the tone search takes the first tone from the band-pass ringing on
// from the block before and meets the second one only at the very end of the block.
std::vector<int16_t> TonesAtTheEnd()
{
    std::vector<int16_t> pcm;
    for (int32_t b = 0; b < 240; ++b) {
        std::vector<int16_t> block(kBlock, 0);
        const double f = b % 2 ? 1000 : 1400;
        for (int32_t n = 3800 + b; n < kBlock; ++n)
            block[n] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * f * n / 44100.0 + 0.37 * b));
        pcm.insert(pcm.end(), block.begin(), block.end());
    }
    return pcm;
}

// The calls and the frame receiver's state after every block, as text.
std::vector<std::string> Trace(const std::vector<int16_t>& pcm, double boundScale)
{
    Log log;
    auto d = std::make_unique<TPacketDecoder>(log);
    d->SetCrossingBoundScale(boundScale);
    std::vector<std::string> trace;
    for (size_t at = 0; at + kBlock <= pcm.size(); at += kBlock) {
        log.calls.clear();
        d->DecodeBlock(pcm.data() + at, true);
        std::string t;
        for (const std::string& c : log.calls)
            t += c + "; ";
        char tones[64];
        std::snprintf(tones, sizeof tones, "%.17g %.17g", d->LowerTone(), d->UpperTone());
        t += tones;
        t += " " + std::to_string(d->Hdlc().Length()) + " " + std::to_string(d->Hdlc().Receiving()) + " " +
             std::to_string(d->Hdlc().FcsGood());
        trace.push_back(t);
    }
    return trace;
}

uint64_t Digest(const std::vector<std::string>& trace)
{
    uint64_t h = 1469598103934665603u;
    for (const std::string& t : trace)
        for (unsigned char c : t + "\n")
            h = (h ^ c) * 1099511628211u;
    return h;
}

// The text of every frame printed, and the tones of every block that found them.
std::vector<std::string> Frames(const std::vector<int16_t>& pcm,
                                std::vector<std::pair<double, double>>* tones = nullptr)
{
    struct Texts : Log {
        std::vector<std::string> frames;
        void FramePrinted(std::vector<TPacketTextItem> items) override
        {
            std::string text;
            for (const auto& it : items)
                text += it.Text;
            frames.push_back(text);
        }
    } log;
    auto d = std::make_unique<TPacketDecoder>(log);
    for (size_t at = 0; at + kBlock <= pcm.size(); at += kBlock) {
        d->DecodeBlock(pcm.data() + at, true);
        if (tones && d->LowerTone() != 0)
            tones->emplace_back(d->LowerTone(), d->UpperTone());
    }
    return log.frames;
}

TEST(PacketDemod300, EstimateAndExactSumAgreeAndMatchTheWorkedOutTable)
{
    struct Case {
        const char* what;
        std::vector<int16_t> pcm;
        uint64_t digest;  // of every block's calls and state, worked out once from the formulas
    };
    const std::vector<Case> cases = {
        {"AFSK 1270/1070 Hz, 12 to 6 dB", Afsk(1270, 1070, 12, 1), 0x3e4738b4ef4f3896u},
        {"AFSK 1400/1200 Hz, 12 to 6 dB", Afsk(1400, 1200, 12, 2), 0x98237ba5ab623416u},
        {"AFSK 1270/1070 Hz, no noise", Afsk(1270, 1070, 200, 3), 0x3e7135ca572ce393u},
        {"full-scale noise", Random("noise", 12, 4), 0xee81fb7fbbbe9c9du},
        {"extremes", Random("extremes", 6, 5), 0x5459bb155b616c1au},
        {"silence", Random("silence", 3, 6), 0x8898ac746e04f130u},
        {"runs of equal samples", Random("runs", 8, 7), 0xf947eceaca671829u},
        {"tiny signal", Random("tiny", 8, 8), 0xb887775dca887461u},
        {"tones at the end of the block", TonesAtTheEnd(), 0x3fed2175506c4402u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto estimate = Trace(c.pcm, 1.0), exact = Trace(c.pcm, 1e30);
        ASSERT_EQ(estimate.size(), exact.size());
        for (size_t b = 0; b < exact.size(); ++b)
            ASSERT_EQ(estimate[b], exact[b]) << "block " << b;
        EXPECT_EQ(Digest(exact), c.digest);
    }
}

// The frames of a signal: four UI frames "... frame 0" to "... frame 3".
TEST(PacketDemod300, GeneratedFramesArePrintedAsSentAndTheirTonesFound)
{
    struct Case {
        const char* what;
        std::vector<int16_t> pcm;
        double space, mark;
        size_t least;  // frames that must come through the noise
    };
    const std::vector<Case> cases = {
        {"AFSK 1270/1070 Hz, no noise", Afsk(1270, 1070, 200, 3), 1070, 1270, 4},
        {"AFSK 1270/1070 Hz, 12 to 6 dB", Afsk(1270, 1070, 12, 1), 1070, 1270, 2},
        {"AFSK 1400/1200 Hz, 12 to 6 dB", Afsk(1400, 1200, 12, 2), 1200, 1400, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<double, double>> tones;
        const auto frames = Frames(c.pcm, &tones);
        // Good frames are those sent, in order, each once; no frame of the noise passes its check.
        int next = 0;
        size_t good = 0;
        for (const std::string& f : frames) {
            if (f.find("[CRC Error]") != std::string::npos)
                continue;
            ++good;
            EXPECT_NE(f.find("N0CALL-7"), std::string::npos) << f;
            EXPECT_NE(f.find("APRS"), std::string::npos) << f;
            EXPECT_NE(f.find("WIDE1-1"), std::string::npos) << f;
            EXPECT_NE(f.find("!5130.00N/00010.00W- frame "), std::string::npos) << f;
            int k = -1;
            for (int i = 0; i < 4; ++i)
                if (f.size() >= 7 && f.compare(f.size() - 7, 7, "frame " + std::to_string(i)) == 0)
                    k = i;
            EXPECT_GE(k, next) << "out of order or repeated: " << f;
            next = k + 1;
        }
        EXPECT_GE(good, c.least);
        // The tones found are the two sent: each block's estimate from three crossings may be off
        // where they straddle a change of tone, their middle is not.
        ASSERT_GT(tones.size(), 20u);
        std::vector<double> lower, upper;
        for (const auto& [l, u] : tones) {
            lower.push_back(l);
            upper.push_back(u);
        }
        std::nth_element(lower.begin(), lower.begin() + lower.size() / 2, lower.end());
        std::nth_element(upper.begin(), upper.begin() + upper.size() / 2, upper.end());
        EXPECT_NEAR(lower[lower.size() / 2], c.space, 10);
        EXPECT_NEAR(upper[upper.size() / 2], c.mark, 10);
    }
}

TEST(PacketDemod300, NoiseAndSilencePrintNoGoodFrame)
{
    for (const char* kind : {"noise", "extremes", "silence", "runs", "tiny"}) {
        SCOPED_TRACE(kind);
        for (const std::string& f : Frames(Random(kind, 12, 9)))
            EXPECT_NE(f.find("[CRC Error]"), std::string::npos) << f;
    }
    // Silence has no tones: every block stands by.
    Log log;
    auto d = std::make_unique<TPacketDecoder>(log);
    const auto quiet = Random("silence", 3, 6);
    for (size_t at = 0; at < quiet.size(); at += kBlock)
        d->DecodeBlock(quiet.data() + at, true);
    std::vector<std::string> want;
    for (int b = 0; b < 3; ++b)
        want.insert(want.end(), {"status Stand by", "tones 0 0", "status (none) repaint"});
    EXPECT_EQ(log.calls, want);
}

TEST(PacketDemod300, TheComparisonSeesFrames)
{
    // The generated signals above do decode, so that the comparison covers frames and runs.
    Log log;
    auto d = std::make_unique<TPacketDecoder>(log);
    const auto pcm = Afsk(1270, 1070, 12, 1);
    for (size_t at = 0; at + kBlock <= pcm.size(); at += kBlock)
        d->DecodeBlock(pcm.data() + at, true);
    int frames = 0;
    for (const std::string& c : log.calls)
        frames += c.rfind("frame ", 0) == 0;
    EXPECT_GE(frames, 2);
}

}  // namespace
