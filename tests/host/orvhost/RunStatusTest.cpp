// orvhost --headless tells a script how the run went by its exit status, with one line on standard
// error for each failure: an applet that failed or had to be stopped, an error box of the plug-in or
// of the applet that nobody saw.
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

using namespace testsupport;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs orvhost with these arguments in dir; its standard error in *err, its status returned.
int RunHost(const TempDir& dir, std::vector<std::string> args, const std::vector<std::string>& env, std::string* err,
            int timeoutSeconds = 120)
{
    const auto errFile = dir / "err";
    args.insert(args.begin(), {binPath("orvhost").string(), "--headless"});
    const std::vector<std::string> argv = stderrTo(errFile, std::move(args));
    std::vector<std::string> all = {"XDG_RUNTIME_DIR=" + dir.path().string(),
                                    "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                    "ORV_PLUGIN_PATH=" + dir.path().string(),
                                    "QT_QPA_PLATFORM=offscreen",
                                    "MSGBOX_LOG=",  // the boxes as a user sees them headless: on standard error
                                    "WAVE_IN_FILE=",
                                    "WAVE_IN_PACE="};
    all.insert(all.end(), env.begin(), env.end());
    const int status = runProgram(argv, all, nullptr, timeoutSeconds);
    *err = readFile(errFile);
    return status;
}

// An applet program that does what its shell line says, in place of quenda.
struct AppletCase {
    const char* name;
    const char* body;
    int status;
    const char* line;  // the one line orvhost writes; empty for none
};

const AppletCase kAppletCases[] = {
    {"EndsWhenAsked", "exec sleep 2", 0, ""},
    {"FailsWithItsOwnStatus", "exit 5", 1, "orvhost: the applet \"Fake Applet\" ended with status 5"},
    {"EndedByASignal", "sleep 1; kill -KILL $$", 1, "orvhost: the applet \"Fake Applet\" was ended by signal 9"},
    {"DoesNotEndAtAll", "trap '' TERM HUP INT; exec sleep 60", 4,
     "orvhost: the applet \"Fake Applet\" did not end within 10 s of the end of the run and was stopped; what it "
     "had not written is lost"},
};

class OrvhostAppletStatus : public ::testing::TestWithParam<AppletCase> {};

