// A click script drives the plug-ins' windows under orvhost --headless: the decoder window's painted
// buttons, and the buttons of the database browser, the system editor and the about box they open;
// and the secondary receiver, chosen from its label's pop-up.
#include "tests/support/OrvhostRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace testsupport;

// Runs the plug-in on 19 s of its control channel (siggen's kind) with the script below.
void PressEveryWindowsButtons(const char* library, const char* kind)
{
    TempDir dir;
    const auto wav = dir / "cc.wav";
    std::vector<std::string> gen = {binPath("siggen").string(), kind, "--channels", "2", "--channel", "right",
                                    "--seconds", "19"};
    gen.insert(gen.end(), {"--out", wav.string()});
    ASSERT_EQ(runProgram(gen), 0);

    // The editor opens only once a system has been heard (about 7 s in); the browser's and the
    // editor's buttons exist only while they are open, so each press below shows its window opened.
    const auto script = dir / "clicks.txt";
    writeFile(script, "12000 click DBBrowse\n"
                      "13000 click RefreshButton\n"
                      "13500 click CloseBtn\n"
                      "14000 click SysEdit\n"
                      "15000 click CancelButton\n"
                      "15500 click AboutButton\n"
                      "16500 click OKButton\n");
    std::vector<std::string> env = orvhostEnv(dir.path(), dir / "config");
    env.push_back("UI_CLICK_SCRIPT=" + script.string());
    const auto err = dir / "err";
    std::string out;
    const int rc = runProgram(stderrTo(err, {binPath("orvhost").string(), "--headless", "--plugin",
                                             libPath(library).string(), "--input", wav.string()}),
                              env, &out, 120);
    EXPECT_EQ(rc, 0) << readFile(err);
    if (rc != 0)
        addSanitizerReports(dir.path());
    std::istringstream lines(readFile(err));
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.find("UI_CLICK_SCRIPT:"), std::string::npos) << line;
}

// Runs the plug-in on 5 s of its control channel with a script that opens the secondary
// receiver's pop-up and picks receiver 2 by its number; orvhost's own receiver is 1.
void ChooseTheSecondReceiver(const char* library, const char* kind)
{
    TempDir dir;
    const auto wav = dir / "cc.wav";
    ASSERT_EQ(runProgram({binPath("siggen").string(), kind, "--channels", "2", "--channel", "right", "--seconds", "5",
                          "--out", wav.string()}),
              0);
    const auto script = dir / "clicks.txt";
    writeFile(script, "1000 click SecondaryLabel\n"
                      "2000 click 2\n");
    std::vector<std::string> env = orvhostEnv(dir.path(), dir / "config");
    env.push_back("UI_CLICK_SCRIPT=" + script.string());
    const auto err = dir / "err";
    const auto trace = dir / "trace.jsonl";
    std::string out;
    const int rc = runProgram(stderrTo(err, {binPath("orvhost").string(), "--headless", "--plugin",
                                             libPath(library).string(), "--input", wav.string(), "--trace",
                                             trace.string()}),
                              env, &out, 120);
    EXPECT_EQ(rc, 0) << readFile(err);
    if (rc != 0)
        addSanitizerReports(dir.path());
    std::istringstream lines(readFile(err));
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.find("UI_CLICK_SCRIPT:"), std::string::npos) << line;
    // Receiver 2 is switched on and waits, muted, on its parking frequency.
    const std::string text = readFile(trace);
    for (const char* call : {R"("dir":"plugin->kvapi32","call":"SetPower","receiver":2,"args":[1],"result":1)",
                             R"("dir":"plugin->kvapi32","call":"SetMute","receiver":2,"args":[1],"result":1)",
                             R"("dir":"plugin->kvapi32","call":"SetFrequency","receiver":2,"args":[1000000],"result":1)"})
        EXPECT_NE(text.find(call), std::string::npos) << call << "\n" << text;
}

}  // namespace

TEST(PluginClickScript, ChoosesMarletsSecondReceiverFromItsPopUp)
{
    ChooseTheSecondReceiver("libmarlet.so", "mpt1327");
}

TEST(PluginClickScript, ChoosesSarviksSecondReceiverFromItsPopUp)
{
    ChooseTheSecondReceiver("libsarvik.so", "smartnet");
}

TEST(PluginClickScript, PressesMarletsButtonsAndThoseOfTheWindowsTheyOpen)
{
    PressEveryWindowsButtons("libmarlet.so", "mpt1327");
}

TEST(PluginClickScript, PressesSarviksButtonsAndThoseOfTheWindowsTheyOpen)
{
    PressEveryWindowsButtons("libsarvik.so", "smartnet");
}
