// The scripted device, in-process and through WAVE_IN_SCRIPT, and which devices exist.
#include "tests/platform/sound/WaveTestKit.h"

#include "tests/support/TestSupport.h"
#include "platform/sound/WaveIn.h"
#include "platform/sound/WaveOut.h"
#include "platform/sound/WaveScript.h"

#include <filesystem>

using namespace platform;
using namespace wavetest;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// 44100 Hz, 16-bit stereo is four bytes per frame.
const WaveFormat kStereo16 = WaveFormat::pcm(44100, 16, 2);

// Each test starts and ends without an in-process script, and the environment variables below hold
// for the fixture's lifetime; the empty ones give no script or file device unless a test sets them
// again.
class WaveDevices : public ::testing::Test {
protected:
    void SetUp() override { setWaveScript(nullptr); }
    void TearDown() override { setWaveScript(nullptr); }
    TempDir dir;
    ScopedEnv noScript{"WAVE_IN_SCRIPT", ""};
    ScopedEnv noFile{"WAVE_IN_FILE", ""};
    ScopedEnv pace{"WAVE_IN_PACE", "fast"};
};

TEST_F(WaveDevices, TheScriptFailsTheFirstOpensAndRecordsEveryCall)
{
    auto script = std::make_shared<WaveScript>();
    // The first two opens fail with failCode, and the third succeeds.
    script->failOpens = 2;
    script->failCode = kWaveBadFormat;
    script->addValues({100, -100, 200, -200});
    setWaveScript(script);

    Capture cap(1, 8);
    cap.requeue = false;
    EXPECT_EQ(cap.open(kStereo16), kWaveBadFormat);
    // A failed open leaves the handle at 0.
    EXPECT_EQ(cap.handle, 0u);
    EXPECT_EQ(cap.open(kStereo16, 0), kWaveBadFormat);
    ASSERT_EQ(cap.open(kStereo16, 0), kWaveNoError);
    cap.queueAll();
    // Adding the already queued buffer is refused, and the call log records that refusal as result
    // 33.
    EXPECT_EQ(waveInAddBuffer(cap.handle, &cap.headers[0]), kWaveStillPlaying);
    waveInStart(cap.handle);
    ASSERT_TRUE(pumpUntil([&] { return cap.lengths.size() == 1; }));
    // Values are written as little-endian 16-bit samples, so -100 becomes 0xFF9C and is stored as
    // 0x9C, 0xFF; the four values fill the 8-byte buffer exactly.
    EXPECT_EQ(cap.bytes, (std::vector<uint8_t>{100, 0, 0x9C, 0xFF, 200, 0, 0x38, 0xFF}));
    waveInStop(cap.handle);
    waveInReset(cap.handle);
    waveInUnprepareHeader(cap.handle, &cap.headers[0]);
    waveInClose(cap.handle);
    cap.handle = 0;

    // The mapper appears as device -1, and results are logged as numbers: the two failed opens
    // show 32, the code of kWaveBadFormat set above.
    EXPECT_EQ(script->calls(), (std::vector<std::string>{
                                   "open -1 44100 16 2 -> 32", "open 0 44100 16 2 -> 32", "open 0 44100 16 2 -> 0",
                                   "prepare 8 -> 0", "add 8 -> 0", "add 8 -> 33", "start -> 0", "stop -> 0",
                                   "reset -> 0", "unprepare 8 -> 0", "close -> 0"}));
}