TEST_P(OrvhostAppletStatus, TellsHowTheAppletEnded)
{
    const AppletCase& c = GetParam();
    TempDir dir;
    const auto applet = dir / "applet";
    writeFile(applet, std::string("#!/bin/sh\n") + c.body + "\n");
    std::filesystem::permissions(applet, std::filesystem::perms::owner_all);
    std::string err;
    const int status =
        RunHost(dir, {"--quenda", applet.string(), "--start", "Fake Applet", "--seconds", "1"}, {}, &err);
    EXPECT_EQ(status, c.status) << err;
    if (*c.line) {
        EXPECT_THAT(err, HasSubstr(std::string(c.line) + "\n"));
        EXPECT_EQ(err.find("orvhost:"), err.rfind("orvhost:")) << "one line, not more:\n" << err;
    } else {
        EXPECT_THAT(err, Not(HasSubstr("orvhost:"))) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(Applets, OrvhostAppletStatus, ::testing::ValuesIn(kAppletCases),
                         [](const ::testing::TestParamInfo<AppletCase>& info) { return std::string(info.param.name); });

// A run of a plug-in and an applet together that ends with the plug-in's recording gives the applet
// its time too, and says when it had to be stopped.
TEST(OrvhostAppletStatus, AnAppletBesideAPlugInIsGivenItsTimeAtTheEndOfTheRecording)
{
    TempDir dir;
    const auto wav = dir / "cc.wav";
    ASSERT_EQ(controlChannelRecording(wav, 2), 0);
    const auto applet = dir / "applet";
    const std::vector<std::string> args = {"--plugin", libPath("libmarlet.so").string(), "--input", wav.string(),
                                           "--pace", "fast", "--quenda", applet.string(), "--start", "Fake Applet"};
    std::string err;
    writeFile(applet, "#!/bin/sh\nexec sleep 4\n");
    std::filesystem::permissions(applet, std::filesystem::perms::owner_all);
    EXPECT_EQ(RunHost(dir, args, {}, &err), 0) << "it ends within its time:\n" << err;
    writeFile(applet, "#!/bin/sh\ntrap '' TERM HUP INT; exec sleep 60\n");
    EXPECT_EQ(RunHost(dir, args, {}, &err), 4) << err;
    EXPECT_THAT(err, HasSubstr("orvhost: the applet \"Fake Applet\" did not end within 10 s"));
}

// The plug-in's database cannot be opened (a folder stands where its file goes): its error boxes are
// written and answered, the run goes on to the end of the recording, and its status says it failed.
TEST(OrvhostErrorStatus, APlugInsErrorBoxFailsTheRun)
{
    TempDir dir;
    const auto wav = dir / "cc.wav";
    ASSERT_EQ(controlChannelRecording(wav, 12), 0);
    const std::vector<std::string> args = {"--plugin", libPath("libmarlet.so").string(), "--input", wav.string(),
                                           "--pace", "fast"};
    std::string err;
    ASSERT_EQ(RunHost(dir, args, {}, &err), 0) << "with its database the run goes through:\n" << err;
    EXPECT_THAT(err, Not(HasSubstr("Error"))) << err;

    std::filesystem::remove(dir / "MPT1327.MEM");
    std::filesystem::create_directory(dir / "MPT1327.MEM");
    EXPECT_EQ(RunHost(dir, args, {}, &err), 3) << err;
    EXPECT_THAT(err, HasSubstr("Fatal Error!: The database file can't be opened!\n"));
    EXPECT_THAT(err, HasSubstr("Fatal Error: Cannot access the special database file!\n"));
    EXPECT_THAT(err, HasSubstr("orvhost: the run showed an error message (see above)\n"));
}

// The applet's error box, in its own process, reaches orvhost too: the recorder asked to record into a
// folder that is not there.
TEST(OrvhostErrorStatus, AnAppletsErrorBoxFailsTheRun)
{
    TempDir dir;
    const auto wav = dir / "in.wav";
    ASSERT_EQ(runProgram({binPath("siggen").string(), "tone", "--freq", "1000", "--seconds", "6", "--out",
                          wav.string()}),
              0);
    writeFile(dir / "clicks.txt", "300 click RecordButton\n");
    std::string err;
    const int status =
        RunHost(dir,
                {"--quenda", binPath("quenda").string(), "--start", "Squelch Controlled Sound Recorder", "--input",
                 wav.string(), "--seconds", "3"},
                {"UI_CLICK_SCRIPT=" + (dir / "clicks.txt").string(),
                 "DIALOG_ANSWER=save=" + (dir / "no such folder" / "rec.wav").string()},
                &err);
    EXPECT_EQ(status, 3) << err;
    EXPECT_THAT(err, HasSubstr("no such folder"));
    EXPECT_THAT(err, HasSubstr("orvhost: the run showed an error message (see above)\n"));
}

// The disk fills while the trace is written: the trace ends at its last whole line (the host's lines
// and the receiver library's alike), the run says so in one line naming the file and the reason, and
// its status says it failed.
TEST(OrvhostErrorStatus, ATraceTheDiskRefusesEndsAtAWholeLineAndFailsTheRun)
{
    TempDir dir;
    const auto wav = dir / "in.wav";
    ASSERT_EQ(runProgram({binPath("siggen").string(), "tone", "--freq", "1000", "--seconds", "2", "--out",
                          wav.string()}),
              0);
    const auto trace = dir / "trace.jsonl";
    std::string err;
    int status;
    {
        ScopedFileSizeLimit disk(400);  // a few lines of the trace, no more
        status = RunHost(dir, {"--input", wav.string(), "--pace", "fast", "--trace", trace.string()}, {}, &err);
    }
    EXPECT_EQ(status, 3) << err;
    const std::string text = readFile(trace);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << text;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
        EXPECT_EQ(text.compare(at, 5, "{\"t\":"), 0) << text.substr(at);
    EXPECT_THAT(err, HasSubstr("orvhost: cannot write \"" + trace.string() + "\": " + std::strerror(EFBIG) +
                               "; the trace ends at its last whole line\n"));
    EXPECT_EQ(err.find("cannot write"), err.rfind("cannot write")) << "said once:\n" << err;
    EXPECT_THAT(err, HasSubstr("orvhost: a file the run was asked to write was not written whole (see above)\n"));
}

// A small file system of its own for a test, mounted over a folder (which needs root); unmounted
// when the object goes.
struct SmallDisk {
    std::filesystem::path path;
    std::string why;  // why it could not be mounted; empty when it is
    SmallDisk(const std::filesystem::path& at, const char* options) : path(at)
    {
        std::filesystem::create_directory(at);
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options) != 0)
            why = std::string("cannot mount a small tmpfs here: ") + std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (why.empty())
            ::umount2(path.c_str(), MNT_DETACH);
    }
};

