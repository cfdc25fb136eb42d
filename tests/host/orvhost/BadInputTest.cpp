// Whatever a user gets wrong, orvhost ends within seconds with one clear line on standard error, and
// with a non-zero status where the job could not run; nothing waits for an answer.
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

#include <chrono>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testsupport;

// A case passes when standard error contains says and the status is non-zero exactly when fails is
// set; with alone set, standard error must be says and one newline, with nothing else.
struct Bad {
    const char* what;
    std::vector<std::string> args;  // after "orvhost"; "@" stands for the test's folder
    std::vector<std::string> env;   // extra environment, "@" as above
    bool fails;                     // a non-zero status
    const char* says;               // part of what standard error says
    bool alone = false;             // and all it says, on one line
};

// Each "@" is replaced in turn, so "@/absent.wav" in the folder /tmp/x becomes
// "/tmp/x/absent.wav".
std::string Expand(std::string s, const std::string& dir)
{
    for (size_t at; (at = s.find('@')) != std::string::npos;)
        s.replace(at, 1, dir);
    return s;
}

TEST(OrvhostBadInput, EveryMistakeEndsQuicklyWithAClearLine)
{
    TempDir dir;
    // The folder as a string, for Expand.
    const std::string d = dir.path().string();
    // The folder is the runs' XDG_RUNTIME_DIR, which must be private for Qt to say nothing of it.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    // The test stops here if this recording cannot be made, since many cases below feed it as
    // their input.
    ASSERT_EQ(controlChannelRecording(dir / "cc.wav", 3), 0);
    // A file of no bytes at all, for the "is empty" case.
    writeFile(dir / "empty.wav", "");
    // Whole WAV headers with no samples after them.
    auto noSamples = [](uint32_t rate, uint16_t channels) {
        // The header is 44 bytes: the RIFF size of 36 counts everything after its first 8 bytes,
        // and the data chunk declares 0 bytes.
        std::string b = "RIFF";
        // put appends the low bytes of v in little-endian order: put(16, 2) appends 0x10 then
        // 0x00.
        auto put = [&b](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                b += char(v >> (8 * i));
        };
        put(36, 4);
        b += "WAVEfmt ";
        // A 16-byte PCM format chunk (tag 1) for 16-bit samples: 44100 Hz stereo gives a byte rate
        // of 176400 and a block align of 4.
        put(16, 4), put(1, 2), put(channels, 2), put(rate, 4), put(rate * channels * 2, 4), put(channels * 2, 2),
            put(16, 2);
        b += "data";
        put(0, 4);
        return b;
    };
    // Stereo at 44100 and 11025 Hz and mono at 11025 Hz, so that Sarvik, Marlet and the applets
    // can each be handed an empty recording in the shapes the cases below open.
    writeFile(dir / "none-stereo.wav", noSamples(44100, 2));
    writeFile(dir / "none-stereo-11025.wav", noSamples(11025, 2));
    writeFile(dir / "none-mono.wav", noSamples(11025, 1));
    writeFile(dir / "words.txt", "no recording here\n");
    writeFile(dir / "bad-script", "1 Squelch loud\n");
    // A band file whose only station names a recording that does not exist in the folder.
    writeFile(dir / "bad-band", "450000000 absent.wav\n");
    // The window's sound component tries eleven times before it gives up.
    writeFile(dir / "busy-card", "fail_opens 20\n");
    // The card refuses opens for the whole run, with 32 as the failure code; the applet's "try
    // again?" question must be given up.
    writeFile(dir / "busy-format", "fail_opens 100000 32\n");
    std::filesystem::create_directories(dir / "damaged");
    // 3000 bytes of 0x5A in place of the database, which must be reported as damaged instead of
    // read.
    writeFile(dir / "damaged" / "MPT1327.MEM", std::string(3000, '\x5A'));
    // The two plug-ins that most cases load, found through libPath.
    const std::string marlet = libPath("libmarlet.so").string();
    const std::string sarvik = libPath("libsarvik.so").string();
    // Some cases give the recording through WAVE_IN_FILE rather than --input, and the expected
    // texts keep "@" until Expand puts in the folder. The only case whose fails is false is the
    // packet-decoder pace warning, which must still be printed.
    const std::vector<Bad> cases = {
        {"missing recording", {"--headless", "--plugin", marlet, "--input", "@/absent.wav"}, {}, true,
         "orvhost: no sound input: Recording \"@/absent.wav\" cannot be opened."},
        {"empty recording", {"--headless", "--plugin", marlet, "--input", "@/empty.wav"}, {}, true,
         "orvhost: no sound input: Recording \"@/empty.wav\" is empty."},
        {"not a recording", {"--headless", "--plugin", marlet, "--input", "@/words.txt"}, {}, true,
         "orvhost: no sound input: Recording \"@/words.txt\" is not a recording that can be read"},
        {"recording with no samples, stereo, to Sarvik", {"--headless", "--plugin", sarvik, "--input", "@/none-stereo.wav"},
         {}, true, "orvhost: no sound input: Recording \"@/none-stereo.wav\" holds no samples.", true},
        {"recording with no samples, mono, to Sarvik", {"--headless", "--plugin", sarvik, "--input", "@/none-mono.wav"},
         {}, true, "orvhost: no sound input: Recording \"@/none-mono.wav\" holds no samples.", true},
        {"recording with no samples, stereo, to Marlet",
         {"--headless", "--plugin", marlet, "--input", "@/none-stereo-11025.wav"}, {}, true,
         "orvhost: no sound input: Recording \"@/none-stereo-11025.wav\" holds no samples.", true},
        {"recording with no samples, mono, to Marlet", {"--headless", "--plugin", marlet},
         {"WAVE_IN_FILE=@/none-mono.wav"}, true, "orvhost: no sound input: Recording \"@/none-mono.wav\" holds no samples.", true},
        {"recording with no samples, mono, to an applet", {"--headless", "--start", "DTMF Decoder", "--input", "@/none-mono.wav"},
         {}, true, "orvhost: no sound input: Recording \"@/none-mono.wav\" holds no samples.", true},
        {"recording with no samples, stereo, to an applet",
         {"--headless", "--start", "Signal Classifier", "--input", "@/none-stereo.wav"}, {}, true,
         "orvhost: no sound input: Recording \"@/none-stereo.wav\" holds no samples.", true},
        {"missing recording by the environment", {"--headless", "--plugin", marlet}, {"WAVE_IN_FILE=@/absent.wav"},
         true, "orvhost: no sound input: Recording \"@/absent.wav\" cannot be opened."},
        {"not a plug-in", {"--headless", "--plugin", "@/cc.wav"}, {}, true, "orvhost: cannot load the plug-in: "},
        {"no plug-in there", {"--headless", "--plugin", "@/none.so"}, {}, true, "orvhost: no plug-in @/none.so"},
        {"plug-in whose window does not start",
         {"--headless", "--plugin", libPath("liborvhost_recording_plugin.so").string(), "--input", "@/cc.wav"},
         {"RECORDING_PLUGIN_FAIL=1"}, true, "orvhost: the plug-in \"Recorder\" did not start"},
        {"sound card that will not open", {"--headless", "--plugin", marlet}, {"WAVE_IN_SCRIPT=@/busy-card"}, true,
         "orvhost: no sound input: "},
        {"applet whose sound card stays busy", {"--headless", "--get-applets", "--start", "Signal Classifier"},
         {"WAVE_IN_SCRIPT=@/busy-format"}, true,
         "Warning: The sound card is currently being used, try again?\n"
         "orvhost: the applet \"Signal Classifier\" did not start (see its message above)\n"},
        {"applet that quenda does not have", {"--headless", "--start", "Signal Classifer"}, {"WAVE_IN_FILE=@/cc.wav"},
         true,
         "quenda: no applet is named \"Signal Classifer\"; the applets are \"Audio Scope and Spectrum Analyser\", "
         "\"Packet Radio Decoder\", \"DTMF Decoder\", \"CTCSS Decoder\", \"Signal Classifier\", \"ACARS Decoder\", "
         "\"Squelch Controlled Sound Recorder\"\n"
         "orvhost: the applet \"Signal Classifer\" did not start (see its message above)\n"},
        {"pace that is not one", {"--headless", "--pace", "quick"}, {}, true,
         "orvhost: --pace takes a factor of real time above 0, or fast"},
        {"pace of no time", {"--headless", "--pace", "0"}, {}, true,
         "orvhost: --pace takes a factor of real time above 0, or fast"},
        {"pace the packet decoder cannot be sure to keep",
         {"--headless", "--pace", "fast", "--start", "packet radio decoder", "--seconds", "1"},
         {"WAVE_IN_FILE=@/cc.wav"}, false,
         "orvhost: at --pace fast the Packet Radio Decoder may lose frames"},
        {"plug-in folder that cannot be used", {"--headless", "--plugin", marlet, "--input", "@/cc.wav"},
         {"ORV_PLUGIN_PATH=@/words.txt"}, true, "Fatal Error!: The database file can't be created!"},
        {"damaged database", {"--headless", "--plugin", marlet, "--input", "@/cc.wav"},
         {"ORV_PLUGIN_PATH=@/damaged"}, true, "Fatal Error!: The database file @/damaged/MPT1327.MEM is damaged!"},
        {"plug-in settings folder that cannot be made", {"--headless", "--plugin", marlet, "--input", "@/cc.wav"},
         {"XDG_CONFIG_HOME=@/words.txt"}, true,
         "orvhost: cannot write \"@/words.txt/Korvanta Communications/Tollan/MPT1327/Receiver 1.ini\": "
         "Not a directory; the settings of this run are not saved\n"},
        {"applet settings folder that cannot be made", {"--headless", "--start", "DTMF Decoder", "--seconds", "2"},
         {"XDG_CONFIG_HOME=@/words.txt", "WAVE_IN_FILE=@/cc.wav"}, true,
         "quenda: cannot write \"@/words.txt/Korvanta Communications/Quenda/DTMF.ini\": "
         "Not a directory; the settings of this run are not saved\n"},
        {"unknown option", {"--headless", "--volume", "3"}, {}, true, "orvhost: Unknown option 'volume'."},
        {"stray argument", {"--headless", "recording.wav"}, {}, true, "orvhost: unexpected argument \"recording.wav\""},
        {"bad frequency", {"--headless", "--frequency", "ten"}, {}, true, "orvhost: --frequency takes a frequency in Hz"},
        {"bad channel", {"--headless", "--input-channel", "centre"}, {}, true, "orvhost: --input-channel takes left or right"},
        {"bad seconds", {"--headless", "--seconds", "-1"}, {}, true, "orvhost: --seconds takes a number of seconds"},
        {"seconds no timer can count", {"--headless", "--seconds", "inf"}, {}, true,
         "orvhost: --seconds takes a number of seconds"},
        {"bad scan dwell", {"--headless", "--scan-dwell", "-5"}, {}, true, "orvhost: --scan-dwell takes milliseconds"},
        {"receiver beyond an integer", {"--headless", "--receiver", "4294967296"}, {}, true,
         "orvhost: --receiver takes an integer"},
        {"trace that cannot be written", {"--headless", "--trace", "@/no/such/folder/t"}, {}, true,
         "orvhost: cannot write the trace @/no/such/folder/t"},
        {"quenda that is not there", {"--headless", "--start", "DTMF Decoder", "--quenda", "@/quenda"}, {}, true,
         "orvhost: cannot run quenda: \"@/quenda\" is not an executable program"},
        {"bad script", {"--headless", "--script", "@/bad-script"}, {}, true,
         "orvhost: script @/bad-script, line 1: 1 Squelch loud"},
        {"band with a missing recording", {"--headless", "--band", "@/bad-band"}, {}, true,
         "orvhost: band @/bad-band, station on 450000000 Hz: Recording \"@/absent.wav\" cannot be opened."},
        {"no display and no --headless", {"--plugin", marlet}, {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="},
         true, "orvhost: no display to show the window on"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        // The shell sends standard error to dir/err, and exec replaces the shell with orvhost, so
        // the status is orvhost's own; "$0" is orvhost's path and "$@" holds the arguments
        // appended below.
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>" + (dir / "err").string(),
                                         binPath("orvhost").string()};
        for (const std::string& a : c.args)
            argv.push_back(Expand(a, d));
        // Every case runs with fast pace, the private folder as its runtime folder, settings and
        // plug-ins inside dir, an offscreen Qt platform, and MSGBOX_LOG and WAVE_IN_FILE set
        // empty; the case's own entries are appended after these.
        std::vector<std::string> env = {"WAVE_IN_PACE=fast", "XDG_RUNTIME_DIR=" + d,
                                        "XDG_CONFIG_HOME=" + (dir / "config").string(), "ORV_PLUGIN_PATH=" + d,
                                        "QT_QPA_PLATFORM=offscreen", "MSGBOX_LOG=", "WAVE_IN_FILE="};
        for (const std::string& e : c.env)
            env.push_back(Expand(e, d));
        const auto started = std::chrono::steady_clock::now();
        // The run is timed on the wall clock, so a run that waits for an answer shows up as taking
        // more than 20 seconds, well below the 60 given to runProgram.
        const int rc = runProgram(argv, env, nullptr, 60);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const std::string err = readFile(dir / "err");
        EXPECT_LT(took, 20) << "it should not take this long";
        // A negative status is taken to mean the program was killed rather than exiting.
        EXPECT_GE(rc, 0) << "ended by itself, not killed";
        // Only whether the status is zero is compared, not its value.
        EXPECT_EQ(rc != 0, c.fails) << err;
        EXPECT_THAT(err, ::testing::HasSubstr(Expand(c.says, d)));
        // These cases must print exactly one line and nothing else.
        if (c.alone) {
            EXPECT_EQ(err, Expand(c.says, d) + "\n");
        }
        // A question asked over and over (a "try again?" loop) is given up after a few times.
        std::map<std::string, int> said;
        std::istringstream lines(err);
        int notSaved = 0;
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(++said[line], 4) << line;
            // Lines carrying the not-saved notice are counted across the whole of standard error;
            // more than one in a run fails.
            notSaved += line.find("settings of this run are not saved") != std::string::npos;
        }
        EXPECT_LE(notSaved, 1) << "said once in a run";
    }
}

