// The single-applet rule between separate runs of the program started at the same moment.
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

// A missing file counts as no lines, which is what a run that showed no box leaves behind.
size_t CountLines(const std::filesystem::path& file, const std::string& containing)
{
    if (!std::filesystem::exists(file))
        return 0;
    std::istringstream in(testsupport::readFile(file));
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find(containing) != std::string::npos;
    return n;
}

TEST(SingleApplet, TwoRunsStartedTogetherRunExactlyOneAppletEachTime)
{
    testsupport::TempDir dir;
    const std::filesystem::path script = dir / "input.script";
    testsupport::writeFile(script, "silence_at_end\n");
    const std::string program = testsupport::binPath("quenda_race_applet").string();
    // Twenty rounds give the race many chances to let both runs through the single-applet lock.
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::filesystem::path mark = dir / ("running-" + std::to_string(round));
        // Both runs get the same start instant, 1.5 seconds ahead, so each has time to launch and
        // wait, then both reach the lock together.
        const auto start = std::chrono::system_clock::now() + std::chrono::milliseconds(1500);
        const std::string startAt = std::to_string(
            std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count());
        std::filesystem::path boxes[2];
        int status[2] = {-1, -1};
        std::thread runs[2];
        for (int k = 0; k < 2; ++k) {
            boxes[k] = dir / ("boxes-" + std::to_string(round) + "-" + std::to_string(k));
            // The runtime and config folders are shared so the two runs compete for one lock,
            // while each run keeps its own message-box log.
            const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.path().string(),
                                                  "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                                  "QT_QPA_PLATFORM=offscreen",
                                                  "WAVE_IN_SCRIPT=" + script.string(),
                                                  "MSGBOX_LOG=" + boxes[k].string(),
                                                  "QUENDA_TEST_MARK=" + mark.string(),
                                                  "QUENDA_TEST_START_AT=" + startAt};
            // k and env are copied into each thread, and each thread writes only its own status
            // slot.
            runs[k] = std::thread([&, k, env] {
                status[k] = testsupport::runProgram({program, "3", "Waiting", "Test", "Applet"}, env, nullptr, 60);
            });
        }
        for (std::thread& t : runs)
            t.join();
        // Exactly one run appended its "running" line to this round's mark file.
        EXPECT_EQ(CountLines(mark, "running "), 1u);
        // The other run was told, and only it, and its status says it did not start.
        EXPECT_EQ(CountLines(boxes[0], "already running") + CountLines(boxes[1], "already running"), 1u);
        // The run that logged "already running" must exit with 1 and the run that started must
        // exit with 0.
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(status[k], CountLines(boxes[k], "already running") == 1 ? 1 : 0) << k;
    }
}

}  // namespace
