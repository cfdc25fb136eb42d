/*
 * Runs the siggen command line in-process through runCommandLine, with string streams in place of
 * the console, then reads the WAV file it wrote back with readWav and measures it. The tests check
 * the format fields, which channel the signal and the second source land on, the SNR recovered by
 * subtracting a clean run from a noisy one, seed repeatability, sequences and script files. Exit
 * status 2 marks a refused argument or script, 1 an output file that cannot be created and 0
 * success. The last test runs the built siggen binary as a separate process to check its real exit
 * codes.
 */
#include "tools/siggen/Cli.h"
#include "tools/siggen/Mpt1327.h"
#include "tests/support/TestSupport.h"
#include "tools/siggen/Wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace siggen;
using testsupport::TempDir;

namespace {

// The exit status of one run and the text it wrote to each of the two streams.
struct Outcome {
    int status;
    std::string out, err;
};

// Nothing is spawned here. The caller shows err when an assertion on status fails.
Outcome run(std::vector<std::string> args)
{
    std::ostringstream out, err;
    const int status = runCommandLine(args, out, err);
    return {status, out.str(), err.str()};
}

// Mean square of every step-th sample, starting at from. Step 2 with from 0 or 1 picks the left or
// right channel of interleaved stereo. Example: {3, -4} with from 0 and step 1 gives (9 + 16) / 2
// = 12.5. It returns 0 when from is past the end, so it never divides by zero.
double power(const std::vector<int16_t>& s, size_t from, size_t step)
{
    double sum = 0;
    size_t n = 0;
    // n counts the terms alongside i, so the mean covers exactly the visited samples.
    for (size_t i = from; i < s.size(); i += step, ++n)
        sum += static_cast<double>(s[i]) * s[i];
    return n ? sum / n : 0;
}

}  // namespace

TEST(Cli, ToneFileHasTheAskedFormat)
{
    TempDir dir;
    const std::string f = (dir / "t.wav").string();
    // Two seconds at 11025 samples/s is 22050 frames.
    const Outcome r = run({"tone", "--freq", "1200", "--seconds", "2", "--rate", "11025", "--out", f});
    ASSERT_EQ(r.status, 0) << r.err;
    const WavData w = readWav(f);
    EXPECT_EQ(w.rate, 11025u);
    EXPECT_EQ(w.channels, 1u);
    EXPECT_EQ(w.bits, 16u);
    EXPECT_EQ(w.frames(), 22050u);
    int crossings = 0;
    for (size_t i = 1; i < w.samples.size(); ++i)
        crossings += (w.samples[i - 1] < 0) != (w.samples[i] < 0);
    // A sine changes sign twice per cycle, so 2 s of 1200 Hz gives about 4800 crossings, and
    // dividing by 4 gives cycles per second.
    EXPECT_NEAR(crossings / 4.0, 1200, 1);
}

TEST(Cli, StereoPutsTheSignalOnItsChannel)
{
    TempDir dir;
    const std::string f = (dir / "s.wav").string();
    // This exercises the --freq=500 form and options placed after --out, at 8 bits.
    ASSERT_EQ(run({"tone", "--freq=500", "--channel", "right", "--channels", "2", "--out", f, "--bits", "8"}).status, 0);
    WavData w = readWav(f);
    EXPECT_EQ(w.channels, 2u);
    EXPECT_EQ(w.bits, 8u);
    // The left channel must be exactly silent. The right must carry power above 1e6, an RMS above
    // 1000 in 16-bit units.
    EXPECT_EQ(power(w.samples, 0, 2), 0.0);
    EXPECT_GT(power(w.samples, 1, 2), 1e6);

    // No --channels is given, yet the file comes out stereo because --other is present.
    ASSERT_EQ(run({"mpt1327", "--other", "noise:0.2", "--seconds", "0.5", "--out", f}).status, 0);
    w = readWav(f);
    EXPECT_EQ(w.channels, 2u);
    // The noise asked for at 0.2 of full scale is on the right. The signal is on the left at
    // 0.5/√2 ≈ 0.354, the RMS of a sine-like signal of amplitude 0.5.
    EXPECT_NEAR(std::sqrt(power(w.samples, 1, 2)) / 32767, 0.2, 0.01);
    EXPECT_NEAR(std::sqrt(power(w.samples, 0, 2)) / 32767, 0.5 / std::sqrt(2.0), 0.01);

    // another file on the other channel
    const std::string other = (dir / "o.wav").string();
    // Writes 0.2 s of a square wave at a quarter of full scale. At the default 11025 samples/s
    // that is 2205 frames, which is then used as the second channel of a 0.1 s tone.
    ASSERT_EQ(run({"square", "--freq", "100", "--amplitude", "0.25", "--seconds", "0.2", "--out", other}).status, 0);
    ASSERT_EQ(run({"tone", "--freq", "1000", "--seconds", "0.1", "--other", other, "--out", f}).status, 0);
    w = readWav(f);
    EXPECT_EQ(w.frames(), 2205u);  // the longer of the two
    // At frame 2000 the 1102-frame tone has ended, so the left channel is 0 and the right holds
    // the square at 0.25 × 32768 = 8192. abs() is used because the sign depends on the half-cycle.
    EXPECT_EQ(std::abs(w.at(2000, 1)), 8192);
    EXPECT_EQ(w.at(2000, 0), 0);
}

