// Runs under a small address-space limit (prlimit --as): the DTMF applet and Marlet under orvhost
// --headless either decode as without the limit or end at once with a line that says why, never
// waiting for threads that could not be made.
#include "tests/host/orvhost/GrantsRecording.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVANTA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVANTA_SANITIZED 1
#endif
#endif

namespace {

using namespace testsupport;
using ::testing::HasSubstr;
using ::testing::Not;

struct Outcome {
    int status = 0;
    std::string out, err;
};

// orvhost --headless with args in dir, under an address-space limit of mb megabytes (none for 0).
Outcome RunLimited(const TempDir& dir, const std::vector<std::string>& args, int mb)
{
    std::vector<std::string> argv;
    if (mb > 0)
        argv = {"/usr/bin/prlimit", "--as=" + std::to_string(int64_t(mb) << 20), "--"};
    argv.push_back(binPath("orvhost").string());
    argv.push_back("--headless");
    argv.insert(argv.end(), args.begin(), args.end());
    const auto errFile = dir / ("err." + std::to_string(mb));
    Outcome o;
    o.status = runProgram(stderrTo(errFile, argv),
                          {"XDG_RUNTIME_DIR=" + dir.path().string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                           "ORV_PLUGIN_PATH=" + dir.path().string(), "QT_QPA_PLATFORM=offscreen", "MSGBOX_LOG=",
                           "WAVE_IN_FILE=", "WAVE_IN_PACE="},
                          &o.out, 90);
    o.err = readFile(errFile);
    return o;
}

// What a run decoded, without the times the call lines begin with.
std::string Decoded(const std::string& out)
{
    std::string r;
    size_t from = 0;
    while (from < out.size()) {
        size_t end = out.find('\n', from);
        end = end == std::string::npos ? out.size() : end + 1;
        const std::string line = out.substr(from, end - from);
        const size_t system = line.find(" System=");
        r += system == std::string::npos ? line : line.substr(system);
        from = end;
    }
    return r;
}

struct ProgramCase {
    const char* name;
    std::vector<std::string> (*prepare)(const TempDir& dir);  // writes the input, gives the arguments
};

std::vector<std::string> Dtmf(const TempDir& dir)
{
    const auto wav = dir / "dtmf.wav";
    EXPECT_EQ(runProgram({binPath("siggen").string(), "dtmf", "--digits", "159#", "--out", wav.string()}), 0);
    return {"--input", wav.string(), "--quenda", binPath("quenda").string(), "--start", "DTMF Decoder",
            "--seconds", "4"};
}

std::vector<std::string> Marlet(const TempDir& dir)
{
    const auto wav = dir / "cc.wav";
    orvhosttest::WriteGrants(wav);
    return {"--plugin", libPath("libmarlet.so").string(), "--input", wav.string(), "--pace", "fast"};
}

const ProgramCase kPrograms[] = {{"DtmfApplet", Dtmf}, {"Marlet", Marlet}};

class OrvhostMemoryLimit : public ::testing::TestWithParam<ProgramCase> {};

// From limits too small to start to limits that leave room, each run ends on its own: with what a run
// without a limit decodes, or with a non-zero status and orvhost's line saying why (the threads Qt
// could not make used to leave the painting waiting for ever). The smallest limit that works, and 20 MB
// more, decode; one below it fails cleanly.
TEST_P(OrvhostMemoryLimit, EachRunDecodesOrEndsWithALine)
{
#ifdef KORVANTA_SANITIZED
    GTEST_SKIP() << "a sanitized build reserves more address space than any small limit leaves; this test runs in a "
                    "build without sanitizers (-DKORVANTA_SANITIZE=OFF)";
#endif
    TempDir dir;
    const std::vector<std::string> args = GetParam().prepare(dir);
    ASSERT_FALSE(HasFailure());
    const Outcome free = RunLimited(dir, args, 0);
    ASSERT_EQ(free.status, 0) << free.err;
    ASSERT_FALSE(free.out.empty());

    std::optional<int> smallest;
    bool failedBelow = false;
    for (int mb = 60; mb <= 400; mb += 20) {
        const Outcome o = RunLimited(dir, args, mb);
        ASSERT_NE(o.status, -9) << mb << " MB: the run did not end:\n" << o.err;
        EXPECT_THAT(o.err, Not(HasSubstr("Thread creation error"))) << mb << " MB";
        if (o.status == 0) {
            EXPECT_EQ(Decoded(o.out), Decoded(free.out)) << mb << " MB:\n" << o.err;
            if (!smallest)
                smallest = mb;
        } else {
            EXPECT_THAT(o.err, HasSubstr("orvhost: ")) << mb << " MB, status " << o.status;
            EXPECT_EQ(o.out, "") << mb << " MB";
            failedBelow = failedBelow || !smallest;
        }
    }
    ASSERT_TRUE(smallest) << "no limit up to 400 MB leaves room to run";
    EXPECT_TRUE(failedBelow) << "even " << *smallest << " MB leaves room: the limits start too high";
    const Outcome above = RunLimited(dir, args, *smallest + 20);
    EXPECT_EQ(above.status, 0) << above.err;
    EXPECT_EQ(Decoded(above.out), Decoded(free.out));
}

INSTANTIATE_TEST_SUITE_P(Programs, OrvhostMemoryLimit, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

}  // namespace
