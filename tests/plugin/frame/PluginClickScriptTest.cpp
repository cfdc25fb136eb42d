// A click script drives the plug-ins' windows under orvhost --headless: the decoder window's painted
// buttons, and the buttons of the database browser, the system editor and the about box they open;
// and the secondary receiver, chosen from its label's pop-up.
#include "tests/support/OrvhostRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace testsupport;

// Runs the plug-in under orvhost --headless on `seconds` of its control channel (siggen's kind) with
// the click script `clicks`, and gives the trace when one is asked for. The run ends well and the
// script's lines on standard error are those `refused` names (none unless said).
std::string RunWithClicks(const char* library, const char* kind, const char* seconds, const std::string& clicks,
                          bool withTrace = false, const std::vector<std::string>& refused = {})
{
    TempDir dir;
    const auto wav = dir / "cc.wav";
    const int made = runProgram({binPath("siggen").string(), kind, "--channels", "2", "--channel", "right",
                                 "--seconds", seconds, "--out", wav.string()});
    EXPECT_EQ(made, 0);
    if (made != 0)
        return {};
    const auto script = dir / "clicks.txt";
    writeFile(script, clicks);
    std::vector<std::string> env = orvhostEnv(dir.path(), dir / "config");
    env.push_back("UI_CLICK_SCRIPT=" + script.string());
    const auto err = dir / "err";
    const auto trace = dir / "trace.jsonl";
    std::vector<std::string> argv = {binPath("orvhost").string(), "--headless", "--plugin", libPath(library).string(),
                                     "--input", wav.string()};
    if (withTrace)
        argv.insert(argv.end(), {"--trace", trace.string()});
    std::string out;
    const int rc = runProgram(stderrTo(err, argv), env, &out, 120);
    EXPECT_EQ(rc, 0) << readFile(err);
    if (rc != 0)
        addSanitizerReports(dir.path());
    std::vector<std::string> said;
    std::istringstream lines(readFile(err));
    for (std::string line; std::getline(lines, line);)
        if (line.find("UI_CLICK_SCRIPT:") != std::string::npos)
            said.push_back(line);
    EXPECT_EQ(said, refused);
    return withTrace ? readFile(trace) : std::string();
}

// Runs the plug-in on 19 s of its control channel with the script below.
void PressEveryWindowsButtons(const char* library, const char* kind)
{
    // The editor opens only once a system has been heard (about 7 s in); the browser's and the
    // editor's buttons exist only while they are open, so each press below shows its window opened.
    // The two presses after their window's close find nothing to press, so the closes closed them
    // (the editor's too, which has an OKButton of its own) and the script ran to its end: the browser
    // is gone, and an OKButton is left only hidden inside a window that stays.
    RunWithClicks(library, kind, "19",
                  "12000 click DBBrowse\n"
                  "13000 click RefreshButton\n"
                  "13500 click CloseBtn\n"
                  "13800 click RefreshButton\n"
                  "14000 click SysEdit\n"
                  "15000 click CancelButton\n"
                  "15500 click AboutButton\n"
                  "16500 click OKButton\n"
                  "17000 click OKButton\n",
                  false,
                  {"UI_CLICK_SCRIPT: no button or action named \"RefreshButton\"",
                   "UI_CLICK_SCRIPT: \"OKButton\" is disabled; not clicked"});
}

// Runs the plug-in on 5 s of its control channel with a script that opens the secondary
// receiver's pop-up and picks receiver 2 by its number; orvhost's own receiver is 1.
void ChooseTheSecondReceiver(const char* library, const char* kind)
{
    const std::string text = RunWithClicks(library, kind, "5",
                                           "1000 click SecondaryLabel\n"
                                           "2000 click 2\n",
                                           true);
    // Receiver 2 is switched on and waits, muted, on its parking frequency.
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
