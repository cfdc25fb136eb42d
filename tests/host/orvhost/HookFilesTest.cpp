// The files orvhost's options and the test hooks name are plain files of a bounded size: a FIFO, a
// device, a directory or a larger file is refused before the run with one line, at once.
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

namespace {

using namespace testsupport;

// What orvhost reads of a band or a script file, and of a wave script, at most.
constexpr size_t kMaxBytes = size_t(1) << 20;

struct Ran {
    int rc = 0;
    std::string err;
};

Ran Orvhost(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    std::vector<std::string> argv = {binPath("orvhost").string(), "--headless"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string d = dir.path().string();
    std::vector<std::string> all = {"XDG_RUNTIME_DIR=" + d, "XDG_CONFIG_HOME=" + d + "/config", "ORV_PLUGIN_PATH=" + d,
                                    "QT_QPA_PLATFORM=offscreen", "MSGBOX_LOG=", "WAVE_IN_FILE=", "WAVE_IN_PACE=fast"};
    all.insert(all.end(), env.begin(), env.end());
    Ran r;
    r.rc = runProgram(stderrTo(dir / "err", argv), all, nullptr, 60);  // a hang is killed here and fails below
    r.err = readFile(dir / "err");
    return r;
}

TEST(OrvhostHookFiles, BandScriptAndTraceThatAreNotPlainFilesAreRefusedWithTheirLine)
{
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    for (const auto& bad : notPlainFiles(dir, kMaxBytes)) {
        const struct {
            const char* option;
            const char* what;
        } uses[] = {{"--band", "Band"}, {"--script", "Script"}, {"--trace", "Trace"}};
        for (const auto& use : uses) {
            if (std::string(use.option) == "--trace" && bad.why.rfind("is larger", 0) == 0)
                continue;  // a trace is written, not read: its old length does not matter
            SCOPED_TRACE(std::string(use.option) + " on a " + bad.what);
            const Ran r = Orvhost(dir, {use.option, bad.path.string(), "--seconds", "1"});
            EXPECT_EQ(r.rc, 2);
            EXPECT_EQ(r.err, "orvhost: " + std::string(use.what) + " \"" + bad.path.string() + "\" " + bad.why + ".\n");
        }
    }
    // A trace that cannot be opened for another reason still says why.
    const Ran r = Orvhost(dir, {"--trace", (dir / "no" / "such" / "t").string()});
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err, "orvhost: cannot write the trace " + (dir / "no" / "such" / "t").string() +
                         " (No such file or directory)\n");
}

TEST(OrvhostHookFiles, AWaveScriptThatIsNotAPlainFileIsNamedWhenTheSoundInputOpens)
{
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    // /dev/zero as the script once grew the host past 8 GB in seconds.
    for (const auto& bad : notPlainFiles(dir, kMaxBytes)) {
        SCOPED_TRACE(bad.what);
        const Ran r = Orvhost(dir, {"--plugin", libPath("libmarlet.so").string()},
                              {"WAVE_IN_SCRIPT=" + bad.path.string()});
        EXPECT_NE(r.rc, 0);
        EXPECT_THAT(r.err, ::testing::HasSubstr("Wave script \"" + bad.path.string() + "\" " + bad.why + "."));
    }
}

}  // namespace
