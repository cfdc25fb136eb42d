// Where a user's programs keep their locks and service sockets, and that no other user can take that
// place, plant things in it or hold its locks.
#include "platform/instance/NamedLock.h"
#include "platform/instance/RuntimeName.h"

#include "tests/support/SecondUser.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::NamedLock;
using testsupport::OtherUser;
using testsupport::ScopedEnv;
using testsupport::SharedTmpFolder;
using testsupport::TempDir;

namespace {

// A fresh folder with a short path, as a user's state folder must have (its sockets' paths must fit in
// a socket address), removed with its contents at the end.
class ShortDir {
public:
    ShortDir()
    {
        std::string name = "/tmp/kvt-XXXXXX";
        if (::mkdtemp(name.data()))
            path_ = name;
    }
    ~ShortDir()
    {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    ShortDir(const ShortDir&) = delete;
    ShortDir& operator=(const ShortDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

bool OwnFolder(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0777) == 0700;
}

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

// What stands at $XDG_RUNTIME_DIR.
struct RuntimeCase {
    const char* name;
    // Makes what stands at `at` (a path in a folder of the test's); a reason to skip the case when it
    // cannot.
    const char* (*make)(const fs::path& at);
    bool used;   // taken as the runtime folder
    bool noted;  // standard error says why it is not used
};

const char* MakeFolder(const fs::path& at, mode_t mode)
{
    ::mkdir(at.c_str(), 0700);
    return ::chmod(at.c_str(), mode) == 0 ? nullptr : "the folder cannot be made";
}

const RuntimeCase kRuntimeCases[] = {
    {"TheUsersAlone", [](const fs::path& at) { return MakeFolder(at, 0700); }, true, false},
    {"OpenToAll", [](const fs::path& at) { return MakeFolder(at, 01777); }, false, true},
    {"ReadableByOthers", [](const fs::path& at) { return MakeFolder(at, 0755); }, false, true},
    {"ALinkToTheUsersFolder",
     [](const fs::path& at) {
         MakeFolder(at.string() + ".real", 0700);
         fs::create_directory_symlink(at.string() + ".real", at);
         return static_cast<const char*>(nullptr);
     },
     false, true},
    {"AnotherUsersFolder",
     [](const fs::path& at) {
         MakeFolder(at, 0700);
         return ::chown(at.c_str(), 65534, 65534) == 0 ? nullptr : "only the superuser can give a folder away";
     },
     false, true},
    {"Missing", [](const fs::path&) { return static_cast<const char*>(nullptr); }, false, false},
    {"AFile",
     [](const fs::path& at) {
         testsupport::writeFile(at, "");
         return static_cast<const char*>(nullptr);
     },
     false, true},
};

class RuntimeDir : public ::testing::TestWithParam<RuntimeCase> {};

// $XDG_RUNTIME_DIR is taken only when no other user can enter it; else the user's state folder is.
TEST_P(RuntimeDir, IsTakenOnlyWhenItIsTheUsersAlone)
{
    ShortDir base;
    const fs::path runtime = base / "runtime";
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.string());
    ScopedEnv stateEnv("XDG_STATE_HOME", (base / "state").string());
    if (const char* whyNot = GetParam().make(runtime))
        GTEST_SKIP() << whyNot;
    const fs::path expected = GetParam().used ? runtime : base / "state" / "kv";

    ::testing::internal::CaptureStderr();
    const fs::path folder = platform::RuntimeFolder();
    NamedLock lock("Korvanta Quenda");
    const bool added = lock.Add();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(folder, expected);
    EXPECT_EQ(NamedLock::LockFile("Korvanta Quenda").parent_path(), expected);
    EXPECT_TRUE(added);
    EXPECT_TRUE(OwnFolder(expected));
    if (!GetParam().used && fs::is_directory(runtime)) {
        EXPECT_TRUE(fs::is_empty(runtime)) << "a lock made in a folder others may reach";
    }
    if (GetParam().noted)
        EXPECT_NE(err.find("XDG_RUNTIME_DIR " + runtime.string() + " is not used: it "), std::string::npos) << err;
    else
        EXPECT_EQ(err, "");
}

INSTANTIATE_TEST_SUITE_P(Standing, RuntimeDir, ::testing::ValuesIn(kRuntimeCases),
                         [](const ::testing::TestParamInfo<RuntimeCase>& info) { return std::string(info.param.name); });

// With no runtime folder the user's state folder is used: one short-named folder for the user alone,
// made with what leads to it, with no user id in the names (the folder is the user's).
TEST(StateFolder, IsTheRuntimeFolderWhenThereIsNone)
{
    ShortDir base;
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", "");
    {
        ScopedEnv stateEnv("XDG_STATE_HOME", (base / "deep" / "state").string());
        const fs::path file = NamedLock::LockFile("Korvanta Quenda");
        EXPECT_EQ(file.parent_path(), base / "deep" / "state" / "kv");
        EXPECT_TRUE(OwnFolder(file.parent_path()));
        EXPECT_EQ(file.filename().string().find(std::to_string(::getuid()) + "-"), std::string::npos) << file;
        EXPECT_TRUE(OwnFolder(base / "deep")) << "folders leading to it made for the user alone";
    }
    {
        ScopedEnv stateEnv("XDG_STATE_HOME", "relative/state");  // not absolute: as if unset
        ScopedEnv homeEnv("HOME", base.path().string());
        EXPECT_EQ(platform::RuntimeFolder(), base / ".local" / "state" / "kv");
    }
}

// What may stand in the state folder's place, and whether it is passed over for /tmp.
struct StateCase {
    const char* name;
    void (*make)(const fs::path& state);  // state: what $XDG_STATE_HOME names
};

const StateCase kStateCases[] = {
    {"ALinkForTheFolder",
     [](const fs::path& state) {
         fs::create_directories(state.parent_path() / "real");
         ::mkdir(state.c_str(), 0700);
         fs::create_directory_symlink(state.parent_path() / "real", state / "kv");
     }},
    {"AFolderOpenToOthers",
     [](const fs::path& state) {
         fs::create_directories(state / "kv");
         ::chmod((state / "kv").c_str(), 0755);
     }},
    {"AParentOthersMayWriteIn",
     [](const fs::path& state) {
         fs::create_directories(state);
         ::chmod(state.c_str(), 0777);
     }},
};

class StateFolderPassedOver : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateFolderPassedOver, ForTheUsersFolderInTmp)
{
    ShortDir base;
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", "");
    ScopedEnv stateEnv("XDG_STATE_HOME", (base / "state").string());
    GetParam().make(base / "state");
    ::testing::internal::CaptureStderr();
    const fs::path folder = platform::RuntimeFolder();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(folder.parent_path(), fs::path("/tmp"));
    EXPECT_NE(err.find((base / "state" / "kv").string() + " is not used"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Standing, StateFolderPassedOver, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// Every socket a runtime folder may hold fits in a socket address, whatever the folder.
TEST(StateFolder, TooLongForSocketsIsPassedOver)
{
    ShortDir base;
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", "");
    std::string state = (base / "s").string();
    state += std::string(40 > state.size() ? 40 - state.size() : 0, 's');  // "<40 bytes>/kv" fits
    {
        ScopedEnv stateEnv("XDG_STATE_HOME", state);
        EXPECT_EQ(platform::RuntimeFolder(), fs::path(state) / "kv");
        const fs::path socket = platform::RuntimeFile("dde", std::string(200, 'n'), platform::kMaxSocketName);
        EXPECT_LT(socket.string().size(), 108u) << socket;
    }
    {
        ScopedEnv stateEnv("XDG_STATE_HOME", state + std::string(20, 's'));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(platform::RuntimeFolder().parent_path(), fs::path("/tmp"));
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("too long for a socket"), std::string::npos);
    }
}

// A private folder made where the user's name in a shared folder was taken goes when the process ends,
// with what it holds.
TEST(PrivateFolder, GoesWhenTheProcessEnds)
{
    TempDir base;
    const fs::path name = base / ("korvanta-" + std::to_string(::getuid()));
    ::mkdir(name.c_str(), 0700);
    ::chmod(name.c_str(), 0777);  // not the user's alone
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::testing::internal::CaptureStderr();  // the note is expected; keep it out of the test's output
        const fs::path folder = platform::UserFolderIn(base.path());
        NamedLock lock("held to the end");
        testsupport::writeFile(folder / "a file", "x");
        std::exit(folder.parent_path() == base.path() && folder != name && fs::exists(folder / "a file") ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Entries(base.path()), std::vector<std::string>{name.filename().string()}) << "left behind";
}

// ---- With a second user ----

// A child process that becomes `user` and runs `body`, which writes what it found to fd; ended by
// kill when `stay` (after its answer), else by its own _exit with body's result.
struct Child {
    pid_t pid = -1;
    std::string answer;
};

Child RunAs(const OtherUser& user, bool stay, const std::function<int(int fd)>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
            ::setresuid(user.uid, user.uid, user.uid) != 0)
            ::_exit(100);
        const int result = body(fds[1]);
        ::close(fds[1]);
        if (stay)
            for (;;)
                ::pause();
        ::_exit(result);
    }
    ::close(fds[1]);
    Child child{pid, {}};
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            child.answer.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    ::close(fds[0]);
    return child;
}

int Finish(Child& child, bool kill)
{
    if (child.pid <= 0)
        return -1;
    if (kill)
        ::kill(child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    child.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : kill ? 0 : -1;
}

void Say(int fd, const std::string& text)
{
    if (::write(fd, text.data(), text.size()) < 0)
        ::_exit(101);
}

class SecondUserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        auto user = testsupport::secondUser(whyNot);
        if (!user)
            GTEST_SKIP() << whyNot;
        victim = *user;
        state = std::make_unique<SharedTmpFolder>(victim.uid, victim.gid, 0700);
        ASSERT_FALSE(state->path().empty());
    }
    OtherUser victim;                        // the user whose programs are to run
    std::unique_ptr<SharedTmpFolder> state;  // the victim's $XDG_STATE_HOME
};

