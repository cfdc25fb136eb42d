// The applets read one channel of a stereo recording: the left one, or the one --input-channel
// names, as the plug-ins do.
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

namespace {

using namespace testsupport;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs one stereo recording through the host three times, changing only the channel option, and
// checks which runs let the decoder hear the tone.
TEST(AppletInputChannel, StereoRecordingGivesTheLeftChannelOrTheOneNamed)
{
    TempDir dir;
    // A 100 Hz tone on the right channel only; the left one is silent.
    const std::string wav = (dir / "right.wav").string();
    // The recording is made first with the tone on the right channel alone; if the generator
    // fails, every case below would test a missing file, so the test stops here.
    ASSERT_EQ(runProgram({binPath("siggen").string(), "ctcss", "--freq", "100", "--pattern", "on:8", "--channels", "2",
                          "--channel", "right", "--out", wav}),
              0);
    // The wave-input and message-box variables are given empty values so that what each run hears
    // is set only by --input and the case's options.
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.path().string(),
                                          "XDG_CONFIG_HOME=" + (dir / "config").string(), "QT_QPA_PLATFORM=offscreen",
                                          "MSGBOX_LOG=", "WAVE_IN_FILE=", "WAVE_IN_CHANNEL=", "WAVE_IN_PACE="};
    // One run: the options appended to the host's command line, and whether the decoder should
    // report the 100 Hz tone.
    struct Case {
        std::vector<std::string> channel;
        bool hearsTone;
    };
    // No option must behave as left: both hear only silence, and only the explicit right channel
    // carries the tone.
    for (const Case& c : {Case{{}, false}, Case{{"--input-channel", "left"}, false},
                          Case{{"--input-channel", "right"}, true}}) {
        // Prints the case's options with any failure; the default case shows as an empty list.
        SCOPED_TRACE(::testing::PrintToString(c.channel));
        // The host runs headless, starts the named applet in quenda on the recording and stops
        // after four seconds.
        std::vector<std::string> argv = {binPath("orvhost").string(), "--headless", "--input", wav, "--quenda",
                                         binPath("quenda").string(), "--start", "CTCSS Decoder", "--seconds", "4"};
        argv.insert(argv.end(), c.channel.begin(), c.channel.end());
        std::string out;
        // A non-zero exit ends this case before the output is read, since a failed run would pass
        // the silent cases by printing nothing.
        ASSERT_EQ(runProgram(argv, env, &out, 90), 0);
        // The silent cases look for the frequency anywhere in the output, not only after the
        // decoder's name, so any reading of it fails them.
        if (c.hearsTone)
            EXPECT_THAT(out, HasSubstr("CTCSS Decoder: 100.0Hz"));
        else
            EXPECT_THAT(out, Not(HasSubstr("100.0Hz")));
        // Both kinds of case need the decoder's status line, so a silent run passes only if the
        // decoder did report, just without the tone.
        EXPECT_THAT(out, HasSubstr("CTCSS Decoder: "));
    }
}

// A band whose station is a stereo recording with its sound on the right: the band plays the left
// channel, and orvhost says once that the station is silent there; --input-channel right plays it.
TEST(AppletInputChannel, TheBandPlaysTheChosenChannelAndNamesAStationSilentOnIt)
{
    TempDir dir;
    const std::string wav = (dir / "right.wav").string();
    ASSERT_EQ(runProgram({binPath("siggen").string(), "ctcss", "--freq", "100", "--pattern", "on:8", "--channels", "2",
                          "--channel", "right", "--out", wav}),
              0);
    writeFile(dir / "band.txt", "450012500 right.wav\n");
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.path().string(),
                                          "XDG_CONFIG_HOME=" + (dir / "config").string(), "QT_QPA_PLATFORM=offscreen",
                                          "MSGBOX_LOG=", "WAVE_IN_FILE=", "WAVE_IN_CHANNEL=", "WAVE_IN_PACE="};
    const std::string warning = "orvhost: band " + (dir / "band.txt").string() + ", station on 450012500 Hz: \"" + wav +
                                "\" holds only silence on its left channel, the one the band plays; its sound is on "
                                "the right channel (--input-channel right plays that one).\n";
    struct Case {
        std::vector<std::string> channel;
        bool hearsTone;
    };
    for (const Case& c : {Case{{}, false}, Case{{"--input-channel", "right"}, true}}) {
        SCOPED_TRACE(::testing::PrintToString(c.channel));
        std::vector<std::string> argv = {binPath("orvhost").string(), "--headless", "--band", (dir / "band.txt").string(),
                                         "--frequency", "450012500", "--quenda", binPath("quenda").string(), "--start",
                                         "CTCSS Decoder", "--seconds", "4"};
        argv.insert(argv.end(), c.channel.begin(), c.channel.end());
        argv = stderrTo(dir / "err", argv);
        std::string out;
        ASSERT_EQ(runProgram(argv, env, &out, 90), 0) << readFile(dir / "err");
        const std::string err = readFile(dir / "err");
        if (c.hearsTone) {
            EXPECT_THAT(out, HasSubstr("CTCSS Decoder: 100.0Hz"));
            EXPECT_THAT(err, Not(HasSubstr("holds only silence")));
        } else {
            EXPECT_THAT(out, Not(HasSubstr("100.0Hz")));
            const size_t at = err.find(warning);
            EXPECT_NE(at, std::string::npos) << err;
            EXPECT_EQ(err.find("holds only silence", at + warning.size()), std::string::npos) << "said once: " << err;
        }
        EXPECT_THAT(out, HasSubstr("CTCSS Decoder: "));
    }
}

}  // namespace