// Settings a run cannot write fail a headless run as any file it was asked to write does: status 3,
// and one line naming the file and the reason. A FIFO in a settings file's place is not waited on and
// stays; a settings file in a folder that cannot be written in is left as it was.
TEST(OrvhostBadInput, SettingsThatCannotBeWrittenEndTheRunWithStatus3)
{
    TempDir dir;
    const std::string d = dir.path().string();
    // The folder is made private, as in the first test.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    ASSERT_EQ(controlChannelRecording(dir / "cc.wav", 3), 0);
    // Root writes in any folder: the read-only runs give up the capability that lets it.
    const std::vector<std::string> withoutOverride = {"/usr/bin/setpriv", "--bounding-set",
                                                      "-dac_override,-dac_read_search", "--"};
    // canDrop is true only when setpriv exists and a shell run through it fails to write into a
    // folder that has only read and execute permission, leaving no x behind; otherwise the
    // read-only cases are skipped.
    bool canDrop = false;
    {
        std::filesystem::create_directories(dir / "probe");
        std::filesystem::permissions(dir / "probe", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        std::vector<std::string> touch = withoutOverride;
        touch.insert(touch.end(), {"/bin/sh", "-c", "echo > \"$0\"/x", (dir / "probe").string()});
        canDrop = ::access(withoutOverride[0].c_str(), X_OK) == 0 && runProgram(touch, {}, nullptr, 30) != 0 &&
                  !std::filesystem::exists(dir / "probe" / "x");
    }
    // The settings file's contents before a read-only run; they must be the same after it.
    const std::string before = "Log=bool:0\nLog File=bool:0\nMethod1=bool:1\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string file;   // the settings file, below the company folder
        bool fifo;          // a FIFO in its place, or else a file in a folder that cannot be written in
        std::string says;
    };
    const std::string marlet = libPath("libmarlet.so").string();
    const std::vector<Case> cases = {
        {"plug-in, FIFO", {"--plugin", marlet, "--input", d + "/cc.wav"}, "Tollan/MPT1327/Receiver 1.ini", true,
         "orvhost: cannot write \"@\": it is a FIFO or pipe; the settings of this run are not saved\n"},
        {"applet, FIFO", {"--start", "DTMF Decoder", "--seconds", "2", "--input", d + "/cc.wav"}, "Quenda/DTMF.ini", true,
         "quenda: cannot write \"@\": it is a FIFO or pipe; the settings of this run are not saved\n"},
        {"plug-in, read-only folder", {"--plugin", marlet, "--input", d + "/cc.wav"}, "Tollan/MPT1327/Receiver 1.ini",
         false,
         "orvhost: cannot write \"@\": Permission denied; the settings of this run are not saved; the file keeps "
         "those it held\n"},
        {"applet, read-only folder", {"--start", "DTMF Decoder", "--seconds", "2", "--input", d + "/cc.wav"},
         "Quenda/DTMF.ini", false,
         "quenda: cannot write \"@\": Permission denied; the settings of this run are not saved; the file keeps "
         "those it held\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The FIFO cases need no dropped capability, so they always run.
        if (!c.fifo && !canDrop) {
            std::printf("%s: skipped, a folder cannot be made read-only for root here\n", c.what);
            continue;
        }
        const std::filesystem::path config = dir / "config", company = config / "Korvanta Communications";
        // config is removed and made again for each case, so one case's FIFO or read-only folder
        // does not carry over into the next.
        std::filesystem::remove_all(config);
        const std::filesystem::path file = company / c.file;
        std::filesystem::create_directories(file.parent_path());
        if (c.fifo) {
            // A FIFO that nothing reads: orvhost must not block on it, and it must still be a FIFO
            // after the run.
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        } else {
            // The file is written first, then its folder loses write permission, so the run cannot
            // replace it.
            writeFile(file, before);
            std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::owner_exec);
        }
        // Only the read-only runs go through setpriv; the FIFO runs start orvhost directly.
        std::vector<std::string> argv = c.fifo ? std::vector<std::string>{} : withoutOverride;
        std::vector<std::string> run = {binPath("orvhost").string(), "--headless"};
        run.insert(run.end(), c.args.begin(), c.args.end());
        // Standard error is sent to dir/err, which readFile reads after the run.
        run = stderrTo(dir / "err", run);
        argv.insert(argv.end(), run.begin(), run.end());
        const int rc = runProgram(argv,
                                  {"WAVE_IN_PACE=fast", "XDG_RUNTIME_DIR=" + d, "XDG_CONFIG_HOME=" + config.string(),
                                   "ORV_PLUGIN_PATH=" + d, "QT_QPA_PLATFORM=offscreen", "MSGBOX_LOG=", "WAVE_IN_FILE="},
                                  nullptr, 60);
        const std::string err = readFile(dir / "err");
        // Status 3, with the line that names the file and also the general line about a file that
        // was not written whole.
        EXPECT_EQ(rc, 3) << err;
        std::string says = c.says;
        // The "@" in the expected text becomes the settings file's full path.
        says.replace(says.find('@'), 1, file.string());
        EXPECT_THAT(err, ::testing::HasSubstr(says));
        EXPECT_THAT(err, ::testing::HasSubstr("orvhost: a file the run was asked to write was not written whole"));
        if (c.fifo) {
            EXPECT_TRUE(std::filesystem::is_fifo(file));
        } else {
            EXPECT_EQ(readFile(file), before);
        }
        // No other entry may be left in the settings file's folder.
        for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
            EXPECT_EQ(e.path(), file) << "left behind";
        // Write permission is given back, so the next case's remove_all can delete what is in this
        // folder.
        std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
    }
}