// Another user took the victim's name in /tmp first: every program of the victim still finds one and
// the same folder of the victim's alone, so a lock taken by one is seen by the next, and nothing is
// left in /tmp.
TEST_F(SecondUserTest, SquattedFolderInTmpDoesNotPartTheUsersPrograms)
{
    std::string whyNot;
    testsupport::Squat squat(victim.uid, whyNot);
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    const auto before = testsupport::privateFoldersInTmp(victim.uid);
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", "");
    ScopedEnv stateEnv("XDG_STATE_HOME", state->path().string());

    Child holder = RunAs(victim, true, [](int fd) {
        auto* lock = new NamedLock("Korvanta Quenda");  // held until the child is killed
        Say(fd, (lock->Add() ? "taken " : "refused ") + platform::RuntimeFolder().string());
        return 0;
    });
    Child second = RunAs(victim, false, [](int fd) {
        Say(fd, (NamedLock::Exists("Korvanta Quenda") ? "held " : "free ") + platform::RuntimeFolder().string());
        return 0;
    });
    EXPECT_EQ(Finish(second, false), 0);
    EXPECT_EQ(Finish(holder, true), 0);

    const std::string folder = (state->path() / "kv").string();
    EXPECT_EQ(holder.answer, "taken " + folder);
    EXPECT_EQ(second.answer, "held " + folder) << "the second program does not see the first one's lock";
    EXPECT_EQ(testsupport::privateFoldersInTmp(victim.uid), before) << "left in /tmp";
}

