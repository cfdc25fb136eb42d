// orvhost's receiver on a daemon that does not answer: the run keeps real time, loses no sound, lists
// every call, says once what became of the receiver, and ends when its time is up.
#include "tests/host/orvhost/GrantsRecording.h"
#include "tests/support/OrvhostRun.h"
#include "tests/support/RigDaemons.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace testsupport;
using ::testing::HasSubstr;
using ::testing::Not;

// Hamlib's network rig, the model that talks to a daemon.
constexpr int kNetworkRigModel = 2;
constexpr int kSeconds = 22;  // the recording's 20 s and a little

struct DaemonCase {
    const char* name;
    FakeRigDaemon::Kind kind;
    const char* said;  // the one line of the receiver library, from "kvapi32: receiver 1 (model 2 at <address>) "
};

const DaemonCase kCases[] = {
    {"NeverAnswers", FakeRigDaemon::kNeverAnswers, "did not answer its opening"},
    {"Drips", FakeRigDaemon::kDrips, "did not answer its opening"},
    // Silent from the first retune of the run on: the open and the host's first settings are answered.
    {"FallsSilentMidRun", FakeRigDaemon::kFallsSilent, "is lost, it did not answer 2 calls running"},
};

class OrvhostSilentReceiver : public ::testing::TestWithParam<DaemonCase> {};

TEST_P(OrvhostSilentReceiver, TheRunKeepsRealTimeAndSaysOnceWhatBecameOfTheReceiver)
{
    const DaemonCase& c = GetParam();
    RigDaemon upstream;
    if (c.kind == FakeRigDaemon::kFallsSilent) {
        ASSERT_TRUE(upstream.Running()) << RigDaemon::kProgram << " did not start (scripts/deps installs it)";
    }
    FakeRigDaemon daemon(c.kind, upstream.Port(), "F ", 2);
    ASSERT_TRUE(daemon.Listening());

    TempDir dir;
    const auto wav = dir / "cc.wav";
    ASSERT_NO_FATAL_FAILURE(orvhosttest::WriteGrants(wav));
    const auto config = dir / "config";
    orvhosttest::TurnOnAutoTune(config);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    std::vector<std::string> env = orvhostEnv(dir.path(), config);
    env.insert(env.end(), {"KVAPI32_RIGS=" + std::to_string(kNetworkRigModel) + ":" + daemon.Address(),
                           "WAVE_IN_FILE=", "WAVE_IN_PACE="});
    const auto errFile = dir / "err";
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    const int status = runProgram(stderrTo(errFile, {binPath("orvhost").string(), "--headless", "--plugin",
                                                     libPath("libmarlet.so").string(), "--input", wav.string(),
                                                     "--seconds", std::to_string(kSeconds)}),
                                  env, &out, 240);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string err = readFile(errFile);
    EXPECT_EQ(status, 0) << err;
    if (status != 0)
        addSanitizerReports(dir.path());
    // The receiver's waits were 20 s for the open, over 100 s for a daemon that drips, 10 s a call.
    EXPECT_LT(took, kSeconds + 15.0) << "the run ends when its time is up";
    EXPECT_THAT(err, Not(HasSubstr("Sound input:"))) << "no sound lost";
    EXPECT_EQ(callLines(out, "1234").size(), 4u) << out;
    EXPECT_EQ(countOf(err, "kvapi32: receiver 1 (model 2 at " + daemon.Address() + ") " + c.said), 1u) << err;
    EXPECT_EQ(countOf(err, "kvapi32:"), 1u) << err;
    if (c.kind == FakeRigDaemon::kFallsSilent) {
        EXPECT_TRUE(daemon.Silent()) << "the daemon was asked for the first retune";
    }
}

INSTANTIATE_TEST_SUITE_P(Daemons, OrvhostSilentReceiver, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DaemonCase>& info) { return std::string(info.param.name); });

}  // namespace
