// The applet registry, the main block's decisions, the GetApplets listing and the sound-input opener.
#include "suite/host/AppletList.h"
#include "suite/host/ProgramMain.h"
#include "suite/host/RegApplet.h"
#include "suite/host/SuiteBox.h"
#include "tests/suite/host/SuiteFakes.h"
#include "suite/host/WaveInOpen.h"
#include "platform/clock/Clock.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The create functions and every service lambda append here, so a test can compare a whole run as
// one ordered list of events; SetUp clears it after registering, and Run returns a copy of it.
std::vector<std::string> g_log;
// Both create functions return this; SetUp sets it back to true because these globals outlive each
// test.
bool g_createResult = true;
// When true, CreateSecond throws after logging, so a test can see what ProgramMain does when an
// exception leaves an applet.
bool g_createThrows = false;

bool CreateFirst(int32_t receiver)
{
    g_log.push_back("create first " + std::to_string(receiver));
    return g_createResult;
}

bool CreateSecond(int32_t receiver)
{
    g_log.push_back("create second " + std::to_string(receiver));
    if (g_createThrows)
        throw std::runtime_error("escaped");
    return g_createResult;
}

class Startup : public ::testing::Test {
protected:
    // The registry is global, so it is emptied and refilled here in a known order (index 0, then
    // index 1) before every test, and emptied again in TearDown.
    void SetUp() override
    {
        ClearAppletsForTest();
        RegisterApplet("Test Scope", CreateFirst);
        RegisterApplet("DTMF Decoder", CreateSecond);
        g_log.clear();
        g_createResult = true;
        g_createThrows = false;
        // The help path in the expected "init" lines is this directory with the help file's name
        // appended.
        s.ProgramDir = "/opt/q/";
        s.InitApplication = [](const std::string& t, const std::string& h) { g_log.push_back("init " + t + " " + h); };
        s.CreateAboutBox = [] { g_log.push_back("about"); };
        s.ExportAppletList = [](int32_t r) { g_log.push_back("export " + std::to_string(r)); };
        // A lock that can be taken only once: while lockHeld is set it logs the refusal and
        // answers false, and that answer is all ProgramMain gets to act on.
        s.AddAppletLock = [this] {
            g_log.push_back(lockHeld ? "lock+ refused" : "lock+");
            return !lockHeld;
        };
        s.DeleteAppletLock = [] { g_log.push_back("lock-"); };
        s.WaveInDeviceCount = [this] {
            g_log.push_back("devices?");
            return devices;
        };
        // Always answers IdOk; caption, numeric flags and text are logged so the tests can tell
        // the boxes apart.
        s.MessageBox = [](const std::string& text, const std::string& caption, unsigned flags) {
            g_log.push_back("box " + caption + " " + std::to_string(flags) + ": " + text);
            return suitebox::IdOk;
        };
        s.RunEventLoop = [] { g_log.push_back("loop"); };
        s.WriteError = [](const std::string& line) { g_log.push_back("stderr " + line); };
    }
    void TearDown() override { ClearAppletsForTest(); }

    // The log of a run that must end with status; 0 unless an applet was asked for and did not start.
    std::vector<std::string> Run(std::vector<std::string> args, int status = 0)
    {
        // argv[0] is put in front here, so cases list only the arguments after the program path;
        // the arguments are printed if the status check fails.
        args.insert(args.begin(), "/opt/q/quenda");
        EXPECT_EQ(ProgramMain(args, s), status) << ::testing::PrintToString(args);
        return g_log;
    }

    TProgramServices s;
    // With lockHeld false and one device, a start gets past the lock and device checks unless a
    // test changes these.
    bool lockHeld = false;
    int devices = 1;
};