// The environment of the runs below: nothing of the machine's own, and settings in dir.
std::vector<std::string> QuietEnv(const std::string& d)
{
    // Unlike the cases above, these runs leave WAVE_IN_PACE unset.
    return {"XDG_RUNTIME_DIR=" + d, "XDG_CONFIG_HOME=" + d + "/config", "ORV_PLUGIN_PATH=" + d,
            "QT_QPA_PLATFORM=offscreen", "MSGBOX_LOG=", "WAVE_IN_FILE="};
}

// Runs orvhost with args; its standard error into *err, its standard output into *out.
int RunOrvhost(const TempDir& dir, const std::vector<std::string>& args, std::string* out, std::string* err,
               std::vector<std::string> env = {})
{
    // The same shell wrapper as in the first test: standard error goes to dir/err and exec keeps
    // orvhost's own status.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>" + (dir / "err").string(),
                                     binPath("orvhost").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // The caller's extra entries come after QuietEnv's entries.
    std::vector<std::string> all = QuietEnv(dir.path().string());
    all.insert(all.end(), env.begin(), env.end());
    // runProgram fills out with standard output; standard error is read from the file afterwards.
    const int rc = runProgram(argv, all, out, 60);
    *err = readFile(dir / "err");
    return rc;
}

// Each case must exit with status 2, print exactly its one line on standard error, and print
// nothing on standard output.
TEST(OrvhostBadInput, AnOptionWithoutItsValueRunsNothingAndSaysSoInOneLine)
{
    TempDir dir;
    struct Missing {
        std::vector<std::string> args;
        std::string says;
    };
    std::vector<Missing> cases;
    // Each option that takes a value, given last.
    for (const auto& [option, value] :
         std::vector<std::pair<std::string, std::string>>{{"plugin", "path"}, {"input", "file"}, {"input-channel", "side"},
                                                          {"band", "file"}, {"frequency", "hz"}, {"seconds", "n"},
                                                          {"pace", "factor"}, {"script", "file"}, {"trace", "file"},
                                                          {"receiver", "n"}, {"quenda", "path"}, {"start", "name"},
                                                          {"scan-state", "v"}, {"signal-strength", "v"}, {"squelch", "v"},
                                                          {"mute", "v"}, {"scan-dwell", "ms"}, {"scan-timeout", "ms"}}) {
        // For example, "--seconds" given last must print "orvhost: --seconds needs a value (n)"
        // and a newline.
        cases.push_back({{"--headless", "--" + option}, "orvhost: --" + option + " needs a value (" + value + ")\n"});
    }
    // Followed by another option, or with nothing after its "=".
    cases.push_back({{"--input", "--headless", "--plugin", "marlet"}, "orvhost: --input needs a value (file)\n"});
    cases.push_back({{"--headless", "--start="}, "orvhost: --start needs a value (name)\n"});
    cases.push_back({{"--headless", "--plugin=", "--input", "x.wav"}, "orvhost: --plugin needs a value (path)\n"});
    for (const Missing& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string out, err;
        EXPECT_EQ(RunOrvhost(dir, c.args, &out, &err), 2);
        EXPECT_EQ(err, c.says);
        EXPECT_EQ(out, "");
    }
    // A value that begins with a dash is still a value.
    std::string out, err;
    // "-5", with a single dash, is taken as the value of --signal-strength; with --seconds 0 the
    // run must exit with status 0.
    EXPECT_EQ(RunOrvhost(dir, {"--headless", "--signal-strength", "-5", "--seconds", "0"}, &out, &err), 0) << err;
}

