// The secondary receiver and the scan on the shared receiver library with its scripted pool.
#include "tests/plugin/frame/secondary/SecondaryFixtures.h"

#include "platform/kvapi32/Kvapi32.h"

#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using ::testing::ElementsAre;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// One line of the trace as the regular expressions below pick it apart. A key missing from the
// line leaves its field at the default, so call and args stay empty and receiver and result stay
// 0.
struct TTraced {
    std::string call;
    int32_t receiver = 0;
    std::string args;
    int64_t result = 0;
};

std::vector<TTraced> ReadTrace(const std::filesystem::path& file)
{
    // Each key is searched for on its own rather than the line being parsed as JSON, so keys may
    // come in any order. args keeps the raw text inside the brackets, so "args":[1000000] gives
    // "1000000".
    static const std::regex call(R"re("call":"(\w+)")re"), receiver(R"re("receiver":(-?\d+))re"),
        args(R"re("args":\[([^\]]*)\])re"), result(R"re("result":(-?\d+))re");
    std::vector<TTraced> out;
    std::istringstream in(std::filesystem::exists(file) ? testsupport::readFile(file) : std::string());
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        TTraced t;
        if (std::regex_search(line, m, call))
            t.call = m[1];
        // The tests call OpenRadioCount themselves to check the pool, in Pool, TearDown and the
        // assertions; dropping it keeps those checks out of the sequences compared below.
        if (t.call == "OpenRadioCount")
            continue;
        if (std::regex_search(line, m, receiver))
            t.receiver = std::stoi(m[1]);
        if (std::regex_search(line, m, args))
            t.args = m[1];
        if (std::regex_search(line, m, result))
            t.result = std::stoll(m[1]);
        out.push_back(t);
    }
    return out;
}

// "Name receiver [args]" per traced call, OpenRadioDevice with "=result".
std::vector<std::string> Names(const std::vector<TTraced>& trace)
{
    std::vector<std::string> out;
    for (const TTraced& t : trace) {
        // For example, {"SetFrequency", 2, "1000000"} becomes "SetFrequency 2 1000000" and an
        // OpenRadioDevice on 0 that got 2 becomes "OpenRadioDevice 0=2". Results of other calls,
        // such as the values Get calls read back, are left out.
        std::string s = t.call + " " + std::to_string(t.receiver);
        if (!t.args.empty())
            s += " " + t.args;
        if (t.call == "OpenRadioDevice")
            s += "=" + std::to_string(t.result);
        out.push_back(s);
    }
    return out;
}

// Every receiver call the library refused: the library answers 0 to a call on a receiver
// that is not open.
int Refused(const std::vector<TTraced>& trace)
{
    int n = 0;
    // OpenRadioDevice is excluded because its 0 means the pool has no receiver left, as the menu's
    // "OpenRadioDevice 0=0" shows. GetSignalStrength is excluded because 0 can be a genuine
    // reading.
    for (const TTraced& t : trace)
        if (t.call != "OpenRadioDevice" && t.result == 0 && t.call != "GetSignalStrength")
            ++n;
    return n;
}

class Kvapi32Secondary : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path script = dir / "pool.txt";
    std::filesystem::path trace = dir / "trace.jsonl";
    std::unique_ptr<ScopedEnv> fake, traced;
    TRecordingWindow window;

    // Must run before the test touches the library: it writes the script first, then points
    // KVAPI32_FAKE and KVAPI32_TRACE at the two files and checks that no receiver starts out open.
    void Pool(const std::string& text)
    {
        testsupport::writeFile(script, text);
        fake = std::make_unique<ScopedEnv>("KVAPI32_FAKE", script.string());
        traced = std::make_unique<ScopedEnv>("KVAPI32_TRACE", trace.string());
        ASSERT_EQ(OpenRadioCount(), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(OpenRadioCount(), 0) << "a receiver was left open";
        for (int32_t n = 1; n <= 8; ++n)  // so that the next test's pool applies
            CloseRadioDevice(n);
    }
};