// The recorder stops on a drive almost out of space, as it should, with its warning box; the run then
// ends with status 3 and one line naming the recording and the reason, for what the user asked was
// not recorded; the recording is a whole WAV file of what was written.
TEST(OrvhostErrorStatus, ARecordingStoppedForWantOfSpaceFailsTheRun)
{
    TempDir dir;
    SmallDisk disk(dir / "disk", "size=256k");
    if (!disk.why.empty())
        GTEST_SKIP() << disk.why;
    const auto wav = dir / "in.wav";
    ASSERT_EQ(runProgram({binPath("siggen").string(), "tone", "--freq", "1000", "--seconds", "6", "--out",
                          wav.string()}),
              0);
    writeFile(dir / "clicks.txt", "300 click RecordButton\n");
    const std::string recording = (disk.path / "rec.wav").string();
    std::string err;
    const int status =
        RunHost(dir,
                {"--quenda", binPath("quenda").string(), "--start", "Squelch Controlled Sound Recorder", "--input",
                 wav.string(), "--seconds", "3"},
                {"UI_CLICK_SCRIPT=" + (dir / "clicks.txt").string(), "DIALOG_ANSWER=save=" + recording}, &err);
    EXPECT_EQ(status, 3) << err;
    EXPECT_THAT(err, HasSubstr("The destination drive is almost out of space, recording has been stopped\n"));
    EXPECT_THAT(err, HasSubstr("quenda: cannot write \"" + recording + "\": " + std::strerror(ENOSPC) + " ("));
    EXPECT_THAT(err, HasSubstr("orvhost: a file the run was asked to write was not written whole (see above)\n"));
    const std::string bytes = readFile(recording);
    ASSERT_GE(bytes.size(), 44u);
    uint32_t dataSize = 0;
    for (int i = 0; i < 4; ++i)
        dataSize |= uint32_t(uint8_t(bytes[40 + i])) << (8 * i);
    EXPECT_EQ(bytes.size(), 44u + dataSize) << "the header counts exactly the data in the file";
}

// A recording target that is a FIFO: each recording applet refuses it at once with the box of a file it
// cannot create and a line naming the path and what it is; the run goes on to its end and fails.
TEST(OrvhostErrorStatus, ARecordingIntoAFifoIsRefusedAtOnce)
{
    TempDir dir;
    const auto wav = dir / "in.wav";
    ASSERT_EQ(runProgram({binPath("siggen").string(), "ctcss", "--freq", "100", "--pattern", "on:6", "--out",
                          wav.string()}),
              0);
    const auto fifo = dir / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* applet;
        const char* button;
        std::string box;
    } cases[] = {
        {"Squelch Controlled Sound Recorder", "RecordButton",
         "Korvanta Quenda: Cannot create file \"" + fifo.string() + "\". It is a FIFO or pipe.\n"},
        {"CTCSS Decoder", "CheckBox1", "CTCSS Decoder: Cannot create file \"" + fifo.string() + "\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.applet);
        writeFile(dir / "clicks.txt", std::string("300 click ") + c.button + "\n");
        std::string err;
        const int status = RunHost(dir,
                                   {"--quenda", binPath("quenda").string(), "--start", c.applet, "--input",
                                    wav.string(), "--seconds", "3"},
                                   {"UI_CLICK_SCRIPT=" + (dir / "clicks.txt").string(), "DIALOG_ANSWER=save=" + fifo.string()},
                                   &err);
        EXPECT_EQ(status, 3) << err;
        EXPECT_THAT(err, HasSubstr(c.box));
        EXPECT_THAT(err, HasSubstr("quenda: cannot create \"" + fifo.string() + "\": it is a FIFO or pipe\n"));
        EXPECT_THAT(err, HasSubstr("orvhost: the run showed an error message (see above)\n"));
    }
}

}  // namespace