TEST_F(Startup, RegistryKeepsOrderAndRefusesIndexesOutside)
{
    // Indexes out of range on either side give an empty name and a false RunApplet without any
    // create function being called, as the still-empty log shows; an index in range returns
    // whatever its create function returns.
    EXPECT_EQ(AppletCount(), 2);
    EXPECT_EQ(AppletName(0), "Test Scope");
    EXPECT_EQ(AppletName(1), "DTMF Decoder");
    EXPECT_EQ(AppletName(-1), "");
    EXPECT_EQ(AppletName(2), "");
    EXPECT_FALSE(RunApplet(2, 1));
    EXPECT_FALSE(RunApplet(-1, 1));
    EXPECT_TRUE(g_log.empty());
    g_createResult = false;
    EXPECT_FALSE(RunApplet(0, 4));
    EXPECT_THAT(g_log, ElementsAre("create first 4"));
}

TEST_F(Startup, SuiteAppletsTakeTheirPlaceWhateverOrderTheyRegisterIn)
{
    ClearAppletsForTest();
    for (const char* name : {"Signal Classifier", "Own Applet", "Squelch Controlled Sound Recorder", "Packet Radio Decoder",
                             "Audio Scope and Spectrum Analyser", "CTCSS Decoder"})
        RegisterApplet(name, CreateFirst);
    std::vector<std::string> names;
    for (int i = 0; i < AppletCount(); ++i)
        names.push_back(AppletName(i));
    // Absent applets leave no gap; a name the suite does not know stays where it was registered among them.
    EXPECT_THAT(names, ElementsAre("Audio Scope and Spectrum Analyser", "Packet Radio Decoder", "CTCSS Decoder",
                                   "Signal Classifier", "Own Applet", "Squelch Controlled Sound Recorder"));
}

TEST_F(Startup, EndsAtOnceWithoutTwoArgumentsOrWithReceiverZero)
{
    // Nothing is made or shown; the one line on standard error says what the program takes.
    const std::vector<std::vector<std::string>> cases = {{}, {"3"}, {"0", "GetApplets"}, {"-0", "dtmf", "decoder"}};
    // "-0" converts to zero, so it ends the same way as "0"; a single argument is too few.
    for (const auto& args : cases) {
        g_log.clear();
        EXPECT_THAT(Run(args), ElementsAre(std::string("stderr ") + kUsageLine)) << ::testing::PrintToString(args);
    }
}

TEST_F(Startup, ReceiverThatIsNotAnIntegerRaisesBeforeAnything)
{
    // Refused: trailing text, a leading blank, the empty string, a sign with no digits,
    // hexadecimal, and a value past the 32-bit range. The log stays empty, so the receiver is
    // converted before any service runs; the two checks after the loop show that a leading plus
    // and the lowest 32-bit value are accepted.
    for (const char* bad : {"x", "3x", " 3", "", "+", "0x10", "99999999999"}) {
        g_log.clear();
        EXPECT_THROW(ProgramMain({"q", bad, "GetApplets"}, s), EConvertError) << bad;
        EXPECT_TRUE(g_log.empty()) << bad;
    }
    EXPECT_EQ(StrToInt("+12"), 12);
    EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
}

TEST_F(Startup, GetAppletsInAnyCaseListsWithoutTheLockOrAWindow)
{
    // The word matches in any case; the run logs initialisation, the about box and the export with
    // the receiver, and never takes the lock, counts devices or enters the event loop.
    for (const char* word : {"GetApplets", "getapplets", "GETAPPLETS"}) {
        g_log.clear();
        EXPECT_THAT(Run({"-3", word}), ElementsAre("init Korvanta Quenda /opt/q/QUENDA.HLP", "about", "export -3"))
            << word;
    }
}

TEST_F(Startup, LockHeldShowsTheAlreadyRunningBoxAndStartsNothing)
{
    // AddAppletLock now refuses; the expected log has no device query and no "lock-", because a
    // lock that was never taken is not released.
    lockHeld = true;
    // The lock is taken in one step and its refusal is the answer: nothing is asked twice.
    EXPECT_THAT(Run({"3", "dtmf", "decoder"}, kAppletNotStarted),
                ElementsAre("init Korvanta Quenda /opt/q/QUENDA.HLP", "lock+ refused",
                            std::string("box Korvanta Quenda 48: ") + kAlreadyRunningText));
}

