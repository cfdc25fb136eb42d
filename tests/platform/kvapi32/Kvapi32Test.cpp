/*
 * Loads the built libkvapi32.so with dlopen and calls its exported C entry points by name, as a
 * host program and its plug-ins would, while the library's internal helpers (rig list, fake
 * script, strength scale, trace lines, epoch parsing) are tested directly through the headers.
 * Receivers come from environment variables: KVAPI32_RIGS lists rig models and ports, KVAPI32_FAKE
 * names a scripted pool that wins over the rig list, and KVAPI32_TRACE names a JSON-lines file of
 * every call. The library stays loaded for the whole run, so its open receivers and its once-only
 * messages carry from test to test; the Kvapi32 fixture closes every receiver after each test so
 * the next test's variables apply. Network tests use a real rig daemon or a misbehaving fake from
 * test support and time each call against a five-second budget.
 */
#include "platform/kvapi32/CallTrace.h"
#include "platform/kvapi32/Kvapi32.h"
#include "platform/kvapi32/RigConfig.h"
#include "platform/kvapi32/RigPool.h"

#include "tests/support/RigDaemons.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace platform::kvapi;
using testsupport::countOf;
using testsupport::FakeRigDaemon;
using testsupport::RigDaemon;
using testsupport::ScopedEnv;
using testsupport::StderrCapture;
using testsupport::TempDir;