// For each signal and each SNR, one run is clean and one is noisy, and their difference is taken
// as the noise. This works only if both runs produce the same signal samples, so the two commands
// differ only in --snr and --seed.
TEST(Cli, SnrMeasuredBackFromTheFile)
{
    TempDir dir;
    const std::string clean = (dir / "c.wav").string(), noisy = (dir / "n.wav").string();
    for (const std::vector<std::string>& signal :
         {std::vector<std::string>{"tone", "--freq", "1000"}, std::vector<std::string>{"mpt1327"}}) {
        for (const char* snr : {"0", "10", "20"}) {
            SCOPED_TRACE(signal[0] + " " + snr);
            std::vector<std::string> a = signal, b = signal;
            a.insert(a.end(), {"--seconds", "1", "--out", clean});
            b.insert(b.end(), {"--seconds", "1", "--out", noisy, "--snr", snr, "--seed", "77"});
            ASSERT_EQ(run(a).status, 0);
            ASSERT_EQ(run(b).status, 0);
            const WavData c = readWav(clean), n = readWav(noisy);
            ASSERT_EQ(c.samples.size(), n.samples.size());
            std::vector<int16_t> diff;
            for (size_t i = 0; i < c.samples.size(); ++i)
                diff.push_back(static_cast<int16_t>(n.samples[i] - c.samples[i]));
            // With "10" the clean power must be about 10 times the noise power, within 0.5 dB.
            EXPECT_NEAR(10 * std::log10(power(c.samples, 0, 1) / power(diff, 0, 1)), std::stod(snr), 0.5);
        }
    }
}

TEST(Cli, SeededNoiseIsRepeatable)
{
    TempDir dir;
    // Both calls with seed "5" write and read the same file name one after the other, so the
    // comparison is between two separate runs.
    auto bytes = [&](const std::string& seed) {
        const std::string f = (dir / ("n" + seed + ".wav")).string();
        EXPECT_EQ(run({"noise", "--rms", "0.3", "--seconds", "0.2", "--seed", seed, "--out", f}).status, 0);
        return testsupport::readBytes(f);
    };
    EXPECT_EQ(bytes("5"), bytes("5"));
    EXPECT_NE(bytes("5"), bytes("6"));
}

TEST(Cli, SequenceJoinsSegments)
{
    TempDir dir;
    const std::string f = (dir / "q.wav").string();
    // Durations are 0.5 + 0.25 + 0.25 + 0.5 = 1.5 s, which is 12000 frames at 8000 samples/s. The
    // first field of each segment names its kind.
    ASSERT_EQ(run({"sequence", "tone:1200:0.5", "silence:0.25", "noise:0.25:0.1", "square:300:0.5:2", "--rate", "8000",
                   "--out", f})
                  .status,
              0);
    const WavData w = readWav(f);
    ASSERT_EQ(w.frames(), 12000u);
    // Frame 4500 is at 0.5625 s, inside the silence that runs from 0.5 s to 0.75 s.
    EXPECT_EQ(w.at(4500, 0), 0);
    EXPECT_EQ(w.at(11999, 0), -32768);  // amplitude 2 clipped to the end of the range
}

TEST(Cli, ScriptFileDrivesTheControlChannel)
{
    TempDir dir;
    const std::string script = (dir / "cc.txt").string(), f = (dir / "cc.wav").string();
    // Shows the script syntax: one keyword per line, # comments both on their own line and after
    // values, and hexadecimal accepted for system.
    testsupport::writeFile(script, "# a call on channel 33\nsystem 0x0ABC\ncontrol 17\n"
                                   "grant 0.2 1 100 200 33   # caller 200\nclear 0.6 33 17\nseconds 1\n");
    const Outcome r = run({"mpt1327", "--script", script, "--rate", "44100", "--out", f});
    ASSERT_EQ(r.status, 0) << r.err;
    const WavData w = readWav(f);
    EXPECT_EQ(w.rate, 44100u);
    // The tolerance covers rounding up to whole 128-bit slots, which at 1200 bits/s can add up to
    // about 0.107 s.
    EXPECT_NEAR(static_cast<double>(w.frames()) / 44100, 1.0, 0.11);

    mpt1327::ChannelScript same;
    same.system = 0x0ABC;
    same.controlChannel = 17;
    same.seconds = 1;
    // The grant line's time and four numbers become an event at 0.2 s holding goToChannel(1, 100,
    // 200, 33). The clear line becomes clearDown(33, 17) at 0.6 s.
    same.events = {{0.2, {mpt1327::goToChannel(1, 100, 200, 33)}}, {0.6, {mpt1327::clearDown(33, 17)}}};
    const Samples s = mpt1327::render(same, 44100, 0.5);
    ASSERT_EQ(s.size(), w.frames());
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(w.samples[i], toPcm16(s[i])) << i;

    testsupport::writeFile(script, "system 0x0ABC\nfrobnicate 3\n");
    const Outcome bad = run({"mpt1327", "--script", script, "--out", f});
    EXPECT_EQ(bad.status, 2);
    // An unknown keyword on the script's second line must be reported as file:line.
    EXPECT_NE(bad.err.find("cc.txt:2"), std::string::npos) << bad.err;
}