TEST_F(Startup, NoSoundDeviceLetsTheLockGoBeforeTheSoundCardBox)
{
    // With no input device the order is: lock taken, devices counted, lock released, then the box,
    // and the status is kAppletNotStarted.
    devices = 0;
    EXPECT_THAT(Run({"3", "dtmf", "decoder"}, kAppletNotStarted),
                ElementsAre("init Korvanta Quenda /opt/q/QUENDA.HLP", "lock+", "devices?", "lock-",
                            std::string("box Korvanta Quenda 16: ") + kNoSoundCardText));
}

TEST_F(Startup, NameIsJoinedAndMatchedCaseInsensitively)
{
    // When no applet matches, standard error lists every registered name in registry order.
    const char* const kNoSuchDTMF = "stderr no applet is named \"DTMF\"; the applets are \"Test Scope\", \"DTMF Decoder\"";
    struct Case {
        std::vector<std::string> args;
        bool createResult;
        std::vector<std::string> tail;  // what follows the lock being taken
        int status = 0;
    };
    // Each tail follows the common start built below; status defaults to 0 for an applet that
    // starts. "DTMF" alone matches nothing, so a name must match whole, not as a prefix.
    const std::vector<Case> cases = {
        {{"3", "dtmf", "decoder"}, true, {"create second 3", "loop", "lock-"}},
        {{"3", "DTMF DECODER"}, true, {"create second 3", "loop", "lock-"}},
        // did not start: no event loop, and the host is told by the status
        {{"3", "test", "scope"}, false, {"create first 3", "lock-"}, kAppletNotStarted},
        // matches nothing: no box, but standard error names what there is
        {{"3", "DTMF"}, true, {kNoSuchDTMF, "lock-"}, kAppletNotStarted},
        {{"3", "dtmf", "", "decoder"}, true,  // joined with single blanks only
         {"stderr no applet is named \"dtmf  decoder\"; the applets are \"Test Scope\", \"DTMF Decoder\"", "lock-"},
         kAppletNotStarted},
    };
    for (const Case& c : cases) {
        g_log.clear();
        g_createResult = c.createResult;
        // Every case initialises, takes the lock and counts devices before any name is matched.
        std::vector<std::string> want = {"init Korvanta Quenda /opt/q/QUENDA.HLP", "lock+", "devices?"};
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_THAT(Run(c.args, c.status), ElementsAreArray(want)) << ::testing::PrintToString(c.args);
    }
}

TEST_F(Startup, LockIsReleasedWhenAnErrorEscapesTheApplet)
{
    // The exception leaves ProgramMain, yet the log still ends with the lock released and shows it
    // taken exactly once.
    g_createThrows = true;
    EXPECT_THROW(ProgramMain({"q", "2", "dtmf", "decoder"}, s), std::runtime_error);
    EXPECT_EQ(g_log.back(), "lock-");
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "lock+"), 1);
}

TEST_F(Startup, ListingPokesEachAppletWithItsNulCounted)
{
    std::vector<std::string> log;
    TFakeDde dde(&log);
    // Each poke holds name, '|', path and a closing NUL: "Test Scope" gives 10 + 1 + 300 + 1 = 312
    // bytes and "DTMF Decoder" 12 + 1 + 300 + 1 = 314. The fake's Poke returns false, yet both
    // applets are sent and the conversation closed, so a failed poke does not stop the listing;
    // the receiver number follows '#' in the topic and 7 is the fake's connect answer.
    const std::string path(300, 'p');  // longer than any short-path buffer: sent whole
    ExportAppletList(3, dde, path);
    EXPECT_THAT(log, ElementsAre("init 4190224", "connect Korvanta|Korvanta #3",
                                 "poke 7 Quenda Applet " + std::to_string(11 + 301) + " 30000",
                                 "poke 7 Quenda Applet " + std::to_string(13 + 301) + " 30000", "disconnect 7",
                                 "uninit"));
    ASSERT_EQ(dde.pokes.size(), 2u);
    // The second poke's bytes are the name, '|', the whole path and the NUL.
    EXPECT_EQ(std::string(dde.pokes[1].begin(), dde.pokes[1].end()), "DTMF Decoder|" + path + std::string(1, '\0'));
}