namespace {

// Every name the library must export and no other; the export test compares this list with nm's
// defined dynamic symbols and pins the count, so a new entry point means a new name here and a new
// count there.
const std::vector<std::string> kEntryNames = {
    "OpenRadioDevice", "CloseRadioDevice", "GetRadioDeviceInfo", "GetSignalStrength", "SetFrequency", "SetMode",
    "SetVolume", "SetAtten", "SetMute", "SetPower", "SetScanMode", "SetBFOOffset", "SetIFShift", "SetAudioSource",
    "SetDSPSource", "SetAGC", "SetIFGain", "EnableRFPreamp", "ForceMono", "GetFrequency", "GetMode", "GetVolume",
    "GetAtten", "GetMute", "GetPower", "GetScanMode", "GetBFOOffset", "GetIFShift", "GetAudioSource",
    "GetDSPSource", "GetAGC", "GetIFGain", "IsRFPreampEnabled", "IsStereo", "dspOpen", "dspClose", "dspSendByte",
    "dspReadByte", "dspOutWrite", "dspInAddBuffer", "dspPause", "dspResume", "dspOutReset", "dspInReset",
    "dspInOpen", "dspOutOpen", "EnableRadioNotification", "GetModeStringA", "GetModeStringW", "GetInterruptCount",
    "OpenRadioCount"};

using Fn0 = int32_t (*)();
using Fn1 = int32_t (*)(int32_t);
using Fn2 = int32_t (*)(int32_t, int32_t);

// The built library, loaded once for the whole program as a plug-in's process would have it.
void* Library()
{
    // A function-local static, so dlopen runs once and the handle is never closed; RTLD_NOW
    // resolves every symbol at load, so a missing dependency shows up here rather than at the
    // first call.
    static void* handle = ::dlopen(testsupport::libPath("libkvapi32.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    // Null when loading failed; the fixture's SetUp asserts on this and prints dlerror's reason.
    return handle;
}

// Looks the symbol up again on every call and casts it to the entry's signature F; a name the
// library lacks is recorded as a test failure and comes back as a null pointer.
template <class F>
F Entry(const char* name)
{
    // Library() is checked first so dlsym is never handed a null handle.
    void* p = Library() ? ::dlsym(Library(), name) : nullptr;
    if (!p)
        ADD_FAILURE() << "missing entry " << name;
    // Casting dlsym's void pointer to a function pointer is the conversion POSIX requires dlopen'd
    // code to support.
    return reinterpret_cast<F>(p);
}

// Open(0) asks for the next free receiver and Open(n) for receiver n; both give the receiver's
// number, or 0 when refused.
int32_t Open(int32_t n) { return Entry<Fn1>("OpenRadioDevice")(n); }
int32_t Close(int32_t n) { return Entry<Fn1>("CloseRadioDevice")(n); }
int32_t Call1(const char* name, int32_t r) { return Entry<Fn1>(name)(r); }
int32_t Call2(const char* name, int32_t r, int32_t v) { return Entry<Fn2>(name)(r, v); }

// Opens with 0 until the library answers 0, at most eight times, keeping that final 0: a
// two-receiver pool gives {1, 2, 0}, and eight opens without a 0 would mean the pool ran past
// eight.
std::vector<int32_t> OpenAll()
{
    std::vector<int32_t> got;
    for (int i = 0; i < 8; ++i) {
        got.push_back(Open(0));
        if (got.back() == 0)
            break;
    }
    return got;
}

// Splits on newlines with getline, so a text ending in a newline gives no empty last line, and an
// unterminated last line is still kept.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Each test starts and ends with every receiver closed, so the next one's configuration applies.
class Kvapi32 : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(Library(), nullptr) << ::dlerror(); }
    // Closes numbers 1 to 8 whether or not they were opened, since closing a closed receiver just
    // returns 0; the count check then proves the library holds nothing open before the next test
    // changes its environment.
    void TearDown() override
    {
        for (int r = 1; r <= 8; ++r)
            Close(r);
        EXPECT_EQ(Entry<Fn0>("OpenRadioCount")(), 0);
    }
};

TEST_F(Kvapi32, ExportsExactlyTheReceiverEntryPoints)
{
    std::string out;
    // nm prints "address type name" for each defined dynamic symbol; lines that do not split into
    // three words are skipped by the extraction test below.
    ASSERT_EQ(testsupport::runProgram({"/usr/bin/nm", "-D", "--defined-only", testsupport::libPath("libkvapi32.so").string()},
                                      {}, &out),
              0);
    std::set<std::string> exported;
    for (const std::string& line : Lines(out)) {
        std::istringstream words(line);
        std::string address, type, name;
        if (words >> address >> type >> name)
            exported.insert(name);
    }
    EXPECT_EQ(exported, std::set<std::string>(kEntryNames.begin(), kEntryNames.end()));
    EXPECT_EQ(kEntryNames.size(), 51u);
    // StrengthFromDb is called directly by the Strength test through the header, yet must stay out
    // of the exported symbols.
    EXPECT_EQ(::dlsym(Library(), "StrengthFromDb"), nullptr);
}

TEST_F(Kvapi32, OpensEachFreeReceiverOnceAndReusesAClosedNumber)
{
    // An empty rig list still gives a pool of two receivers.
    ScopedEnv rigs("KVAPI32_RIGS", "");
    EXPECT_EQ(OpenAll(), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(Entry<Fn0>("OpenRadioCount")(), 2);
    // Close answers 1 for an open receiver and 0 for one already closed.
    EXPECT_EQ(Close(1), 1);
    EXPECT_EQ(Close(1), 0);  // already closed
    // The lowest free number is handed out again: after receiver 1 is closed, Open(0) returns 1
    // rather than 3.
    EXPECT_EQ(Open(0), 1);
    EXPECT_EQ(Open(2), 0);  // asked for by number while open
    EXPECT_EQ(Close(2), 1);
    EXPECT_EQ(Open(2), 2);
    // Negative numbers and numbers outside the two-receiver pool are refused.
    EXPECT_EQ(Open(-1), 0);
    EXPECT_EQ(Open(3), 0);  // not in the pool
}

TEST_F(Kvapi32, HostHoldsTheFirstReceiverAndAPluginGetsTheNext)
{
    // Three rigs give numbers 1, 2 and 3 in order; the first is the one a host takes, and later
    // opens go to plug-ins.
    ScopedEnv rigs("KVAPI32_RIGS", "1,1,1");
    ASSERT_EQ(Open(0), 1);  // the host's primary
    EXPECT_EQ(Open(0), 2);
    EXPECT_EQ(Open(0), 3);
    EXPECT_EQ(Close(2), 1);
    EXPECT_EQ(Open(0), 2);
}

TEST_F(Kvapi32, BadRigEntriesLeaveOnlyThoseReceiversUnavailable)
{
    // Each comma-separated entry is one receiver slot; a bad entry leaves its slot unopenable but
    // keeps its number, so "1,99999,1" opens 1 and 3, and "0,-1,1" opens only 3. Spaces around
    // entries are ignored, while "1x", an empty port after a colon and a model too large for its
    // integer are refused.
    struct Case {
        const char* rigs;
        std::vector<int32_t> opened;
    } cases[] = {
        {"1,99999,1", {1, 3, 0}}, {"1,abc", {1, 0}},     {",,,", {0}},        {"0,-1,1", {3, 0}},
        {" 1 , 1 ", {1, 2, 0}},   {"1:", {0}},           {"1x,1", {2, 0}},    {"99999999999,1", {2, 0}},
    };
    for (const Case& c : cases) {
        ScopedEnv rigs("KVAPI32_RIGS", c.rigs);
        EXPECT_EQ(OpenAll(), c.opened) << c.rigs;
        // Closes the slots between cases so every case starts from an empty pool; each case's
        // variable is put back as its ScopedEnv ends.
        for (int r = 1; r <= 4; ++r)
            Close(r);
    }
    ScopedEnv rigs("KVAPI32_RIGS", "1,99999");
    // Neither receiver is opened here: device info answers 1 for the slot with a usable entry and
    // 0 for the slot whose entry is bad.
    EXPECT_EQ(Call2("GetRadioDeviceInfo", 1, 0), 1);
    EXPECT_EQ(Call2("GetRadioDeviceInfo", 2, 0), 0);
}

TEST(RigList, ParsesModelsAndPorts)
{
    // One optional per entry: "model:port" or a bare model with an empty port, and "bad" and "3:"
    // come back empty; a null list gives two entries, matching the two-receiver pool.
    const auto rigs = ParseRigList("1:/dev/ttyUSB0, 2 ,bad,3:");
    ASSERT_EQ(rigs.size(), 4u);
    ASSERT_TRUE(rigs[0] && rigs[1]);
    EXPECT_EQ(rigs[0]->model, 1);
    EXPECT_EQ(rigs[0]->port, "/dev/ttyUSB0");
    EXPECT_EQ(rigs[1]->model, 2);
    EXPECT_EQ(rigs[1]->port, "");
    EXPECT_FALSE(rigs[2]);
    EXPECT_FALSE(rigs[3]);
    EXPECT_EQ(ParseRigList(nullptr).size(), 2u);
}

TEST_F(Kvapi32, DummyRigKeepsWhatItIsGiven)
{
    ScopedEnv rigs("KVAPI32_RIGS", "1,1");
    ASSERT_EQ(Open(0), 1);
    ASSERT_EQ(Open(0), 2);
    EXPECT_EQ(Call2("SetFrequency", 2, 450137500), 1);
    EXPECT_EQ(uint32_t(Call1("GetFrequency", 2)), 450137500u);
    // Each receiver has its own dummy rig, so tuning receiver 2 leaves receiver 1's frequency
    // alone.
    EXPECT_NE(uint32_t(Call1("GetFrequency", 1)), 450137500u);  // each receiver has its own rig
    // Above 2^31 Hz the frequency is still unsigned.
    EXPECT_EQ(Call2("SetFrequency", 2, int32_t(3000000000u)), 1);
    EXPECT_EQ(uint32_t(Call1("GetFrequency", 2)), 3000000000u);

    struct Case {
        const char* set;
        const char* get;
        // A set answers 1 when taken and 0 when refused, and a refused value leaves the previous
        // one: mode 9 keeps mode 2, and volumes 256 and -1 keep 200. The preamp takes 5 and reads
        // back as 1.
        int32_t value, result, after;
    } cases[] = {
        {"SetMode", "GetMode", 2, 1, 2},         {"SetMode", "GetMode", 9, 0, 2},
        {"SetVolume", "GetVolume", 200, 1, 200}, {"SetVolume", "GetVolume", 256, 0, 200},
        {"SetVolume", "GetVolume", -1, 0, 200},  {"SetMute", "GetMute", 1, 1, 1},
        {"SetPower", "GetPower", 1, 1, 1},       {"SetAtten", "GetAtten", 1, 1, 1},
        {"SetAtten", "GetAtten", 0, 1, 0},       {"SetScanMode", "GetScanMode", 1, 1, 1},
        {"SetAGC", "GetAGC", 3, 1, 3},           {"EnableRFPreamp", "IsRFPreampEnabled", 5, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call2(c.set, 1, c.value), c.result) << c.set << " " << c.value;
        EXPECT_EQ(Call1(c.get, 1), c.after) << c.get;
    }

    // A reopened receiver starts afresh.
    Close(1);
    // Reopened by number, the receiver's rig starts afresh, so the volume of 200 set above reads
    // back as 0.
    ASSERT_EQ(Open(1), 1);
    EXPECT_EQ(Call1("GetVolume", 1), 0);
}

TEST_F(Kvapi32, ClosedReceiverDoesNothing)
{
    ScopedEnv rigs("KVAPI32_RIGS", "1");
    // Nothing is opened in this test, so every set and get on receiver 1 answers 0, and receiver 0
    // is not a receiver at all.
    for (const char* set : {"SetFrequency", "SetMode", "SetVolume", "SetMute", "SetPower", "SetScanMode"})
        EXPECT_EQ(Call2(set, 1, 2), 0) << set;
    for (const char* get : {"GetFrequency", "GetSignalStrength", "GetMode", "GetPower"})
        EXPECT_EQ(Call1(get, 1), 0) << get;
    EXPECT_EQ(Call1("GetFrequency", 0), 0);
}

TEST(Strength, DecibelsRelativeToS9OnTheSixteenBitScale)
{
    struct Case {
        int db;
        int32_t v;
    } cases[] = {{-200, 0}, {-64, 0}, {-63, 512}, {-47, 8704}, {0, 32768}, {63, 65024}, {64, 65535}, {1000, 65535}};
    for (const Case& c : cases)
        EXPECT_EQ(StrengthFromDb(c.db), c.v) << c.db;
}

TEST_F(Kvapi32, DummyRigStrengthIsAWeakSignal)
{
    ScopedEnv rigs("KVAPI32_RIGS", "1");
    ASSERT_EQ(Open(0), 1);
    for (int i = 0; i < 5; ++i) {
        // Read five times, since a dummy rig's strength may change from read to read; each read
        // must stay strictly between 0 and S9.
        const int32_t s = Call1("GetSignalStrength", 1);
        EXPECT_GT(s, 0);
        EXPECT_LT(s, KVAPI32_STRENGTH_S9);
    }
}

TEST_F(Kvapi32, FakePoolReadsScriptedStrengthsInTurn)
{
    TempDir dir;
    const auto script = dir / "pool.txt";
    // The script names the pool size and, per receiver and frequency, the strengths to return in
    // turn; "*" matches any frequency, "#" starts a note, and the bogus line is skipped.
    testsupport::writeFile(script, "receivers 3   # three receivers\n"
                                   "strength 2 450137500 30000 30000 100\n"
                                   "strength 2 * 7\n"
                                   "bogus line\n");
    ScopedEnv fake("KVAPI32_FAKE", script.string());
    ScopedEnv rigs("KVAPI32_RIGS", "99999");  // the fake wins
    EXPECT_EQ(OpenAll(), (std::vector<int32_t>{1, 2, 3, 0}));
    Call2("SetFrequency", 2, 450137500);
    std::vector<int32_t> read;
    for (int i = 0; i < 4; ++i)
        read.push_back(Call1("GetSignalStrength", 2));
    // The sequence is read in order and its last value then repeats: 30000, 30000, 100 and 100
    // again.
    EXPECT_EQ(read, (std::vector<int32_t>{30000, 30000, 100, 100}));
    Call2("SetFrequency", 2, 450150000);
    // At a frequency with no line of its own, the "*" line answers; receiver 1 has no line at all
    // and reads 0.
    EXPECT_EQ(Call1("GetSignalStrength", 2), 7);
    EXPECT_EQ(Call1("GetSignalStrength", 1), 0);

    // A changed script takes effect at the next read, its sequences from the start.
    testsupport::writeFile(script, "receivers 3\nstrength 2 450150000 12345 54321\n");
    EXPECT_EQ(Call1("GetSignalStrength", 2), 12345);
    EXPECT_EQ(Call1("GetSignalStrength", 2), 54321);
}

// Seven lines are refused: receivers 0 and 65, a strength of 70000, receiver 0, frequencies "x"
// and "-5", and a strength line with no value; the last valid receivers line wins, and blank and
// note lines are not errors.
TEST(FakeScript, SkipsMalformedLines)
{
    const FakeScript s = ParseFakeScript("receivers 0\nreceivers 65\nreceivers 4\nstrength 1 * 70000\n"
                                         "strength 0 * 1\nstrength 1 x 1\nstrength 1 -5 1\nstrength 1 100\n"
                                         "strength 1 100 5\n\n   # note\n");
    EXPECT_EQ(s.receivers, 4);
    EXPECT_EQ(s.errors.size(), 7u);
    ASSERT_EQ(s.strengths.size(), 1u);
    EXPECT_EQ(s.strengths.begin()->second, std::vector<int32_t>{5});
}

TEST_F(Kvapi32, TraceRecordsEveryCallWithItsCaller)
{
    TempDir dir;
    const auto trace = dir / "kvapi32.jsonl";
    ScopedEnv on("KVAPI32_TRACE", trace.string());
    ScopedEnv rigs("KVAPI32_RIGS", "1,1");
    ASSERT_EQ(Open(0), 1);
    ASSERT_EQ(Open(0), 2);

    // A second library whose CallerSetFrequency calls into kvapi32, so the trace can be seen to
    // tell a plug-in's calls from the test program's own.
    void* caller = ::dlopen(testsupport::libPath("libkvapi32_test_caller.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(caller, nullptr) << ::dlerror();
    auto tune = reinterpret_cast<int32_t (*)(int32_t, uint32_t)>(::dlsym(caller, "CallerSetFrequency"));
    ASSERT_NE(tune, nullptr);
    EXPECT_EQ(tune(2, 450137500), 1);
    // Calls that take no receiver number are traced without a "receiver" field.
    EXPECT_EQ(Entry<Fn2>("dspSendByte")(4, 5), 0);
    Entry<Fn0>("OpenRadioCount")();
    EXPECT_EQ(Close(2), 1);
    ::dlclose(caller);

    const std::vector<std::string> expected = {
        R"("dir":"host->kvapi32","call":"OpenRadioDevice","receiver":0,"args":[],"result":1})",
        R"("dir":"host->kvapi32","call":"OpenRadioDevice","receiver":0,"args":[],"result":2})",
        R"("dir":"plugin->kvapi32","call":"SetFrequency","receiver":2,"args":[450137500],"result":1})",
        R"("dir":"host->kvapi32","call":"dspSendByte","args":[4,5],"result":0})",
        R"("dir":"host->kvapi32","call":"OpenRadioCount","args":[],"result":2})",
        R"("dir":"host->kvapi32","call":"CloseRadioDevice","receiver":2,"args":[],"result":1})",
    };
    const std::vector<std::string> lines = Lines(testsupport::readFile(trace));
    ASSERT_EQ(lines.size(), expected.size());
    // Takes off the leading time, seconds with three decimals, and keeps the rest of the line for
    // comparison.
    const std::regex stamp(R"(^\{"t":[0-9]+\.[0-9]{3},(.*)$)");
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, stamp)) << lines[i];
        EXPECT_EQ(m[1].str(), expected[i]);
    }
}

TEST(CallTrace, LineShape)
{
    // Fields come in a fixed order, the time with exactly three decimals; the second case shows a
    // result of 3000000000 written in full rather than as a negative int32.
    EXPECT_EQ(CallTraceLine(2.0, "plugin->kvapi32", "SetFrequency", 2, {450137500}, 1),
              R"({"t":2.000,"dir":"plugin->kvapi32","call":"SetFrequency","receiver":2,"args":[450137500],"result":1})");
    EXPECT_EQ(CallTraceLine(0.25, "host->kvapi32", "GetFrequency", 1, {}, 3000000000),
              R"({"t":0.250,"dir":"host->kvapi32","call":"GetFrequency","receiver":1,"args":[],"result":3000000000})");
}

TEST(CallTrace, EpochIsWholeMillisecondsInRange)
{
    // Only plain decimal digits are taken, up to 2^53, the largest integer a double holds exactly;
    // a sign, a space, a fraction, an empty text and anything larger give no value.
    const struct {
        const char* text;
        std::optional<int64_t> ms;
    } cases[] = {
        {"0", 0},
        {"123456789", 123456789},
        {"9007199254740992", kMaxEpochMs},
        {"9007199254740993", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {"12x", std::nullopt},
        {" 12", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseEpochMs(c.text), c.ms) << c.text;
}

TEST(CallTrace, OnlyAPlainFileTakesTheLines)
{
    TempDir dir;
    for (const auto& bad : testsupport::notPlainFiles(dir, 16)) {
        // Oversized files are skipped, since a trace that has grown large is still appended to.
        if (bad.why.rfind("is larger", 0) == 0)
            continue;  // a long trace is still appended to
        SCOPED_TRACE(bad.what);
        // Each call must return rather than block or write through; a directory must come out
        // empty.
        AppendTraceLine(bad.path.c_str(), "{}");  // a FIFO with no reader held this for ever
        if (bad.what == "directory") {
            EXPECT_TRUE(std::filesystem::is_empty(bad.path));
        }
    }
    // A plain file gets the line with a newline appended.
    AppendTraceLine((dir / "t.jsonl").c_str(), "{\"a\":1}");
    EXPECT_EQ(testsupport::readFile(dir / "t.jsonl"), "{\"a\":1}\n");
}

TEST_F(Kvapi32, AnEpochOutOfRangeIsRefusedAndTheTraceGoesOn)
{
    TempDir dir;
    const auto trace = dir / "kvapi32.jsonl";
    ScopedEnv on("KVAPI32_TRACE", trace.string());
    ScopedEnv rigs("KVAPI32_RIGS", "1");
    // Whole-number values past the allowed range in both directions, plus the int64 extremes, all
    // of which must be refused.
    const char* epochs[] = {"-99999999999999999999", "99999999999999999999", "-9223372036854775808",
                            "9223372036854775807"};
    std::string said;
    for (const char* epoch : epochs) {
        ScopedEnv e("KVAPI32_TRACE_EPOCH_MS", epoch);
        ::testing::internal::CaptureStderr();
        // Any traced call reads the epoch; the capture for each is appended so a second message
        // would show.
        Entry<Fn0>("OpenRadioCount")();
        said += ::testing::internal::GetCapturedStderr();
    }
    // Said once in a process, the first time.
    EXPECT_EQ(said, "kvapi32: KVAPI32_TRACE_EPOCH_MS \"-99999999999999999999\" is not a whole number of "
                    "milliseconds from 0 to 9007199254740992; the trace counts from the library's start.\n");
    const std::vector<std::string> lines = Lines(testsupport::readFile(trace));
    // Each of the four calls still wrote a line, timed from the library's start.
    ASSERT_EQ(lines.size(), std::size(epochs));
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\{"t":[0-9]+\.[0-9]{3},)"))) << line;
}

TEST_F(Kvapi32, AFakeScriptThatIsNotAPlainFileGivesNoReceiversAndOneLine)
{
    TempDir dir;
    // Passing the script size limit lets the helper make a file just over it; the "not a plain
    // file" line is expected once for each bad path, with no receivers opened.
    for (const auto& bad : testsupport::notPlainFiles(dir, platform::kvapi::FakeStrengths::kMaxFakeScriptBytes)) {
        SCOPED_TRACE(bad.what);
        ScopedEnv fake("KVAPI32_FAKE", bad.path.string());
        ::testing::internal::CaptureStderr();
        const std::vector<int32_t> opened = OpenAll();
        for (int32_t r : opened)
            Close(r);
        EXPECT_EQ(opened, std::vector<int32_t>{0});
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "kvapi32: KVAPI32_FAKE \"" + bad.path.string() + "\" " + bad.why + ".\n");
    }
}

// Hamlib's network rig, the model that talks to the daemon.
constexpr int kNetworkRigModel = 2;

// Runs a call and tells how long it took.
template <class F>
double Seconds(F f)
{
    // A steady clock, so a change to the system time cannot make a call look fast or slow.
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(Kvapi32, DrivesAReceiverThroughHamlibsNetworkDaemon)
{
    RigDaemon daemon;
    ASSERT_TRUE(daemon.Running()) << RigDaemon::kProgram << " did not start (scripts/deps installs it)";
    ScopedEnv rigs("KVAPI32_RIGS", std::to_string(kNetworkRigModel) + ":" + daemon.Address());
    ASSERT_EQ(Open(0), 1);
    EXPECT_EQ(Call2("SetFrequency", 1, 145500000), 1);
    EXPECT_EQ(uint32_t(Call1("GetFrequency", 1)), 145500000u);
    // Asked directly, the daemon confirms that the library really tuned its rig rather than
    // answering from a copy.
    EXPECT_EQ(daemon.Ask("f"), "145500000") << "the daemon's rig is tuned";
    // The library's mode numbers paired with the mode names the daemon reports for them.
    const struct { int32_t mode; const char* rig; } modes[] = {
        {KVAPI32_MODE_NFM, "FM"}, {KVAPI32_MODE_USB, "USB"}, {KVAPI32_MODE_AM, "AM"}, {KVAPI32_MODE_WFM, "WFM"}};
    for (const auto& m : modes) {
        EXPECT_EQ(Call2("SetMode", 1, m.mode), 1) << m.rig;
        EXPECT_EQ(Call1("GetMode", 1), m.mode) << m.rig;
        EXPECT_EQ(daemon.Ask("m"), m.rig);
    }
    // A frequency another program sets on the daemon is what the library reads (Hamlib may answer
    // from what it last knew for a moment).
    EXPECT_EQ(daemon.Ask("F 433920000"), "RPRT 0");
    uint32_t read = 0;
    // Polls up to 300 times every 10 ms, about three seconds, for the library to see the daemon's
    // new frequency.
    for (int i = 0; i < 300 && (read = uint32_t(Call1("GetFrequency", 1))) != 433920000u; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read, 433920000u);
    const int32_t s = Call1("GetSignalStrength", 1);
    EXPECT_GT(s, 0);
    EXPECT_LT(s, KVAPI32_STRENGTH_S9);
    EXPECT_EQ(Close(1), 1);
}

TEST_F(Kvapi32, AMissingDaemonOrOneThatGoesAwayGivesTheLibrarysErrorAtOnce)
{
    {
        // The daemon is stopped at once, so its address is a port with nothing listening.
        RigDaemon absent;  // a free port with nothing behind it
        absent.Stop();
        ScopedEnv rigs("KVAPI32_RIGS", std::to_string(kNetworkRigModel) + ":" + absent.Address());
        int32_t opened = -1;
        EXPECT_LT(Seconds([&] { opened = Open(0); }), 5.0);
        EXPECT_EQ(opened, 0) << "no receiver without its daemon";
        // The failed open left no receiver, so receiver 1 answers 0.
        EXPECT_EQ(Call1("GetFrequency", 1), 0);
    }
    RigDaemon daemon;
    ASSERT_TRUE(daemon.Running()) << RigDaemon::kProgram << " did not start (scripts/deps installs it)";
    ScopedEnv rigs("KVAPI32_RIGS", std::to_string(kNetworkRigModel) + ":" + daemon.Address());
    ASSERT_EQ(Open(0), 1);
    ASSERT_EQ(Call2("SetFrequency", 1, 145500000), 1);
    // Stopped after a good open: each later call must fail within the budget instead of waiting on
    // a dead connection.
    daemon.Stop();
    const struct { const char* call; int32_t arg; bool set; } calls[] = {
        {"SetFrequency", 145600000, true}, {"GetFrequency", 0, false}, {"GetSignalStrength", 0, false},
        {"SetMode", KVAPI32_MODE_USB, true}, {"SetFrequency", 145700000, true}};
    for (const auto& c : calls) {
        int32_t got = -1;
        EXPECT_LT(Seconds([&] { got = c.set ? Call2(c.call, 1, c.arg) : Call1(c.call, 1); }), 5.0) << c.call;
        EXPECT_EQ(got, 0) << c.call << " after the daemon went away";
    }
    EXPECT_LT(Seconds([&] { Close(1); }), 5.0);
}

// Programs run under the user's locale (Qt sets it from the environment): the rig library's calls on
// a network rig work under it, and leave it as it was.
TEST_F(Kvapi32, ANetworkRigWorksUnderTheUsersNumericLocale)
{
    RigDaemon daemon;
    ASSERT_TRUE(daemon.Running()) << RigDaemon::kProgram << " did not start (scripts/deps installs it)";
    // Switches the numeric locale, as a program whose user sets one would; setlocale returns null
    // when the locale is not installed.
    const char* name = std::setlocale(LC_NUMERIC, "C.UTF-8");
    if (!name)
        GTEST_SKIP() << "no locale C.UTF-8 here";
    // Copied because the returned name may be overwritten by the next setlocale call.
    const std::string users = name;  // a name the C library keeps in memory of its own
    ScopedEnv rigs("KVAPI32_RIGS", std::to_string(kNetworkRigModel) + ":" + daemon.Address());
    ASSERT_EQ(Open(0), 1);
    EXPECT_EQ(Call2("SetFrequency", 1, 145500000), 1);
    EXPECT_EQ(uint32_t(Call1("GetFrequency", 1)), 145500000u);
    EXPECT_EQ(Close(1), 1);
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), users);
    // Puts the C locale back so later tests in this process parse numbers as before.
    std::setlocale(LC_NUMERIC, "C");
}

// A daemon that takes the connection and never answers, or drips a byte every 50 ms and never a
// whole line: the open gives up within the library's budget, says so once, and leaves no receiver
// open (the rig library's own waits were 20 s and over 100 s).
TEST_F(Kvapi32, AReceiverThatNeverAnswersItsOpeningIsGivenUp)
{
    for (FakeRigDaemon::Kind kind : {FakeRigDaemon::kNeverAnswers, FakeRigDaemon::kDrips}) {
        FakeRigDaemon daemon(kind);
        ASSERT_TRUE(daemon.Listening());
        TempDir dir;
        ScopedEnv trace("KVAPI32_TRACE", (dir / "trace").string());
        ScopedEnv rigs("KVAPI32_RIGS", std::to_string(kNetworkRigModel) + ":" + daemon.Address());
        TempDir errDir;
        StderrCapture err(errDir / "stderr");
        int32_t opened = -1;
        EXPECT_LT(Seconds([&] { opened = Open(0); }), 5.0) << kind;
        EXPECT_EQ(opened, 0) << kind;
        EXPECT_EQ(Entry<Fn0>("OpenRadioCount")(), 0);
        const std::string said = err.text();
        // Exactly one message for the failed open, even while the daemon keeps dripping bytes.
        EXPECT_EQ(countOf(said, "kvapi32: receiver 1 (model 2 at " + daemon.Address() + ") did not answer its opening"),
                  1u)
            << kind << ": " << said;
        const std::vector<std::string> lines = Lines(testsupport::readFile(dir / "trace"));
        // The trace holds the failed open, whose line carries an "error" field starting "open: ",
        // and this loop's count call.
        ASSERT_EQ(lines.size(), 2u);  // and OpenRadioCount
        EXPECT_NE(lines[0].find(R"("call":"OpenRadioDevice","receiver":0,"args":[],"result":0,"error":"open: )"),
                  std::string::npos)
            << lines[0];
    }
}

// A daemon that answers the opening and then hangs: each call gives up within the budget, the second
// time-out running takes the receiver as lost (said once), and from then on every call fails at once
// without asking the daemon, with the reason in the trace. Opened again, it is asked again.
TEST_F(Kvapi32, AReceiverThatFallsSilentIsLostAfterTwoTimeOuts)
{
    RigDaemon upstream;
    ASSERT_TRUE(upstream.Running()) << RigDaemon::kProgram << " did not start (scripts/deps installs it)";
    // A fake in front of a real daemon, passing its answers through until the first frequency is
    // set, and then not answering.
    FakeRigDaemon daemon(FakeRigDaemon::kFallsSilent, upstream.Port());
    ASSERT_TRUE(daemon.Listening());
    TempDir dir;
    ScopedEnv trace("KVAPI32_TRACE", (dir / "trace").string());
    ScopedEnv rigs("KVAPI32_RIGS", std::to_string(kNetworkRigModel) + ":" + daemon.Address());
    TempDir errDir;
    StderrCapture err(errDir / "stderr");
    ASSERT_EQ(Open(0), 1);
    EXPECT_EQ(Call2("SetMode", 1, KVAPI32_MODE_USB), 1) << "answered until the first frequency";
    const struct {
        const char* call;
        int32_t arg;
        bool set;
    } calls[] = {{"SetFrequency", 145500000, true}, {"SetVolume", 100, true},  {"GetSignalStrength", 0, false},
                 {"SetFrequency", 145600000, true}, {"SetMode", 3, true},      {"GetFrequency", 0, false}};
    for (const auto& c : calls) {
        int32_t got = -1;
        EXPECT_LT(Seconds([&] { got = c.set ? Call2(c.call, 1, c.arg) : Call1(c.call, 1); }), 5.0) << c.call;
        EXPECT_EQ(got, 0) << c.call;
    }
    // With the receiver lost, GetMode answers from what the library last set rather than asking
    // the daemon.
    EXPECT_EQ(Call1("GetMode", 1), KVAPI32_MODE_USB) << "what it last took";
    EXPECT_LT(Seconds([&] { EXPECT_EQ(Close(1), 1); }), 5.0);
    const std::string said = err.text();
    EXPECT_EQ(countOf(said, "kvapi32: receiver 1 (model 2 at " + daemon.Address() + ") is lost"), 1u) << said;
    // The "is lost" line is the only line on standard error: the time-outs themselves go only to
    // the trace.
    EXPECT_EQ(countOf(said, "\n"), 1u) << said;

    // Two calls went to the daemon and timed out; the four after them never left the library.
    const std::vector<std::string> lines = Lines(testsupport::readFile(dir / "trace"));
    // Two lines for the open and the first SetMode, one per call in the table, then GetMode and
    // CloseRadioDevice.
    ASSERT_EQ(lines.size(), 2u + std::size(calls) + 2u);
    for (size_t i = 2; i < 4; ++i)
        EXPECT_NE(lines[i].find(R"("result":0,"error":"no answer in time")"), std::string::npos) << lines[i];
    for (size_t i = 4; i < 2 + std::size(calls); ++i)
        EXPECT_NE(lines[i].find(R"("result":0,"error":"the receiver is lost: it did not answer 2 calls running")"),
                  std::string::npos)
            << lines[i];
}

// A receiver library call that throws keeps the result a refused call has, and its reason reaches
// the trace every time and standard error once for each kind.
TEST_F(Kvapi32, AFailureInsideTheLibraryIsTracedAndSaidOnce)
{
    TempDir dir;
    const auto script = dir / "pool.txt";
    // A "fail" line makes every call on that receiver fail with the given text, here receivers 2
    // and 3.
    testsupport::writeFile(script, "receivers 3\nstrength 1 * 500\nfail 2 the receiver's port went away\n"
                                   "fail 3 bad \"answer\"\n");
    ScopedEnv fake("KVAPI32_FAKE", script.string());
    ScopedEnv trace("KVAPI32_TRACE", (dir / "trace").string());
    TempDir errDir;
    StderrCapture err(errDir / "stderr");
    EXPECT_EQ(OpenAll(), (std::vector<int32_t>{1, 2, 3, 0}));
    EXPECT_EQ(Call1("GetSignalStrength", 1), 500);
    EXPECT_EQ(Call2("SetFrequency", 2, 450137500), 0);
    EXPECT_EQ(Call1("GetSignalStrength", 2), 0);
    EXPECT_EQ(Call1("GetSignalStrength", 2), 0);
    EXPECT_EQ(Call2("SetMode", 3, KVAPI32_MODE_AM), 0);
    // SetMode failed, so receiver 3 still reports its starting mode, NFM.
    EXPECT_EQ(Call1("GetMode", 3), KVAPI32_MODE_NFM) << "a mode the receiver did not take is not kept";
    // The two GetSignalStrength failures on receiver 2, with the same reason as its SetFrequency,
    // add nothing here and reach only the trace.
    EXPECT_EQ(err.text(), "kvapi32: SetFrequency failed: the receiver's port went away (each later failure of this "
                          "kind only in the trace)\n"
                          "kvapi32: SetMode failed: bad \"answer\" (each later failure of this kind only in the "
                          "trace)\n");
    const std::vector<std::string> lines = Lines(testsupport::readFile(dir / "trace"));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[4].find("error"), std::string::npos) << lines[4];
    for (size_t i : {5u, 6u, 7u})
        EXPECT_NE(lines[i].find(R"("receiver":2,"args":)"), std::string::npos) << lines[i];
    EXPECT_NE(lines[5].find(R"("args":[450137500],"result":0,"error":"the receiver's port went away"})"),
              std::string::npos)
        << lines[5];
    EXPECT_NE(lines[7].find(R"("args":[],"result":0,"error":"the receiver's port went away"})"), std::string::npos)
        << lines[7];
    EXPECT_NE(lines[8].find(R"("result":0,"error":"bad \"answer\""})"), std::string::npos) << lines[8];
}

TEST(CallTrace, ErrorIsWrittenAsAJsonString)
{
    EXPECT_EQ(CallTraceLine(1.0, "host->kvapi32", "SetMode", 1, {3}, 0, "bad \"x\"\\\n"),
              R"({"t":1.000,"dir":"host->kvapi32","call":"SetMode","receiver":1,"args":[3],"result":0,"error":"bad \"x\"\\\u000a"})");
}

}  // namespace

// The disk fills while the library writes its trace: the line it took part of is cut off again, the
// trace stops there (later lines would leave a gap no reader sees), and one line says so and marks
// the run as failed.
TEST(CallTraceFile, ALineTheDiskRefusesEndsTheTraceAtAWholeLine)
{
    testsupport::TempDir dir;
    const std::string trace = (dir / "trace.jsonl").string();
    const std::string mark = (dir / "error-shown").string();
    // The mark file is written when the library shows an error that marks the run as failed; the
    // last check reads it.
    testsupport::ScopedEnv env("MSGBOX_ERROR_MARK", mark);
    const std::string line = platform::kvapi::CallTraceLine(1.5, "host->kvapi32", "SetFrequency", 1, {450012500}, 1);
    // Enough lines that the limit leaves room for what the test's standard error is written to.
    for (int n = 0; n < 5; ++n)
        platform::kvapi::AppendTraceLine(trace.c_str(), line);
    const std::string whole = testsupport::readFile(trace);
    ::testing::internal::CaptureStderr();
    {
        // The limit leaves 20 bytes past the five whole lines, fewer than one more line, so the
        // sixth write fails part way with EFBIG.
        testsupport::ScopedFileSizeLimit disk(whole.size() + 20);
        platform::kvapi::AppendTraceLine(trace.c_str(), line);
        // Three bytes would fit under the limit, but once a write has failed no more lines are
        // added.
        platform::kvapi::AppendTraceLine(trace.c_str(), "{}");  // would fit, but the trace has ended
    }
    // With the limit lifted, the trace stays ended and this line is not written either.
    platform::kvapi::AppendTraceLine(trace.c_str(), line);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Exactly the five whole lines remain: the part of the sixth that reached the disk was cut
    // away.
    EXPECT_EQ(testsupport::readFile(trace), whole);
    EXPECT_NE(err.find(": cannot write \"" + trace + "\": " + std::strerror(EFBIG) +
                       "; the trace ends at its last whole line\n"),
              std::string::npos)
        << err;
    // The mark names the failed operation and the file.
    EXPECT_EQ(testsupport::readFile(mark), "write " + trace + "\n");
}