// $XDG_RUNTIME_DIR that other users may reach: another user's own folder (where the victim cannot make
// a lock), or one open to all where another user holds the lock file. Neither stops the victim's
// program, and nothing of the victim's is made there.
struct ForeignRuntime {
    const char* name;
    mode_t mode;
    bool heldByItsOwner;
};

class ForeignRuntimeDir : public SecondUserTest, public ::testing::WithParamInterface<ForeignRuntime> {};

TEST_P(ForeignRuntimeDir, DoesNotStopTheUsersProgram)
{
    SharedTmpFolder runtime(0, 0, GetParam().mode);  // the superuser's: someone else than the victim
    ASSERT_FALSE(runtime.path().empty());
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().string());
    ScopedEnv stateEnv("XDG_STATE_HOME", state->path().string());
    // The owner holds the lock file the victim's program would look for there.
    int held = -1;
    if (GetParam().heldByItsOwner) {
        const fs::path file = runtime.path() / "korvanta-atom-korvanta%20quenda.lock";
        held = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    struct Close {
        int fd;
        ~Close() { if (fd >= 0) ::close(fd); }
    } close{held};

    const fs::path stderrFile = state->path().string() + ".err";
    Child victimsRun = RunAs(victim, false, [&stderrFile](int fd) {
        if (!::freopen(stderrFile.c_str(), "w", stderr))
            return 102;
        NamedLock lock("Korvanta Quenda");
        Say(fd, (lock.Add() ? "taken " : "refused ") + NamedLock::LockFile("Korvanta Quenda").parent_path().string());
        std::fflush(stderr);
        return 0;
    });
    EXPECT_EQ(Finish(victimsRun, false), 0);
    const std::string err = testsupport::readFile(stderrFile);
    fs::remove(stderrFile);
    EXPECT_EQ(victimsRun.answer, "taken " + (state->path() / "kv").string());
    EXPECT_NE(err.find("XDG_RUNTIME_DIR " + runtime.path().string() + " is not used: it belongs to user 0"),
              std::string::npos)
        << err;
    for (const auto& entry : fs::directory_iterator(runtime.path())) {
        struct stat st {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
        EXPECT_NE(st.st_uid, victim.uid) << entry.path() << " made in a folder another user owns";
    }
}

const ForeignRuntime kForeignRuntimes[] = {
    {"AnotherUsersOwn", 0700, false},
    {"OpenToAllWithTheLockHeld", 01777, true},
};

INSTANTIATE_TEST_SUITE_P(Owners, ForeignRuntimeDir, ::testing::ValuesIn(kForeignRuntimes),
                         [](const ::testing::TestParamInfo<ForeignRuntime>& info) { return std::string(info.param.name); });

}  // namespace
