// Headless runs end with the recording, whatever the applet does with its input: one that opens it
// only while it records, one that stops on its own, one that takes no sound at all. An input that
// plays to the end but cannot mark it fails the run with one line, rather than leaving it waiting.
#include "host/InputEnd.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

using namespace testsupport;
using ::testing::HasSubstr;

// The decision alone, on a clock the test moves: a 10 s recording at twice real time.
TEST(InputEnd, EndsWhenTheRecordingIsPlayedOutAndNoInputPlaysIt)
{
    struct Step {
        double now;
        bool marked;
        double played;
        InputEnd::Verdict verdict;
    };
    using V = InputEnd::Verdict;
    struct Case {
        const char* name;
        bool begin;  // the applet showed itself at 0.5 s
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"the end mark ends it at once", true, {{1, false, 0.5, V::Playing}, {1.1, true, 0.7, V::Ended}}},
        {"no input ever: the recording's time at the pace", true,
         {{4, false, -1, V::Playing}, {5.4, false, -1, V::Playing}, {5.6, false, -1, V::Ended}}},
        {"an input that stopped early (Record, Stop)", true,
         {{1, false, 0, V::Playing}, {2, false, 2, V::Playing}, {3, false, 4, V::Playing}, {5.6, false, 4, V::Playing},
          {6, false, 4, V::Ended}}},
        {"an input still playing past the time is waited for", true,
         {{5, false, 6, V::Playing}, {6, false, 7, V::Playing}, {7, false, 8, V::Playing}, {8, false, 9, V::Playing},
          {8.5, true, 10, V::Ended}}},
        {"played to the end without a mark fails", true,
         {{5, false, 9.99, V::Playing}, {5.5, false, 10.2, V::Playing}, {6.1, false, 10.4, V::MarkMissing}}},
        {"the clock waits for the applet to show itself", false,
         {{5.6, false, -1, V::Playing}, {29, false, -1, V::Playing}, {30, false, -1, V::Playing},
          {35.1, false, -1, V::Ended}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputEnd end(10, 2);
        if (c.begin)
            end.begin(0.5);
        for (const Step& s : c.steps)
            EXPECT_EQ(end.step(s.now, s.marked, s.played), s.verdict) << "at " << s.now;
    }
}

class RunEnd : public ::testing::Test {
protected:
    TempDir dir;
    const std::filesystem::path config = dir / "config";
    std::string err;

    std::filesystem::path Wav(const std::string& name, const std::vector<std::string>& how)
    {
        const auto file = dir / name;
        std::vector<std::string> argv = {binPath("siggen").string()};
        argv.insert(argv.end(), how.begin(), how.end());
        argv.insert(argv.end(), {"--out", file.string()});
        EXPECT_EQ(runProgram(argv), 0);
        return file;
    }

    // orvhost --headless with an applet of quenda; the status, or the signal that ended a run that
    // was still going after the bound (which only a run that never ends reaches).
    int Run(const std::string& applet, std::vector<std::string> options, std::vector<std::string> env,
            std::string* out)
    {
        std::vector<std::string> argv = {binPath("orvhost").string(), "--headless", "--quenda",
                                         binPath("quenda").string(), "--start", applet};
        argv.insert(argv.end(), options.begin(), options.end());
        for (std::string e : {"XDG_RUNTIME_DIR=" + dir.path().string(), "XDG_CONFIG_HOME=" + config.string(),
                              std::string("QT_QPA_PLATFORM=offscreen"), "MSGBOX_LOG=" + (dir / "boxes").string(),
                              std::string("WAVE_IN_FILE="), std::string("WAVE_IN_PACE="),
                              std::string("WAVE_IN_EOF_FILE=")})
            env.insert(env.begin(), e);
        const int status = runProgram(stderrTo(dir / "err", argv), env, out, 180);
        err = readFile(dir / "err");
        return status;
    }
};

TEST_F(RunEnd, RecorderRunsEndWithTheRecordingWhateverTheRecorderDoes)
{
    const auto silence = Wav("silence.wav", {"silence", "--seconds", "1"});
    const auto noise = Wav("noise.wav", {"noise", "--rms", "0.2", "--seconds", "19"});
    const std::string r = "Squelch Controlled Recorder: ";
    struct Case {
        const char* name;
        std::filesystem::path input;
        const char* clicks;
        long maximumSize;  // of the recorder's file, bytes; 0: as it is
        std::string out;
        long recorded;  // samples the file holds (8 bits, mono), about
    };
    const std::vector<Case> cases = {
        {"Record never pressed", silence, "", 0, r + "Stopped\n", -1},
        {"Record at 0.7 s, Stop at 3 s", noise, "700 click RecordButton\n3000 click StopButton\n", 0,
         r + "Stopped\n" + r + "Recording\n" + r + "Stopped\n", 23 * 11025 / 10},
        {"the maximum file size reached", noise, "700 click RecordButton\n", 44100,
         r + "Stopped\n" + r + "Recording\n" + r + "Stopped\n", 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto recording = dir / "rec.wav";
        std::filesystem::remove(recording);
        std::filesystem::remove_all(config);
        std::filesystem::create_directories(config / "Korvanta Communications" / "Quenda");
        if (c.maximumSize > 0)
            writeFile(config / "Korvanta Communications" / "Quenda" / "Squelch Controlled Recorder.ini",
                      "Maximum File Size=int:" + std::to_string(c.maximumSize) + "\n");
        writeFile(dir / "clicks.txt", c.clicks);
        std::string out;
        ASSERT_EQ(Run("Squelch Controlled Sound Recorder",
                      {"--input", c.input.string(), "--signal-strength", "30000", "--squelch", "20000"},
                      {"UI_CLICK_SCRIPT=" + (dir / "clicks.txt").string(), "DIALOG_ANSWER=save=" + recording.string()},
                      &out),
                  0)
            << err;
        EXPECT_EQ(out, c.out);
        if (c.recorded < 0) {
            EXPECT_FALSE(std::filesystem::exists(recording));
        } else {
            ASSERT_TRUE(std::filesystem::exists(recording));
            EXPECT_NEAR(long(std::filesystem::file_size(recording)) - 44, c.recorded, 4096);
        }
    }
}

// At fast the classifier takes no sound while no scanner stops for it; the recording plays out at
// real time then.
TEST_F(RunEnd, ClassifierAtFastEndsWithTheRecording)
{
    const auto noise = Wav("noise.wav", {"noise", "--rms", "0.2", "--seconds", "3"});
    std::string out;
    EXPECT_EQ(Run("Signal Classifier", {"--input", noise.string(), "--pace", "fast"}, {}, &out), 0) << err;
    EXPECT_EQ(err.find("orvhost:"), std::string::npos) << err;
}

// The end mark cannot be made (its folder is not there, as a full disk or a folder out of inodes
// would refuse it): the run says so in one line and fails, for an applet's input and a plug-in's.
TEST_F(RunEnd, AnEndThatCannotBeMarkedFailsTheRunInOneLine)
{
    const auto noise = Wav("noise.wav", {"noise", "--rms", "0.2", "--seconds", "4"});
    const std::string mark = (dir / "no such folder" / "eof").string();
    const std::string line =
        "orvhost: the sound input could not mark the end of the recording in \"" + mark + "\": No such file or directory\n";
    std::string out;
    EXPECT_EQ(Run("DTMF Decoder", {"--input", noise.string(), "--pace", "fast"}, {"WAVE_IN_EOF_FILE=" + mark}, &out),
              1)
        << err;
    EXPECT_THAT(err, HasSubstr(line));
    EXPECT_EQ(err.find("orvhost:"), err.rfind("orvhost:")) << "one line:\n" << err;

    std::vector<std::string> argv = {binPath("orvhost").string(), "--headless", "--plugin",
                                     libPath("libmarlet.so").string(), "--input", noise.string(), "--pace", "4"};
    EXPECT_EQ(runProgram(stderrTo(dir / "err", argv),
                         {"XDG_RUNTIME_DIR=" + dir.path().string(), "XDG_CONFIG_HOME=" + config.string(),
                          "ORV_PLUGIN_PATH=" + dir.path().string(), "QT_QPA_PLATFORM=offscreen",
                          "MSGBOX_LOG=" + (dir / "boxes").string(), "WAVE_IN_EOF_FILE=" + mark},
                         nullptr, 180),
              1);
    err = readFile(dir / "err");
    EXPECT_THAT(err, HasSubstr(line));
    EXPECT_EQ(err.find("orvhost:"), err.rfind("orvhost:")) << "one line:\n" << err;
}

}  // namespace