// The menu opens receivers until the library answers 0 and closes them all. Choosing receiver 2
// opens 1 and 2 and frees 1 before the set-up, which takes the window's volume 200 and attenuator
// 0. Suspend powers off and closes, resume repeats the open and set-up, and "None" powers off and
// closes.
TEST_F(Kvapi32Secondary, OpenSetUpSuspendResumeAndCloseOnTheLibrary)
{
    Pool("receivers 3\n");
    TSecondaryReceiver secondary(Kvapi32Library(), window);
    window.Volume = 200;
    window.Attenuator = 0;

    const std::vector<TSecondaryMenuItem> items = secondary.ListReceivers();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(OpenRadioCount(), 0);
    secondary.None1Click(items[2]);
    EXPECT_EQ(OpenRadioCount(), 1);
    // These Get calls are the test's own and are traced too, which is why the expected sequence
    // lists them after the set-up.
    EXPECT_EQ(GetFrequency(2), 1000000u);
    EXPECT_EQ(GetMute(2), 1);
    EXPECT_EQ(GetMode(2), 2);
    EXPECT_EQ(GetScanMode(2), 1);
    EXPECT_EQ(GetVolume(2), 200);
    EXPECT_EQ(GetPower(2), 1);

    secondary.StartSecondaryReceiver();  // power-on again: nothing more opened
    EXPECT_EQ(OpenRadioCount(), 1);
    secondary.StopSecondaryReceiver();   // suspend
    EXPECT_EQ(OpenRadioCount(), 0);
    secondary.Follow(450012500);         // nothing reaches the closed receiver
    secondary.StartSecondaryReceiver();  // resume
    EXPECT_EQ(OpenRadioCount(), 1);
    // Resume sets the receiver up parked at 1000000 again, not at the 450012500 it was given while
    // closed.
    EXPECT_EQ(GetFrequency(2), 1000000u);
    secondary.None1Click(items[0]);
    EXPECT_EQ(OpenRadioCount(), 0);

    const std::vector<TTraced> calls = ReadTrace(trace);
    const std::vector<std::string> setUp = {"SetPower 2 1",    "SetMute 2 1",   "SetMode 2 2",
                                            "SetScanMode 2 1", "SetFrequency 2 1000000",
                                            "SetVolume 2 200", "SetAtten 2 0"};
    std::vector<std::string> expected = {
        // the menu
        "OpenRadioDevice 0=1", "OpenRadioDevice 0=2", "OpenRadioDevice 0=3", "OpenRadioDevice 0=0",
        "CloseRadioDevice 1", "CloseRadioDevice 2", "CloseRadioDevice 3",
        // receiver 2 chosen
        "OpenRadioDevice 0=1", "OpenRadioDevice 0=2", "CloseRadioDevice 1"};
    expected.insert(expected.end(), setUp.begin(), setUp.end());
    for (const char* c : {"GetFrequency 2", "GetMute 2", "GetMode 2", "GetScanMode 2", "GetVolume 2", "GetPower 2"})
        expected.push_back(c);
    expected.insert(expected.end(), {"SetPower 2 0", "CloseRadioDevice 2", "OpenRadioDevice 0=1",
                                     "OpenRadioDevice 0=2", "CloseRadioDevice 1"});
    expected.insert(expected.end(), setUp.begin(), setUp.end());
    expected.insert(expected.end(), {"GetFrequency 2", "SetPower 2 0", "CloseRadioDevice 2"});
    EXPECT_EQ(Names(calls), expected);
    EXPECT_EQ(Refused(calls), 0);
}

// The host opens receiver 2 before the secondary asks for it, so the secondary cannot get it and
// must close whatever it opened on the way; the one receiver still open is the host's.
TEST_F(Kvapi32Secondary, ReceiverTakenByTheHostLeavesNoneOpenAbove)
{
    Pool("receivers 3\n");
    ASSERT_EQ(OpenRadioDevice(2), 2);  // the host holds receiver 2
    TSecondaryReceiver secondary(Kvapi32Library(), window);
    secondary.None1Click({SecondaryCaption(2), 2});
    EXPECT_FALSE(secondary.IsOpen());
    EXPECT_EQ(OpenRadioCount(), 1);
    secondary.Park();
    secondary.StopSecondaryReceiver();
    // The library's 1 shows the host's receiver was still open; closing it leaves nothing for
    // TearDown to find.
    EXPECT_EQ(CloseRadioDevice(2), 1);
    EXPECT_EQ(Refused(ReadTrace(trace)), 0);
}

// The script makes receiver 1 read 100 on channel 7's frequency and 30000 everywhere else, against
// the fixture's host level of 20000. Starting above 300, the search wraps to 7: the first tick
// tunes there, the next six read quiet, and the seventh removes the call and tunes 300.
TEST_F(Kvapi32Secondary, ScanRemovesTheQuietCallAndMovesToTheNextChannel)
{
    TScanFixture record;
    record.AddCalls({7, 300});
    std::ostringstream pool;
    pool << "receivers 2\n"
         << "strength 1 " << record.Hz(7) << " 100\n"
         << "strength 1 * 30000\n";
    Pool(pool.str());
    TSecondaryReceiver secondary(Kvapi32Library(), window);
    secondary.None1Click({SecondaryCaption(1), 1});
    TTrafficScan scan;
    scan.ScanChannel = 301;
    // The trace length once set-up is done, so the tunes gathered below are the scan's only and
    // leave out the set-up's 1000000.
    const size_t before = ReadTrace(trace).size();

    for (int i = 0; i < 7; ++i)
        scan.Tick(secondary, record);

    EXPECT_THAT(record.Removed, ElementsAre(7));
    EXPECT_EQ(scan.ScanChannel, 300);
    EXPECT_EQ(GetFrequency(1), record.Hz(300));
    secondary.StopSecondaryReceiver();

    std::vector<std::string> tunes;
    const std::vector<TTraced> calls = ReadTrace(trace);
    for (size_t i = before; i < calls.size(); ++i)
        if (calls[i].call == "SetFrequency")
            tunes.push_back(calls[i].args);
    EXPECT_THAT(tunes, ElementsAre(std::to_string(record.Hz(7)), std::to_string(record.Hz(300))));
    EXPECT_EQ(Refused(calls), 0);
}

}  // namespace
