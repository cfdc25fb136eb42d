// Ctrl-C, SIGTERM and SIGHUP in the middle of a run close it as its end does: the plug-in saves its
// database and settings and gives the receiver back, the applet writes its log and settings, the run's
// own folders are taken away, and the status says which signal ended it. And a host that cannot serve
// the applets' DDE service starts none.
#include "tests/host/orvhost/GrantsRecording.h"
#include "tests/support/OrvhostRun.h"
#include "tests/support/TestSupport.h"
#include "platform/settings/Registry.h"
#include "plugin/mpt1327/MPT1327Database.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace testsupport;
using ::testing::HasSubstr;
using ::testing::Not;

// Starts a program in a process group of its own (as a shell's job), with the three signals' default
// handling whatever the test runner's is, its standard output and error in files.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::filesystem::path& out, const std::filesystem::path& err)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        ::signal(s, SIG_DFL);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(o, STDOUT_FILENO);
    ::dup2(e, STDERR_FILENO);
    execProgram(argv, env);
}

// The child's exit status (-signal when a signal ended it); a hang is killed after a generous while.
int WaitFor(pid_t pid, int seconds = 180)
{
    int status = 0;
    for (int i = 0; i < seconds * 10; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "the run did not end";
    return -SIGKILL;
}

// Waits until the file holds the text (a generous while at most).
bool WaitForText(const std::filesystem::path& file, const std::string& text, int seconds = 120)
{
    for (int i = 0; i < seconds * 10; ++i) {
        if (readFile(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The folders of its own a run left in its temporary folder.
std::vector<std::string> Left(const std::filesystem::path& tmp)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp))
        if (entry.path().filename().string().rfind("orvhost-", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// A test folder that serves as a run's runtime folder too: the user's alone, as such a folder is.
std::unique_ptr<TempDir> RunDir()
{
    auto dir = std::make_unique<TempDir>();
    std::filesystem::permissions(dir->path(), std::filesystem::perms::owner_all);
    return dir;
}

// The process whose parent is pid, or 0 when it has none.
pid_t ChildOf(pid_t pid)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == pid)
            return static_cast<pid_t>(std::stol(entry.path().filename().string()));
    }
    return 0;
}

struct SignalCase {
    const char* name;
    int signal;
    int status;
};
const SignalCase kSignals[] = {{"Int", SIGINT, 130}, {"Term", SIGTERM, 143}, {"Hup", SIGHUP, 129}};

// Marlet with auto tune on follows the first grant of a control channel at 9 s of the recording, played
// at real time; each signal comes once it has (the system decoded, the receiver on a traffic channel).
// The three runs go at once, each in its folder.
TEST(OrvhostCloseSignal, EachSignalMidRunClosesThePlugInAsTheEndOfTheRunDoes)
{
    TempDir shared;
    const auto wav = shared / "cc.wav";
    ASSERT_NO_FATAL_FAILURE(orvhosttest::WriteGrants(wav));
    struct Run {
        std::unique_ptr<TempDir> dir;
        pid_t pid = 0;
    };
    std::vector<Run> runs;
    for (const SignalCase& c : kSignals) {
        Run run{RunDir()};
        const TempDir& dir = *run.dir;
        ASSERT_NO_FATAL_FAILURE(orvhosttest::TurnOnAutoTune(dir / "config"));
        std::filesystem::create_directory(dir / "tmp");
        std::vector<std::string> env = orvhostEnv(dir.path(), dir / "config");
        env.insert(env.end(), {"WAVE_IN_FILE=" + wav.string(), "WAVE_IN_PACE=", "TMPDIR=" + (dir / "tmp").string()});
        run.pid = Spawn({binPath("orvhost").string(), "--headless", "--plugin", libPath("libmarlet.so").string(),
                         "--trace", (dir / "trace.jsonl").string()},
                        env, dir / "out", dir / "err");
        ASSERT_GT(run.pid, 0) << c.name;
        runs.push_back(std::move(run));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const SignalCase& c = kSignals[i];
        const TempDir& dir = *runs[i].dir;
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(WaitForText(dir / "trace.jsonl", "\"param\":452012500")) << readFile(dir / "err");
        ::kill(runs[i].pid, c.signal);
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const SignalCase& c = kSignals[i];
        const TempDir& dir = *runs[i].dir;
        SCOPED_TRACE(c.name);
        const int status = WaitFor(runs[i].pid);
        EXPECT_EQ(status, c.status) << readFile(dir / "err");
        if (status != c.status)
            addSanitizerReports(dir.path());

        // The system is in the database.
        TMPT1327Database db(dir / "MPT1327.MEM");
        ASSERT_EQ(db.OpenDatabase(), TDatabaseStatus::dsOk);
        TMPT1327Channels channels;
        EXPECT_TRUE(db.SelectSystem(0x1234, channels).Found) << std::filesystem::file_size(dir / "MPT1327.MEM");
        // The settings were written (the test wrote only the auto tune).
        EXPECT_THAT(readFile(dir / "config" / "Korvanta Communications" / "Tollan" / "MPT1327" / "Receiver 1.ini"),
                    HasSubstr("\nChannel Size=int:25000\n"));
        // The receiver went to the traffic channel and was given back its start frequency.
        const PluginTunes tunes = pluginTunes(readFile(dir / "trace.jsonl"));
        ASSERT_GE(tunes.tunes.size(), 2u);
        EXPECT_EQ(tunes.tunes.front(), 452012500);
        EXPECT_EQ(tunes.tunes.back(), 450012500);
        // The run's own folders are gone.
        EXPECT_THAT(Left(dir / "tmp"), ::testing::IsEmpty());
    }
}

// An applet that does not close when asked, and a second Ctrl-C while the run waits for it: the run
// ends there and then, the applet stopped and the folders taken away, without waiting out the
// applet's time.
TEST(OrvhostCloseSignal, ASecondCtrlCEndsTheCloseAtOnce)
{
    const auto held = RunDir();
    const TempDir& dir = *held;
    const auto applet = dir / "applet";
    writeFile(applet, "#!/bin/sh\necho $$ > '" + (dir / "applet.pid").string() +
                          "'\ntrap '' TERM HUP INT; exec sleep 60\n");
    std::filesystem::permissions(applet, std::filesystem::perms::owner_all);
    std::filesystem::create_directory(dir / "tmp");
    std::vector<std::string> env = orvhostEnv(dir.path(), dir / "config");
    env.push_back("TMPDIR=" + (dir / "tmp").string());
    const pid_t pid = Spawn({binPath("orvhost").string(), "--headless", "--quenda", applet.string(), "--start",
                             "Fake Applet", "--seconds", "100", "--trace", (dir / "trace.jsonl").string()},
                            env, dir / "out", dir / "err");
    ASSERT_TRUE(WaitForText(dir / "applet.pid", "\n"));
    const pid_t appletPid = std::stoi(readFile(dir / "applet.pid"));
    ::kill(pid, SIGINT);
    // The close is under way: the conversations are ended and the applet is given its time.
    EXPECT_TRUE(WaitForText(dir / "trace.jsonl", "\"dir\":\"host->quenda\",\"dde\":\"disconnect\""));
    ::kill(pid, SIGINT);
    EXPECT_EQ(WaitFor(pid), 130);
    const std::string err = readFile(dir / "err");
    EXPECT_THAT(err, Not(HasSubstr("did not end within"))) << "it waited for the applet";
    EXPECT_EQ(::kill(appletPid, 0), -1) << "the applet was left running";
    EXPECT_THAT(Left(dir / "tmp"), ::testing::IsEmpty());
}

// The DTMF applet under orvhost, stopped by SIGTERM sent to it alone or by Ctrl-C at the terminal (the
// whole job): it closes as its window does, with the log's last line and its settings written.
struct AppletSignalCase {
    const char* name;
    bool wholeJob;
    int signal;
    int appletStatus;  // the applet's, in the host's trace
    int hostStatus;
    const char* line;  // what the host says of it; empty for nothing
};
const AppletSignalCase kAppletSignals[] = {
    {"TermToTheApplet", false, SIGTERM, 143, 1, "orvhost: the applet \"DTMF Decoder\" ended with status 143\n"},
    // The applet closed on the signal the host closes on: no failure of its own.
    {"CtrlCAtTheTerminal", true, SIGINT, 130, 130, ""},
    {"HupToTheJob", true, SIGHUP, 129, 129, ""},
};

void PrintTo(const AppletSignalCase& c, std::ostream* os) { *os << c.name; }

class QuendaCloseSignal : public ::testing::TestWithParam<AppletSignalCase> {};

TEST_P(QuendaCloseSignal, TheAppletWritesItsLogAndSettings)
{
    const AppletSignalCase& c = GetParam();
    const auto held = RunDir();
    const TempDir& dir = *held;
    const auto config = dir / "config";
    const std::string logFile = (dir / "DTMF.LOG").string();
    {
        ScopedEnv scoped("XDG_CONFIG_HOME", config.string());
        platform::Registry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Korvanta Communications\\Quenda\\DTMF", true));
        reg.WriteBool("Log", true);
        reg.WriteString("LogFileName", logFile);
        reg.CloseKey();
    }
    const auto wav = dir / "keys.wav";
    ASSERT_EQ(runProgram({binPath("siggen").string(), "dtmf", "--digits", "0800#", "--tail", "1", "--out",
                          wav.string()}),
              0);
    std::vector<std::string> env = orvhostEnv(dir.path(), config);
    env.insert(env.end(), {"WAVE_IN_FILE=" + wav.string(), "WAVE_IN_PACE="});
    const auto trace = dir / "trace.jsonl";
    const pid_t pid = Spawn({binPath("orvhost").string(), "--headless", "--quenda", binPath("quenda").string(),
                             "--start", "DTMF Decoder", "--seconds", "100", "--trace", trace.string()},
                            env, dir / "out", dir / "err");
    ASSERT_TRUE(WaitForText(dir / "out", "0800#")) << readFile(dir / "err");
    if (c.wholeJob) {
        ::kill(-pid, c.signal);
    } else {
        const pid_t quenda = ChildOf(pid);
        ASSERT_GT(quenda, 0);
        ::kill(quenda, c.signal);
    }
    EXPECT_EQ(WaitFor(pid), c.hostStatus) << readFile(dir / "err");
    std::string said;
    std::istringstream err(readFile(dir / "err"));
    for (std::string line; std::getline(err, line);)
        if (line.rfind("orvhost:", 0) == 0)
            said += line + "\n";
    EXPECT_EQ(said, c.line);
    EXPECT_THAT(readFile(trace), HasSubstr("\"event\":\"applet ended\",\"exit\":" + std::to_string(c.appletStatus)));
    EXPECT_THAT(readFile(logFile), HasSubstr("\r\n\r\nLogging stopped "));
    ScopedEnv scoped("XDG_CONFIG_HOME", config.string());
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvanta Communications\\Quenda\\DTMF", false));
    EXPECT_TRUE(reg.ValueExists("Width"));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuendaCloseSignal, ::testing::ValuesIn(kAppletSignals),
                         [](const auto& info) { return std::string(info.param.name); });

// While one host serves "Korvanta", a second one would hand its applet to the first: it refuses to
// start the applet, or to list the applets, before it starts anything. Without an applet it goes on.
TEST(OrvhostSecondHost, RefusesToStartAnAppletAnotherHostWouldServe)
{
    const auto held = RunDir();
    const TempDir& dir = *held;
    const auto script = dir / "script";
    writeFile(script, "0 SignalStrength 100\n");
    const pid_t first = Spawn({binPath("orvhost").string(), "--headless", "--seconds", "100", "--script",
                               script.string(), "--trace", (dir / "first.jsonl").string()},
                              orvhostEnv(dir.path(), dir / "config"), dir / "first.out", dir / "first.err");
    ASSERT_TRUE(WaitForText(dir / "first.jsonl", "\"dde\":\"advise\"")) << readFile(dir / "first.err");

    const auto applet = dir / "applet";
    writeFile(applet, "#!/bin/sh\ntouch '" + (dir / "applet.ran").string() + "'\nexec sleep 2\n");
    std::filesystem::permissions(applet, std::filesystem::perms::owner_all);
    struct SecondCase {
        std::vector<std::string> args;
        int status;
        std::string line;
    };
    const SecondCase cases[] = {
        {{"--start", "Fake Applet", "--seconds", "1"},
         2,
         "orvhost: cannot start the applet \"Fake Applet\": this host cannot serve \"Korvanta\" to it, another host "
         "serves it\n"},
        {{"--get-applets", "--seconds", "1"},
         2,
         "orvhost: cannot list the applets: this host cannot serve \"Korvanta\" to it, another host serves it\n"},
        {{"--seconds", "0.5"}, 0, "orvhost: cannot serve \"Korvanta\" (is another host running?)\n"},
    };
    for (const SecondCase& c : cases) {
        std::vector<std::string> argv = {binPath("orvhost").string(), "--headless", "--quenda", applet.string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out;
        EXPECT_EQ(runProgram(stderrTo(dir / "second.err", argv), orvhostEnv(dir.path(), dir / "config"), &out, 60),
                  c.status)
            << c.line;
        EXPECT_EQ(readFile(dir / "second.err"), c.line);
        EXPECT_FALSE(std::filesystem::exists(dir / "applet.ran")) << c.line;
    }
    EXPECT_THAT(readFile(dir / "first.jsonl"), Not(HasSubstr("quenda->host"))) << "no applet reached the first host";
    ::kill(first, SIGTERM);
    EXPECT_EQ(WaitFor(first), 143);
}

}  // namespace