TEST(Cli, BadArgumentsFailWithAMessage)
{
    TempDir dir;
    const std::string f = (dir / "x.wav").string();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each case must fail with status 2 and an error text containing says.
    const std::vector<Case> cases = {
        {{"bogus", "--out", f}, "unknown command"},
        {{"tone", "--out", f}, "--freq"},
        {{"tone", "--freq", "1200"}, "--out"},
        {{"tone", "--freq", "abc", "--out", f}, "not a number"},
        {{"tone", "--freq", "6000", "--out", f}, "outside"},
        {{"tone", "--freq", "100", "--seconds", "-1", "--out", f}, "outside"},
        {{"tone", "--freq", "100", "--rate", "0", "--out", f}, "--rate"},
        {{"tone", "--freq", "100", "--bits", "12", "--out", f}, "--bits"},
        {{"tone", "--freq", "100", "--channel", "middle", "--out", f}, "left or right"},
        {{"tone", "--freq", "100", "--channels", "1", "--other", "noise", "--out", f}, "stereo"},
        {{"tone", "--freq"}, "needs a value"},
        {{"tone", "--volume", "3", "--out", f}, "unknown option"},
        {{"silence", "extra", "--out", f}, "unexpected argument"},
        {{"sequence", "--out", f}, "at least one segment"},
        {{"sequence", "beep:1:1", "--out", f}, "unknown kind"},
        {{"sequence", "tone:1200", "--out", f}, "wrong number of fields"},
        {{"mpt1327", "--system", "0x8000", "--out", f}, "above"},
        {{"mpt1327", "--grant", "1,1,100,200", "--out", f}, "5 comma-separated"},
        {{"mpt1327", "--grant", "1,128,100,200,5", "--out", f}, "prefix"},
        {{"mpt1327", "--grant", "1,1,100,200,1024", "--out", f}, "channel"},
        {{"mpt1327", "--codeword", "0,1000000000000", "--out", f}, "information bits"},
        {{"mpt1327", "--number-every", "0", "--out", f}, "--number-every"},
        {{"mpt1327", "--synt=yes", "--out", f}, "takes no value"},
        {{"mpt1327", "--script", (dir / "missing.txt").string(), "--out", f}, "cannot read script"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // All cases name the same output path, so one check shows that no refused command created the
    // file.
    EXPECT_FALSE(std::filesystem::exists(f));

    const Outcome unwritable = run({"silence", "--out", (dir / "no" / "such" / "dir.wav").string()});
    // A path that cannot be created gives status 1, kept apart from the status 2 of bad arguments.
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("cannot create"), std::string::npos);
}

TEST(Cli, AScriptThatIsNotAPlainFileOfAFewLinesIsRefusedAtOnce)
{
    TempDir dir;
    const std::string f = (dir / "out.wav").string();
    // Each entry from notPlainFiles carries a path, a label and the expected reason text. Both
    // script-reading commands must reject it with exactly that message.
    for (const auto& bad : testsupport::notPlainFiles(dir, size_t(1) << 20)) {
        for (const char* command : {"mpt1327", "smartnet"}) {
            SCOPED_TRACE(std::string(command) + " with a " + bad.what);
            // A FIFO held both for ever; /dev/zero read without end.
            const Outcome r = run({command, "--script", bad.path.string(), "--out", f});
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find("cannot read script " + bad.path.string() + ": " + bad.why + "\n"), std::string::npos)
                << r.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(f));
}

TEST(Cli, ProgramExitStatus)
{
    TempDir dir;
    std::string out;
    // This runs the built binary as its own process, so these are real exit codes.
    EXPECT_EQ(testsupport::runProgram({testsupport::binPath("siggen").string(), "--help"}, {}, &out), 0);
    EXPECT_NE(out.find("mpt1327"), std::string::npos);
    EXPECT_EQ(testsupport::runProgram({testsupport::binPath("siggen").string()}), 2);
    EXPECT_EQ(testsupport::runProgram({testsupport::binPath("siggen").string(), "tone", "--freq", "x"}), 2);
    const std::string f = (dir / "m.wav").string();
    EXPECT_EQ(testsupport::runProgram({testsupport::binPath("siggen").string(), "mpt1327", "--grant", "0.1,1,2,3,4",
                                       "--out", f}),
              0);
    // 32 bits of preamble and sync plus 19 slots of 128 bits is 2464 bits, or 2.053 s at 1200
    // bits/s, while 18 slots would give only 1.947 s. Rounded up to frames, 2464 × 11025 / 1200 =
    // 22638.
    EXPECT_EQ(readWav(f).frames(), (static_cast<size_t>(32 + 19 * 128) * 11025 + 1199) / 1200);  // whole slots past 2 s
}