TEST(OrvhostGetApplets, HeadlessPrintsTheAppletsQuendaListedOneALine)
{
    TempDir dir;
    std::string out, err;
    // The default quenda must list its seven applets in this order, one to a line.
    ASSERT_EQ(RunOrvhost(dir, {"--get-applets", "--headless"}, &out, &err), 0) << err;
    EXPECT_EQ(out, "Audio Scope and Spectrum Analyser\nPacket Radio Decoder\nDTMF Decoder\nCTCSS Decoder\n"
                   "Signal Classifier\nACARS Decoder\nSquelch Controlled Sound Recorder\n");
    // A program that lists nothing is a failure, and says so.
    writeFile(dir / "lister", "#!/bin/sh\nexit 0\n");
    // The lister script exits 0 and prints nothing, so orvhost must exit with status 1 and name it
    // on standard error.
    std::filesystem::permissions(dir / "lister", std::filesystem::perms::owner_all);
    EXPECT_EQ(RunOrvhost(dir, {"--get-applets", "--headless", "--quenda", (dir / "lister").string()}, &out, &err), 1);
    EXPECT_EQ(out, "");
    EXPECT_THAT(err, ::testing::HasSubstr("lister listed no applets\n"));
}

// The program chooses the windows' fonts as it starts, for itself and its plug-ins: without a family of
// their metrics it says so, once.
TEST(OrvhostFonts, WithoutAFontOfTheFormsMetricsSaysSoOnce)
{
    const auto other = installedFontFile("DejaVu Sans");
    // installedFontFile returns an empty path when the family is not found, and the test is then
    // skipped.
    if (other.empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    TempDir dir;
    std::string out;
    // Only DejaVu Sans is handed to fontsOnly, and there is no display; --help must still exit 0,
    // and the font notice must be all of standard error.
    ASSERT_EQ(runProgram(stderrTo(dir / "err.txt", {binPath("orvhost").string(), "--help"}),
                         {fontsOnly(dir.path(), {other}), "QT_QPA_PLATFORM=", "DISPLAY="}, &out, 30),
              0);
    EXPECT_EQ(readFile(dir / "err.txt"), "orvhost: neither \"Liberation Sans\" nor \"Arimo\" is installed (fonts-liberation "
                                         "has them); the windows are laid out for a font of their metrics and may not fit "
                                         "their captions in \"DejaVu Sans\"\n");
}

TEST(OrvhostHelp, ListsTheOptionsTheFormatsAndTheEnvironmentThatMatter)
{
    std::string out;
    // QT_QPA_PLATFORM and DISPLAY are set empty, so help must succeed without any display.
    ASSERT_EQ(runProgram({binPath("orvhost").string(), "--help"}, {"QT_QPA_PLATFORM=", "DISPLAY="}, &out, 30), 0)
        << "help needs no display";
    // Each string only has to appear somewhere in the help text; their order is not checked.
    for (const char* said : {"--plugin <path>", "--input <file>", "--input-channel <side>", "--band <file>",
                             "--script <file>", "--headless", "--frequency <hz>", "--pace <factor>", "--trace <file>", "WAVE_IN_FILE",
                             "WAVE_IN_PACE", "KVAPI32_RIGS", "ORV_PLUGIN_PATH", "XDG_CONFIG_HOME", "station-off <hz>",
                             "<frequency Hz> <recording> [<level>]", "orvhost --plugin build/lib/libmarlet.so --input"})
        EXPECT_NE(out.find(said), std::string::npos) << said;
}

}  // namespace
