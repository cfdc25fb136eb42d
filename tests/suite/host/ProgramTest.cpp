// Runs of the program itself: the ways out that show no window.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Each argument set runs without a host: none at all, a receiver alone, receiver 0, or GetApplets
// in either case. Every run must exit with 0 in under ten seconds.
TEST(QuendaProgram, EndsAtOnceWithoutAHostOrWithTooFewArguments)
{
    testsupport::TempDir dir;
    // The runtime folder is a temporary one, and the offscreen platform lets the program run
    // without a display.
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.path().string(), "QT_QPA_PLATFORM=offscreen"};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"3"}, {"0", "First", "Test", "Applet"}, {"3", "GetApplets"}, {"3", "getapplets"}}) {
        std::vector<std::string> argv = {testsupport::binPath("quenda_testapplets").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(testsupport::runProgram(argv, env, nullptr, 30), 0) << ::testing::PrintToString(args);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    // The real program, asked for GetApplets with no host, must also exit with 0.
    EXPECT_EQ(testsupport::runProgram({testsupport::binPath("quenda").string(), "3", "GetApplets"}, env, nullptr, 30), 0);
}

// The program chooses the windows' fonts as it starts: without a family of their metrics it says so, once.
TEST(QuendaProgram, WithoutAFontOfTheFormsMetricsSaysSoOnce)
{
    // The test needs DejaVu Sans as the only font the run can see. Without it the test is skipped
    // instead of failing.
    const auto other = testsupport::installedFontFile("DejaVu Sans");
    if (other.empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "runtime");
    // The runtime folder is made in a subfolder with owner-only access, which is what a runtime
    // directory is expected to have.
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + (dir / "runtime").string(), "QT_QPA_PLATFORM=offscreen",
                                          testsupport::fontsOnly(dir.path(), {other})};
    EXPECT_EQ(testsupport::runProgram(
                  testsupport::stderrTo(dir / "err.txt", {testsupport::binPath("quenda").string(), "3", "GetApplets"}),
                  env, nullptr, 30),
              0);
    // stderr must hold the warning exactly once and nothing else, although the program still exits
    // with 0.
    EXPECT_EQ(testsupport::readFile(dir / "err.txt"),
              "quenda: neither \"Liberation Sans\" nor \"Arimo\" is installed (fonts-liberation has them); the windows "
              "are laid out for a font of their metrics and may not fit their captions in \"DejaVu Sans\"\n");
}

TEST(QuendaProgram, RunByHandWithoutWhatItTakesSaysSoInOneLine)
{
    testsupport::TempDir dir;
    // A recording stands in for the sound card, so the name is what stops the run.
    std::filesystem::create_directory(dir / "runtime");
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    // The recording named here does not exist, and MSGBOX_LOG is empty, so only the arguments
    // decide how each run ends.
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + (dir / "runtime").string(), "QT_QPA_PLATFORM=offscreen",
                                          "WAVE_IN_FILE=" + (dir / "none.wav").string(), "MSGBOX_LOG="};
    const std::string usage = "quenda: usage: quenda <receiver number, not 0> GetApplets | quenda <receiver number, "
                              "not 0> <applet name>\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // A missing or zero receiver prints the usage line with status 0. An unknown name ends with
    // status 1 and lists every applet's name, and stdout stays empty in every case.
    const std::vector<Case> cases = {
        {{}, 0, usage},
        {{"3"}, 0, usage},
        {{"0", "DTMF", "Decoder"}, 0, usage},
        // no window and no host needed to learn that the name is wrong
        {{"3", "No", "Such", "Applet"}, 1,
         "quenda: no applet is named \"No Such Applet\"; the applets are \"Audio Scope and Spectrum Analyser\", "
         "\"Packet Radio Decoder\", \"DTMF Decoder\", \"CTCSS Decoder\", \"Signal Classifier\", \"ACARS Decoder\", "
         "\"Squelch Controlled Sound Recorder\"\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {testsupport::binPath("quenda").string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv = testsupport::stderrTo(dir / "err", argv);
        std::string out;
        EXPECT_EQ(testsupport::runProgram(argv, env, &out, 30), c.status) << ::testing::PrintToString(c.args);
        EXPECT_EQ(testsupport::readFile(dir / "err"), c.says) << ::testing::PrintToString(c.args);
        EXPECT_EQ(out, "");
    }
}

}  // namespace
