// The DTMF applet started by orvhost for a user whose runtime folder another user can reach or has
// taken: the host and its applet still find each other (the service socket and the applet's lock in
// one folder of the user's alone), the keys are decoded, and nothing is left in /tmp.
#include "tools/siggen/Dtmf.h"
#include "tests/support/SecondUser.h"
#include "tests/support/TestSupport.h"
#include "tools/siggen/Wav.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Where $XDG_RUNTIME_DIR points for the user's run, made by the superuser (the other user).
enum class Runtime {
    Unset,                 // unset, with the user's folder in /tmp taken by the other user
    AnotherUsersOwn,       // the other user's folder, 0700
    SharedWithLockHeld,    // a folder of mode 1777 where the other user holds the applet's lock file
                           // and listens on the host's service socket
};

struct RuntimeCase {
    const char* name;
    Runtime runtime;
};

const RuntimeCase kCases[] = {
    {"UnsetWithTheFolderInTmpTaken", Runtime::Unset},
    {"AnotherUsersOwn", Runtime::AnotherUsersOwn},
    {"SharedWithTheLockHeld", Runtime::SharedWithLockHeld},
};

class DTMFForAUserOthersReach : public ::testing::TestWithParam<RuntimeCase> {};

TEST_P(DTMFForAUserOthersReach, HostAndAppletFindEachOtherAndLeaveNothingInTmp)
{
    std::string whyNot;
    const auto user = testsupport::secondUser(whyNot);
    if (!user)
        GTEST_SKIP() << whyNot;
    if (::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "setpriv, to run the programs as the second user, is not there";
    const fs::path orvhost = testsupport::binPath("orvhost"), quenda = testsupport::binPath("quenda");
    if (testsupport::runProgram({"/usr/bin/setpriv", "--reuid=" + std::to_string(user->uid),
                                 "--regid=" + std::to_string(user->gid), "--clear-groups", orvhost.string(),
                                 "--version"},
                                {"QT_QPA_PLATFORM=offscreen"}, nullptr, 60) != 0)
        GTEST_SKIP() << "the second user cannot run " << orvhost;

    // The user's own files: home ("h", short: the state folder in it holds sockets), settings, the recording.
    testsupport::SharedTmpFolder own(user->uid, user->gid, 0700);
    ASSERT_FALSE(own.path().empty());
    siggen::dtmf::Script s;
    s.digits = "0800#";
    s.toneSeconds = 0.15;
    s.pauseSeconds = 0.1;
    s.tailSeconds = 1.0;
    const fs::path wav = own / "keys.wav";
    siggen::writeWav(wav.string(), siggen::mono(siggen::dtmf::render(s, 11025), 11025), 16);
    for (const char* folder : {"h", "config", "tmp"})
        fs::create_directory(own / folder);
    for (const auto& entry : fs::directory_iterator(own.path()))
        ASSERT_EQ(::chown(entry.path().c_str(), user->uid, user->gid), 0);

    // What the other user did.
    std::optional<testsupport::Squat> squat;
    std::optional<testsupport::SharedTmpFolder> runtime;
    int held = -1, listening = -1;
    std::string runtimeEntry = "XDG_RUNTIME_DIR=";  // an empty value is as if unset
    switch (GetParam().runtime) {
    case Runtime::Unset:
        squat.emplace(user->uid, whyNot);
        if (!whyNot.empty())
            GTEST_SKIP() << whyNot;
        break;
    case Runtime::AnotherUsersOwn:
        runtime.emplace(0, 0, 0700);
        break;
    case Runtime::SharedWithLockHeld: {
        runtime.emplace(0, 0, 01777);
        ASSERT_FALSE(runtime->path().empty());
        const fs::path lock = *runtime / "korvanta-atom-korvanta%20quenda%20applet.lock";
        held = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const std::string socketPath = (*runtime / "korvanta-dde-korvanta").string();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
        listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listening, 0);
        ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::chmod(socketPath.c_str(), 0777), 0);
        ASSERT_EQ(::listen(listening, 8), 0);
        break;
    }
    }
    struct Close {
        int fd;
        ~Close()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closeLock{held}, closeSocket{listening};
    if (runtime) {
        ASSERT_FALSE(runtime->path().empty());
        runtimeEntry += runtime->path().string();
    }
    const auto before = testsupport::privateFoldersInTmp(user->uid);

    const fs::path err = own / "stderr.txt";
    std::string out;
    const int status = testsupport::runProgram(
        testsupport::stderrTo(err, {"/usr/bin/setpriv", "--reuid=" + std::to_string(user->uid),
                                    "--regid=" + std::to_string(user->gid), "--clear-groups", orvhost.string(),
                                    "--headless", "--input", wav.string(), "--start", "DTMF Decoder", "--quenda",
                                    quenda.string()}),
        {runtimeEntry, "HOME=" + (own / "h").string(), "XDG_STATE_HOME=",
         "XDG_CONFIG_HOME=" + (own / "config").string(),
         "TMPDIR=" + (own / "tmp").string(), "QT_QPA_PLATFORM=offscreen"},
        &out, 120);
    const std::string errors = testsupport::readFile(err);
    EXPECT_EQ(status, 0) << errors;
    EXPECT_THAT(out, HasSubstr("0800#\n")) << errors;
    EXPECT_THAT(errors, ::testing::Not(HasSubstr("already running")));

    EXPECT_EQ(testsupport::privateFoldersInTmp(user->uid), before) << "left in /tmp";
    // The host's service socket was in the user's state folder and went with the host.
    const fs::path state = own / "h" / ".local" / "state" / "kv";
    ASSERT_TRUE(fs::is_directory(state)) << errors;
    for (const auto& entry : fs::directory_iterator(state))
        EXPECT_FALSE(fs::is_socket(entry.symlink_status())) << entry.path() << " left behind";
    if (runtime)
        for (const auto& entry : fs::directory_iterator(runtime->path())) {
            struct stat st {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
            EXPECT_NE(st.st_uid, user->uid) << entry.path() << " made in a folder another user owns";
        }
}

INSTANTIATE_TEST_SUITE_P(Runtime, DTMFForAUserOthersReach, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RuntimeCase>& info) { return std::string(info.param.name); });

}  // namespace