TEST_F(WaveDevices, SilenceAtEndKeepsTheScriptedDeviceDelivering)
{
    auto script = std::make_shared<WaveScript>();
    // One sample, then silence: with two requeued 4-byte buffers, 12 bytes means three buffers,
    // which start with 7 and are zero after it.
    script->addValues({7});
    script->silenceAtEnd = true;
    setWaveScript(script);
    Capture cap(2, 4);
    ASSERT_EQ(cap.open(WaveFormat::pcm(8000, 16, 1)), kWaveNoError);
    cap.queueAll();
    waveInStart(cap.handle);
    ASSERT_TRUE(pumpUntil([&] { return cap.bytes.size() >= 12; }));
    EXPECT_EQ(std::vector<uint8_t>(cap.bytes.begin(), cap.bytes.begin() + 12),
              (std::vector<uint8_t>{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(WaveDevices, WaveInScriptSelectsTheScriptedDeviceBeforeTheFile)
{
    testsupport::writeBytes(dir / "in.wav", wavBytes(kStereo16, ramp16(10)));
    testsupport::writeBytes(dir / "more.raw", {9, 0, 8, 0});
    testsupport::writeFile(dir / "script.txt",
                           "# a device that is busy once\n"
                           "name Test rig input\n"
                           "fail_opens 1\n"
                           "values 1 2 -3\n"
                           "samples more.raw\n"
                           "samples in.wav\n"
                           "record calls.log\n");
    // Both variables are set, yet the device name, the failed first open and the bytes all come
    // from the script.
    ScopedEnv scriptEnv("WAVE_IN_SCRIPT", (dir / "script.txt").string());
    ScopedEnv file("WAVE_IN_FILE", (dir / "in.wav").string());

    EXPECT_EQ(waveInDeviceNames(), std::vector<std::string>{"Test rig input"});
    EXPECT_EQ(waveOutDeviceNames(), std::vector<std::string>{"Scripted output"});
    const WaveFormat f = WaveFormat::pcm(11025, 16, 1);
    Capture cap(1, 30);
    // fail_opens 1 makes the first open fail; it returns kWaveAllocated, which the log below shows
    // as 4.
    EXPECT_EQ(cap.open(f), kWaveAllocated);
    ASSERT_EQ(cap.open(f), kWaveNoError) << "the open count carries over between opens";
    cap.queueAll();
    waveInStart(cap.handle);
    ASSERT_TRUE(pumpUntil([&] { return cap.bytes.size() == 30; }));
    // Samples follow the script's order: values 1, 2 and -3 (0xFFFD), then the four bytes of
    // more.raw, then the 20 data bytes of in.wav, 30 bytes in all, exactly one buffer.
    std::vector<uint8_t> want{1, 0, 2, 0, 0xFD, 0xFF, 9, 0, 8, 0};
    auto ramp = ramp16(10);  // the WAV file's data chunk only
    want.insert(want.end(), ramp.begin(), ramp.end());
    EXPECT_EQ(cap.bytes, want);

    const std::string log = testsupport::readFile(dir / "calls.log");
    // rfind with position 0 is a starts-with test, so later log lines do not matter.
    EXPECT_EQ(log.rfind("open -1 11025 16 1 -> 4\nopen -1 11025 16 1 -> 0\nprepare 30 -> 0\nadd 30 -> 0\nstart -> 0\n", 0), 0u)
        << log;
}

TEST_F(WaveDevices, ABrokenScriptStillMakesADeviceWhoseOpenFailsWithTheReason)
{
    const char* scripts[][2] = {{"fail_opens many\n", "line 1: fail_opens"},
                                {"values 1 2 99999\n", "line 1: values"},
                                {"name x\nfrobnicate\n", "line 2: unknown command"},
                                {"samples absent.raw\n", "cannot read samples"}};
    int n = 0;
    for (auto& [text, expect] : scripts) {
        auto path = dir / ("broken" + std::to_string(n++) + ".txt");
        testsupport::writeFile(path, text);
        ScopedEnv scriptEnv("WAVE_IN_SCRIPT", path.string());
        // Even a broken script yields one input device; the failure shows only when the device is
        // opened, with the reason in the error text.
        EXPECT_EQ(waveInDeviceCount(), 1u);
        WaveInHandle h = 0;
        EXPECT_EQ(waveInOpen(&h, 0, kStereo16, nullptr), kWaveError) << text;
        EXPECT_NE(waveInErrorText(kWaveError).find(expect), std::string::npos) << waveInErrorText(kWaveError);
    }
    // A script path that does not exist also fails the open with kWaveError.
    ScopedEnv missing("WAVE_IN_SCRIPT", (dir / "none.txt").string());
    WaveInHandle h = 0;
    EXPECT_EQ(waveInOpen(&h, 0, kStereo16, nullptr), kWaveError);
}

TEST_F(WaveDevices, OnlyPlainFilesOfABoundedSizeAreTakenAsScriptSamplesOrLog)
{
    // Each of these once hung the device's first open (a FIFO), or read without end (/dev/zero), or
    // asked for memory by the file's size; now each is refused with its line, at once.
    testsupport::writeFile(dir / "one.raw", "ab");
    // notPlainFiles gives each path with a description for the trace and the reason text that the
    // loader is expected to report.
    for (const auto& bad : testsupport::notPlainFiles(dir, WaveScript::kMaxScriptBytes)) {
        SCOPED_TRACE(bad.what);
        const auto script = WaveScript::load(bad.path);
        EXPECT_EQ(script->loadError, "Wave script \"" + bad.path.string() + "\" " + bad.why + ".");
        // A refused script loads no samples.
        EXPECT_TRUE(script->samples.empty());
    }
    TempDir large;
    for (const auto& bad : testsupport::notPlainFiles(large, WaveScript::kMaxSamplesBytes)) {
        SCOPED_TRACE(bad.what);
        const auto path = dir / "samples.txt";
        // one.raw is listed first, so the error is reported for the second line of the script,
        // after a samples line that did load.
        testsupport::writeFile(path, "samples one.raw\nsamples " + bad.path.string() + "\n");
        const auto script = WaveScript::load(path);
        EXPECT_EQ(script->loadError, "Wave script \"" + path.string() + "\", line 2: cannot read samples file \"" +
                                         bad.path.string() + "\": " + bad.why + ".");
        if (bad.why.rfind("is larger", 0) != 0) {  // a file may be written to; nothing else
            testsupport::writeFile(path, "record " + bad.path.string() + "\n");
            EXPECT_EQ(WaveScript::load(path)->loadError, "Wave script \"" + path.string() +
                                                             "\", line 1: record file \"" + bad.path.string() +
                                                             "\" " + bad.why + ".");
        }
    }
}

TEST_F(WaveDevices, NoCardNoFileAndNoScriptMeanNoDevices)
{
    // A machine with sound hardware would have devices, so the test runs only where /dev/snd is
    // absent.
    if (std::filesystem::exists("/dev/snd"))
        GTEST_SKIP() << "this machine has sound devices";
    EXPECT_EQ(waveInDeviceCount(), 0u);
    EXPECT_EQ(waveOutDeviceCount(), 0u);
    EXPECT_EQ(waveInDeviceName(0), "");
    // Starting the handle at 9 shows that a failed open writes 0 into it.
    WaveInHandle h = 9;
    EXPECT_EQ(waveInOpen(&h, kWaveMapper, kStereo16, nullptr), kWaveBadDeviceId);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(waveInOpen(&h, 0, kStereo16, nullptr), kWaveBadDeviceId);
    WaveOutHandle o = 9;
    EXPECT_EQ(waveOutOpen(&o, kWaveMapper, kStereo16, nullptr), kWaveBadDeviceId);

    // A WAV file with a header and no samples still counts as one input device, numbered 0, and
    // adds no output device.
    testsupport::writeBytes(dir / "in.wav", wavBytes(kStereo16, {}));
    ScopedEnv file("WAVE_IN_FILE", (dir / "in.wav").string());
    EXPECT_EQ(waveInDeviceCount(), 1u) << "the file is input device 0";
    EXPECT_EQ(waveInOpen(&h, 1, kStereo16, nullptr), kWaveBadDeviceId);
    EXPECT_EQ(waveOutDeviceCount(), 0u);
}

}  // namespace
