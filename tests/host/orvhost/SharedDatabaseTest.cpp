// The plug-in's database in a folder that several logins share, each with its own runtime folder:
// two runs at once never both work on it, and a save that cannot be written fails the headless run.
#include "plugin/mpt1327/MPT1327SystemRecord.h"
#include "plugin/frame/SystemDatabase.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

namespace {

using namespace testsupport;
using ::testing::HasSubstr;

constexpr uint16_t kSystems[2] = {0x1234, 0x0ABC};

// The environment of a headless run of one login: its own runtime folder and settings, the shared
// plug-in folder.
std::vector<std::string> LoginEnv(const std::filesystem::path& login, const std::filesystem::path& plugins)
{
    return {"XDG_RUNTIME_DIR=" + (login / "runtime").string(), "XDG_CONFIG_HOME=" + (login / "config").string(),
            "ORV_PLUGIN_PATH=" + plugins.string(), "QT_QPA_PLATFORM=offscreen", "MSGBOX_LOG=", "WAVE_IN_FILE=",
            "WAVE_IN_PACE="};
}

void MakeLogin(const std::filesystem::path& login)
{
    std::filesystem::create_directories(login / "runtime");
    ::chmod((login / "runtime").c_str(), 0700);
}

// Marlet run headless by a login on the shared plug-in folder at a pace, its standard error in
// login/err; the run's status.
int RunMarlet(const std::filesystem::path& login, const std::filesystem::path& plugins,
              const std::filesystem::path& wav, const char* pace)
{
    return runProgram(stderrTo(login / "err", {binPath("orvhost").string(), "--headless", "--plugin",
                                               libPath("libmarlet.so").string(), "--input", wav.string(), "--pace",
                                               pace}),
                      LoginEnv(login, plugins), nullptr, 120);
}

// The identities in a database file that holds exactly its header and whole entries; false when it
// holds anything else.
bool WholeDatabase(const std::filesystem::path& file, std::vector<uint16_t>& identities)
{
    const std::vector<unsigned char> bytes = readBytes(file);
    const std::vector<uint8_t> image(bytes.begin(), bytes.end());
    TSystemDatabase db(MPT1327Layout(), file);
    if (db.ReadIdentities(image, identities) != TDatabaseStatus::dsOk)
        return false;
    size_t size = MPT1327Layout().Header.size() + 1;
    for (uint16_t id : identities) {
        TStoredEntry entry;
        bool found = false;
        if (db.ReadEntry(image, id, entry, found) != TDatabaseStatus::dsOk || !found)
            return false;
        size += entry.Record.size();
        for (const auto& list : entry.Lists)
            size += list.size();
    }
    return size == image.size();
}

// Two logins start Marlet on one plug-in folder at the same moment, fifty times: one runs and saves
// its system, the other is refused with the box of a second instance, and the file is whole with
// the running one's system.
TEST(SharedDatabase, TwoRunsOnOneFolderOneRunsTheOtherIsRefused)
{
    TempDir dir;
    std::array<std::filesystem::path, 2> wav;
    for (int i = 0; i < 2; ++i) {
        wav[i] = dir / ("system" + std::to_string(i) + ".wav");
        ASSERT_EQ(controlChannelRecording(wav[i], 12, {"--system", std::to_string(kSystems[i])}), 0);
    }
    const int pairs = 50;
    int damaged = 0, refusedOnce = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        const auto plugins = dir / ("pair" + std::to_string(pair));
        std::filesystem::create_directories(plugins);
        std::array<int, 2> status{};
        std::array<std::thread, 2> runs;
        for (int i = 0; i < 2; ++i) {
            const auto login = plugins / ("login" + std::to_string(i));
            MakeLogin(login);
            runs[i] = std::thread([&, i, login] { status[i] = RunMarlet(login, plugins, wav[i], "10"); });
        }
        for (auto& r : runs)
            r.join();
        std::vector<uint16_t> expected, stored;
        for (int i = 0; i < 2; ++i)
            if (status[i] == 0)
                expected.push_back(kSystems[i]);
        const bool whole = WholeDatabase(plugins / "MPT1327.MEM", stored);
        std::sort(stored.begin(), stored.end());
        std::sort(expected.begin(), expected.end());
        if (!whole || stored != expected)
            ++damaged;
        const int ran = (status[0] == 0) + (status[1] == 0);
        EXPECT_EQ(ran, 1) << "statuses " << status[0] << ", " << status[1];
        for (int i = 0; i < 2; ++i) {
            if (status[i] == 0)
                continue;
            const std::string err = readFile(plugins / ("login" + std::to_string(i)) / "err");
            EXPECT_THAT(err, HasSubstr("Korvanta Tollan: A Korvanta Quenda/Tollan applet is already running!")) << err;
            refusedOnce += ran == 1;
        }
    }
    EXPECT_EQ(damaged, 0) << "pairs of " << pairs << " that left the file damaged or without a running one's system";
    EXPECT_EQ(refusedOnce, pairs);
    std::printf("pairs of %d that damaged the file: %d\n", pairs, damaged);
}

// A save that cannot be written whole (the process may write no file longer than a few kilobytes, as
// on a full disk) keeps its box, adds the line with the file and the reason, and fails the run.
TEST(SharedDatabase, ASaveThatFailsEndsTheHeadlessRunWithStatus3)
{
    TempDir dir;
    const auto wav = dir / "cc.wav";
    ASSERT_EQ(controlChannelRecording(wav, 12), 0);
    const auto login = dir / "login";
    MakeLogin(login);
    int status;
    {
        ScopedFileSizeLimit disk(8192);
        status = RunMarlet(login, dir.path(), wav, "fast");
    }
    const std::string err = readFile(login / "err");
    EXPECT_EQ(status, 3) << err;
    const std::string file = (dir / "MPT1327.MEM").string();
    EXPECT_THAT(err, HasSubstr("Fatal Error: Cannot access the special database file!\nDatabase file \"" + file +
                               "\" cannot be written: " + std::strerror(EFBIG) + ".\n"));
    EXPECT_THAT(err, HasSubstr("orvhost: the run showed an error message (see above)\n"));
    std::vector<uint16_t> stored;
    EXPECT_TRUE(WholeDatabase(dir / "MPT1327.MEM", stored)) << "the file as it was before the save";
    EXPECT_TRUE(stored.empty());
}

}  // namespace

namespace {

// Something other than a file where the database goes: the headless run neither waits on it nor
// writes into it; it goes on without the database, says what the path is, and fails with status 3.
class DatabaseNotAFile : public ::testing::TestWithParam<testsupport::SpecialFileKind> {};

TEST_P(DatabaseNotAFile, TheRunGoesOnWithoutItAndSaysWhatItIs)
{
    TempDir dir;
    const auto wav = dir / "cc.wav";
    ASSERT_EQ(controlChannelRecording(wav, 12), 0);
    const auto database = dir / "MPT1327.MEM";
    if (!GetParam().make(database))
        GTEST_SKIP() << "cannot be made here";
    const auto login = dir / "login";
    MakeLogin(login);
    const int status = RunMarlet(login, dir.path(), wav, "fast");
    const std::string err = readFile(login / "err");
    EXPECT_EQ(status, 3) << err;
    const std::string line = "Database file \"" + database.string() + "\" is " + GetParam().what + ".\n";
    EXPECT_THAT(err, HasSubstr("Fatal Error!: The database file can't be opened!\n" + line)) << err;
    struct stat st {};
    ASSERT_EQ(::lstat(database.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DatabaseNotAFile, ::testing::ValuesIn(testsupport::specialFileKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