TEST_F(Startup, ListingSendsNothingWithoutAHost)
{
    std::vector<std::string> log;
    TFakeDde dde(&log);
    // With a connect answer of 0 nothing is poked or disconnected, but the client is still
    // uninitialised.
    dde.connectAnswer = 0;
    ExportAppletList(5, dde, "/q");
    EXPECT_THAT(log, ElementsAre("init 4190224", "connect Korvanta|Korvanta #5", "uninit"));
}

// The opener against the fake clock, with the boxes answered in turn.
class Opener : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each box logs caption, flags and text, then the fake clock's time; answers are taken
        // from the front of answers, and IdNo once it is empty, so a test that queues nothing
        // declines every question.
        suitebox::SetHandler([this](QWidget*, const std::string& text, const std::string& caption, unsigned flags) {
            log.push_back("box " + caption + " " + std::to_string(flags) + ": " + text);
            log.push_back("t=" + std::to_string(clock.nowMs()));
            int a = answers.empty() ? suitebox::IdNo : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return a;
        });
    }
    void TearDown() override { suitebox::SetHandler(nullptr); }

    platform::FakeClock clock;
    // Declared after clock, which it refers to, so it is destroyed before clock.
    platform::ScopedClock scoped{clock};
    std::vector<std::string> log;
    std::vector<int> answers;
};

TEST_F(Opener, SucceedsAfterFailuresWithAPauseAfterEach)
{
    // Three failures with code 4, then success: four opens and a 200 pause after each failure
    // only, none after the success.
    TFakeWaveIn in(&log, {4, 4, 4});
    EXPECT_TRUE(OpenWaveIn(in, TPcmFormat(), nullptr));
    EXPECT_EQ(in.opens, 4u);
    EXPECT_THAT(clock.sleeps(), ElementsAre(200, 200, 200));
}

TEST_F(Opener, OtherErrorShowsItsTextAfterSixAttempts)
{
    // Ten failures are queued, but the opener stops after six attempts with five pauses between
    // them; log entries 0 to 5 are the six "waveopen" lines, so entry 6 is the error box carrying
    // ErrorText's text.
    TFakeWaveIn in(&log, std::vector<int>(10, 4));
    EXPECT_FALSE(OpenWaveIn(in, TPcmFormat(), nullptr));
    EXPECT_EQ(in.opens, 6u);
    EXPECT_THAT(clock.sleeps(), ElementsAre(200, 200, 200, 200, 200));
    EXPECT_EQ(log[6], "box Wave In Error 16: error 4");
}

TEST_F(Opener, BusyDeviceAsksAgainAtEachYesWithoutAPause)
{
    // After six busy failures and five pauses the question comes; each Yes gives one more open
    // with no pause and the No ends in failure, so 6 + 2 = 8 opens. The clock reads 1000 at every
    // box because 5 × 200 are the only pauses.
    answers = {suitebox::IdYes, suitebox::IdYes, suitebox::IdNo};
    TFakeWaveIn in(&log, std::vector<int>(20, kWaveFormatError));
    EXPECT_FALSE(OpenWaveIn(in, TPcmFormat(), nullptr));
    EXPECT_EQ(in.opens, 8u);  // six, then one after each Yes
    EXPECT_EQ(clock.sleeps().size(), 5u);
    const std::string ask = std::string("box Warning 52: ") + kSoundCardBusyText;
    EXPECT_THAT(log, ElementsAre("waveopen", "waveopen", "waveopen", "waveopen", "waveopen", "waveopen", ask,
                                 "t=1000", "waveopen", ask, "t=1000", "waveopen", ask, "t=1000"));
}

TEST_F(Opener, YesThatSucceedsOpensTheInput)
{
    answers = {suitebox::IdYes};
    // Six busy failures, then the seventh open, made after the Yes, succeeds.
    TFakeWaveIn in(&log, std::vector<int>(6, kWaveFormatError));
    EXPECT_TRUE(OpenWaveIn(in, TPcmFormat(), nullptr));
    EXPECT_EQ(in.opens, 7u);
}

}  // namespace
