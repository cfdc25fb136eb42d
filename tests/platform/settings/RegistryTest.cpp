/*
 * Tests for platform::Registry, which maps backslash key paths under the vendor key to ".ini"
 * files below a base folder taken from XDG_CONFIG_HOME, or from HOME/.config when that is empty.
 * Each file holds lines of the form name=type:text, as the damaged-file test writes by hand. Every
 * test gets a fresh temporary config folder from the fixture. Some writes run in forked children,
 * so a check can show that values reached the file and not just memory, or capture what a child
 * printed to standard error and left in its error mark.
 */
#include "platform/settings/Registry.h"

#include "tests/support/TestSupport.h"
#include "tests/plugin/frame/db/UnwritableFolder.h"

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::Registry;
using platform::RegistryDataType;
using platform::RegistryError;

namespace {

// The last path component becomes the file and the earlier ones become folders: this key is
// base()/Quenda/DTMF.ini.
const std::string kDtmf = "\\Software\\Korvanta Communications\\Quenda\\DTMF";
// Resolves to base()/Tollan/MPT1327/Receiver 1.ini, so opening it also creates the Tollan and
// MPT1327 folders.
const std::string kReceiver = "\\Software\\Korvanta Communications\\Tollan\\MPT1327\\Receiver 1";

// dir is declared before config, so the temporary folder exists when XDG_CONFIG_HOME is pointed at
// it, and it outlives the override.
class RegistryTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().string()};
    // The vendor folder that Registry::BaseFolder() should give while XDG_CONFIG_HOME is the
    // temporary folder.
    fs::path base() const { return dir.path() / "Korvanta Communications"; }
};

// Strings that would break a line-based file if they were written raw.
const std::vector<std::string> kOddStrings = {
    "",
    "plain text",
    "a=b=c",
    "100% sure %41",
    "line one\r\nline two\n",
    "; not a comment",
    "[not a section]",
    "Motorola SmartNet\xAE",
    std::string("zero\0inside", 11),
    "tab\there \\ back\\slash",
};

// The read must return exactly sizeof(double) bytes. 12.625 is 12 + 5/8, which is exact in binary,
// so the raw bytes read back compare equal.
double readDouble(const Registry& reg, const std::string& name)
{
    double d = 0;
    EXPECT_EQ(reg.ReadBinaryData(name, &d, sizeof d), sizeof d);
    return d;
}

TEST_F(RegistryTest, EveryValueTypeSurvivesIntoAnotherProcess)
{
    // Zeros and 255 check that binary data is not cut at a zero byte or handled as text.
    const std::vector<uint8_t> binary = {0, 1, 0, 0, 255, 0};
    // The child writes and exits before the parent reads, so the parent sees only what reached the
    // file.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // rc stays 1 unless the key opened and CloseKey returned. reg lives in an inner block so
        // its destructor runs before _exit, which skips destructors.
        int rc = 1;
        {
            Registry reg;
            if (reg.OpenKey(kDtmf, true)) {
                reg.WriteInteger("Left", -123);
                // The ends of the 32-bit range must survive the text form.
                reg.WriteInteger("Min", INT32_MIN);
                reg.WriteInteger("Max", INT32_MAX);
                reg.WriteBool("Log", true);
                reg.WriteBool("Paused", false);
                for (size_t i = 0; i < kOddStrings.size(); ++i)
                    reg.WriteString("S" + std::to_string(i), kOddStrings[i]);
                // The name itself holds '=', ';', brackets and a newline, so names need the same
                // encoding as values.
                reg.WriteString("odd=name;[x]\n", "value");
                reg.WriteBinaryData("Bytes", binary);
                // A zero-length write with a null pointer still stores a value, typed as binary
                // and read back empty.
                reg.WriteBinaryData("Empty", nullptr, 0);
                double cursor = 12.625;
                reg.WriteBinaryData("Scope Cursor 1", &cursor, sizeof cursor);
                reg.CloseKey();
                rc = 0;
            }
        }
        ::_exit(rc);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A throw in the child would end it abnormally, and this assertion would fail.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_TRUE(fs::is_regular_file(base() / "Quenda" / "DTMF.ini"));
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kDtmf, false));
    EXPECT_EQ(reg.ReadInteger("Left"), -123);
    EXPECT_EQ(reg.ReadInteger("Min"), INT32_MIN);
    EXPECT_EQ(reg.ReadInteger("Max"), INT32_MAX);
    EXPECT_TRUE(reg.ReadBool("Log"));
    EXPECT_FALSE(reg.ReadBool("Paused"));
    for (size_t i = 0; i < kOddStrings.size(); ++i)
        EXPECT_EQ(reg.ReadString("S" + std::to_string(i)), kOddStrings[i]) << "string " << i;
    EXPECT_EQ(reg.ReadString("odd=name;[x]\n"), "value");
    EXPECT_EQ(reg.ReadBinaryData("Bytes"), binary);
    EXPECT_TRUE(reg.ReadBinaryData("Empty").empty());
    EXPECT_EQ(reg.GetDataType("Empty"), RegistryDataType::rdBinary);
    EXPECT_EQ(readDouble(reg, "Scope Cursor 1"), 12.625);
    // every file write went through a temporary that is gone now
    for (const auto& e : fs::directory_iterator(base() / "Quenda"))
        EXPECT_EQ(e.path().filename().string().rfind('.', 0), std::string::npos) << e.path();
}

TEST_F(RegistryTest, AbsentKeyIsNotCreatedWithoutAsking)
{
    Registry reg;
    // Asking about an absent key, or opening it without create, must leave no folder behind.
    EXPECT_FALSE(reg.KeyExists(kReceiver));
    EXPECT_FALSE(reg.OpenKey(kReceiver, false));
    EXPECT_FALSE(reg.HasCurrentKey());
    EXPECT_FALSE(fs::exists(base() / "Tollan"));

    // With create set, the file is made at once, before any value is written.
    ASSERT_TRUE(reg.OpenKey(kReceiver, true));
    EXPECT_EQ(reg.CurrentPath(), kReceiver);
    // the key exists at once, for another program too, even before a value is written
    EXPECT_TRUE(Registry().KeyExists(kReceiver));
    EXPECT_TRUE(fs::is_regular_file(base() / "Tollan" / "MPT1327" / "Receiver 1.ini"));
    // A folder on the way counts as a key, but a sibling that was never made does not.
    EXPECT_TRUE(Registry().KeyExists("\\Software\\Korvanta Communications\\Tollan"));
    EXPECT_FALSE(Registry().KeyExists("\\Software\\Korvanta Communications\\Tollan\\SmartNet"));
}

TEST_F(RegistryTest, MissingOrMistypedValueIsAnError)
{
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kDtmf, true));
    // One value of each type, so each wrong-typed read below has a real value to refuse.
    reg.WriteInteger("Width", 640);
    reg.WriteBool("Toolbar", true);
    reg.WriteString("LogFileName", "DTMF.LOG");
    reg.WriteBinaryData("Cursor", std::vector<uint8_t>{1, 2});

    EXPECT_FALSE(reg.ValueExists("Method1"));
    EXPECT_EQ(reg.GetDataType("Method1"), RegistryDataType::rdUnknown);
    EXPECT_THROW(reg.ReadBool("Method1"), RegistryError);
    // The trailing space makes a different name: names are not trimmed.
    EXPECT_THROW(reg.ReadInteger("Width "), RegistryError);

    EXPECT_THROW(reg.ReadString("Width"), RegistryError);
    EXPECT_THROW(reg.ReadBinaryData("Width"), RegistryError);
    EXPECT_THROW(reg.ReadInteger("LogFileName"), RegistryError);
    EXPECT_THROW(reg.ReadBool("Cursor"), RegistryError);
    EXPECT_THROW(reg.ReadString("Cursor"), RegistryError);
    EXPECT_THROW(reg.ReadBinaryData("LogFileName"), RegistryError);
    // integer and Boolean are the same kind of number
    EXPECT_EQ(reg.ReadInteger("Toolbar"), 1);
    // 640 reads as true, so any nonzero integer is a true Boolean.
    EXPECT_TRUE(reg.ReadBool("Width"));

    reg.CloseKey();
    // With no current key, reads and writes throw, while ValueExists just answers false.
    EXPECT_THROW(reg.ReadInteger("Width"), RegistryError);
    EXPECT_THROW(reg.WriteInteger("Width", 1), RegistryError);
    EXPECT_FALSE(reg.ValueExists("Width"));
}

TEST_F(RegistryTest, UnsafeOrForeignPathsAreRefused)
{
    // Refused paths include '.' and '..' components, a slash, an empty component, an embedded NUL
    // (the length 39 keeps the NUL and the 'x'), a path under another vendor, the vendor key and
    // the levels above it, and the empty path.
    const std::vector<std::string> refused = {
        "\\Software\\Korvanta Communications\\..\\Escape",
        "\\Software\\Korvanta Communications\\Quenda\\..",
        "\\Software\\Korvanta Communications\\.\\X",
        "\\Software\\Korvanta Communications\\a/b",
        "\\Software\\Korvanta Communications\\\\Empty",
        std::string("\\Software\\Korvanta Communications\\nul\0x", 39),
        "\\Software\\Other Company\\Quenda",
        "\\Software",
        "\\Software\\Korvanta Communications",
        "",
    };
    // Each path is tried with create set on a fresh object, so nothing may be made even when
    // creation is asked for.
    for (const auto& path : refused) {
        Registry reg;
        EXPECT_FALSE(reg.OpenKey(path, true)) << path;
        EXPECT_FALSE(reg.HasCurrentKey()) << path;
    }
    // Nothing escaped the temporary folder or landed where a bad component would lead.
    EXPECT_FALSE(fs::exists(dir.path() / "Escape.ini"));
    EXPECT_FALSE(fs::exists(base() / "a"));
    EXPECT_FALSE(fs::exists(dir.path() / "Quenda.ini"));
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kDtmf, true));
        reg.WriteInteger("LeftPosition", 10);
        // The second spelling finds the same value and overwrites it, but the stored name keeps
        // its first spelling.
        reg.WriteInteger("leftposition", 11);
    }
    Registry reg;
    // The lookup ignores case and CurrentPath gives back the stored spelling.
    ASSERT_TRUE(reg.OpenKey("\\software\\korvanta communications\\QUENDA\\dtmf", false));
    EXPECT_EQ(reg.CurrentPath(), kDtmf);
    EXPECT_EQ(reg.ReadInteger("LEFTPOSITION"), 11);
    EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"LeftPosition"});
}

TEST_F(RegistryTest, RelativePathOpensBelowTheCurrentKey)
{
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvanta Communications\\Tollan", true));
    // A path with no leading backslash is resolved below the key already open.
    ASSERT_TRUE(reg.OpenKey("MPT1327\\Receiver 1", true));
    EXPECT_EQ(reg.CurrentPath(), kReceiver);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvanta Communications\\Tollan", false));
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"MPT1327"});
}

TEST_F(RegistryTest, DeleteValueAndConcurrentWritersMerge)
{
    // Both objects hold the same key open. a writes Left and Top and b writes Log File Name; after
    // both close, all three values are in the file.
    Registry a, b;
    ASSERT_TRUE(a.OpenKey(kReceiver, true));
    ASSERT_TRUE(b.OpenKey(kReceiver, true));
    a.WriteInteger("Left", 5);
    a.WriteInteger("Top", 6);
    a.CloseKey();
    b.WriteString("Log File Name", "calls");
    b.CloseKey();  // changed different values: both survive

    ASSERT_TRUE(a.OpenKey(kReceiver, false));
    EXPECT_EQ(a.ReadInteger("Left"), 5);
    EXPECT_EQ(a.ReadString("Log File Name"), "calls");
    // Delete ignores case, and a second delete of the same value returns false.
    EXPECT_TRUE(a.DeleteValue("top"));
    EXPECT_FALSE(a.DeleteValue("Top"));
    EXPECT_FALSE(a.ValueExists("Top"));
    a.CloseKey();

    // A fresh open by the other object sees the deletion.
    ASSERT_TRUE(b.OpenKey(kReceiver, false));
    EXPECT_FALSE(b.ValueExists("Top"));
    EXPECT_TRUE(b.ValueExists("Left"));
}

TEST_F(RegistryTest, DamagedLinesAreSkipped)
{
    fs::create_directories(base() / "Quenda");
    // Dropped lines: the comment, the section header, a bad integer, a name with a bad percent
    // escape, a line with no '=', a string with a cut-off escape, a non-hex digit, an odd hex
    // length and an unknown type. Only Width and Log are left.
    testsupport::writeFile(base() / "Quenda" / "DTMF.ini",
                           "; comment\n[section]\nWidth=int:640\nHeight=int:12x\nBad%G1=int:1\nNoEquals\n"
                           "Log=bool:1\nName=str:ok%2\nHex=hex:0g\nOdd=hex:012\nKind=float:1\n");
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kDtmf, false));
    EXPECT_EQ(reg.ReadInteger("Width"), 640);
    EXPECT_TRUE(reg.ReadBool("Log"));
    EXPECT_EQ(reg.GetValueNames().size(), 2u);
}

TEST_F(RegistryTest, FallsBackToHomeConfigFolder)
{
    testsupport::TempDir home;
    // An empty XDG_CONFIG_HOME counts as unset, so the folder comes from HOME.
    testsupport::ScopedEnv noXdg("XDG_CONFIG_HOME", "");
    testsupport::ScopedEnv homeEnv("HOME", home.path().string());
    EXPECT_EQ(Registry::BaseFolder(), home.path() / ".config" / "Korvanta Communications");
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kDtmf, true));
    EXPECT_TRUE(fs::exists(home.path() / ".config" / "Korvanta Communications" / "Quenda" / "DTMF.ini"));
}

// What a child process that tried to save settings left: its status, its standard error and the mark
// of the run (MSGBOX_ERROR_MARK). Each try runs in a process of its own, as a program's first failure
// is the one it says.
struct Attempt {
    // -1 stays when the fork or wait failed or the child did not exit normally.
    int status = -1;
    std::string err, mark;
};

// The child points MSGBOX_ERROR_MARK at a file, sends standard error to another file, and exits 0
// when save returns true. The parent reads both files, giving an empty string for one that is
// absent.
Attempt TryInChild(const fs::path& dir, const std::function<bool()>& save)
{
    const fs::path err = dir / "err", mark = dir / "error-shown";
    // Old output is removed first, so an earlier case cannot pass for this one.
    fs::remove(err), fs::remove(mark);
    pid_t child = ::fork();
    if (child == 0) {
        ::setenv("MSGBOX_ERROR_MARK", mark.c_str(), 1);
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::_exit(save() ? 0 : 1);
    }
    Attempt a;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        a.status = WEXITSTATUS(status);
    a.err = fs::exists(err) ? testsupport::readFile(err) : "";
    a.mark = fs::exists(mark) ? testsupport::readFile(mark) : "";
    return a;
}

// Settings that cannot be written are not lost without a word: one line names the file and the
// reason, once in a run however many keys fail, and the run is marked as failed. The file is left as
// it was, and no temporary file is left beside it.
TEST_F(RegistryTest, SettingsThatCannotBeWrittenAreSaidOnceAndFailTheRun)
{
    // The 400-character note makes the old file long enough that the size limit below lets it
    // stand but refuses the 4000-character rewrite.
    const fs::path quenda = base() / "Quenda", dtmf = quenda / "DTMF.ini";
    const std::string before = "; settings key \\Software\\Korvanta Communications\\Quenda\\DTMF\nLog=bool:1\n"
                               "LogFileName=str:DTMF.LOG\nMethod1=bool:0\nNote=str:" +
                               std::string(400, 'n') + "\n";
    // Opens the DTMF key (creating it), changes a value and closes it: true when that was refused. Then
    // the keys are opened again, as a program that goes on does: a second failure is not said again.
    auto saveRefused = [] {
        // refused stays true unless CloseKey returns without throwing.
        bool refused = true;
        {
            Registry reg;
            if (reg.OpenKey(kDtmf, true)) {
                reg.WriteString("LogFileName", std::string(4000, 'x'));
                try {
                    reg.CloseKey();
                    refused = false;
                } catch (const RegistryError&) {
                }
            }
        }
        // A second key, then a second failing write in the same process, checks that the message
        // is printed only once.
        Registry again;
        again.OpenKey(kReceiver, true);
        if (again.OpenKey(kDtmf, true))
            again.WriteBool("Log", false);
        return refused;
    };
    // Used by the cases where the file exists beforehand and must keep its old content.
    auto fileAsBefore = [&] {
        fs::create_directories(quenda);
        testsupport::writeFile(dtmf, before);
        return dtmf;
    };
    struct Case {
        const char* what;
        std::function<fs::path()> prepare;  // the file that cannot be written
        std::function<bool()> save;
        std::string reason;
        bool kept;  // the file was there and keeps what it held
    };
    const std::vector<Case> cases = {
        {"folder that cannot be made",
         [&] {
             // XDG_CONFIG_HOME is pointed at a regular file for this case only, so making folders
             // below it fails with ENOTDIR. The next iteration sets the variable again.
             testsupport::writeFile(dir.path() / "plain-file", "not a folder");
             ::setenv("XDG_CONFIG_HOME", (dir.path() / "plain-file").c_str(), 1);
             return dir.path() / "plain-file" / "Korvanta Communications" / "Quenda" / "DTMF.ini";
         },
         saveRefused, std::strerror(ENOTDIR), false},
        {"FIFO in the file's place",
         [&] {
             fs::create_directories(quenda);
             // A FIFO where the file should be, so the write must neither open it nor replace it.
             EXPECT_EQ(::mkfifo(dtmf.c_str(), 0600), 0);
             return dtmf;
         },
         saveRefused, "it is a FIFO or pipe", false},
        {"directory in the file's place",
         [&] {
             fs::create_directories(dtmf);
             return dtmf;
         },
         saveRefused, "it is a directory", false},
        {"full disk",
         fileAsBefore,
         [&] {
             Registry reg;
             if (!reg.OpenKey(kDtmf, false))
                 return false;
             reg.WriteString("LogFileName", std::string(4000, 'x'));
             // The limit is set after the value is changed and only inside the child, so only the
             // write done by CloseKey goes over it and fails with EFBIG.
             testsupport::ScopedFileSizeLimit disk(before.size());
             try {
                 reg.CloseKey();
             } catch (const RegistryError&) {
                 return true;
             }
             return false;
         },
         std::strerror(EFBIG), true},
        {"folder that cannot be written in",
         fileAsBefore,
         [&] {
             // When the folder cannot be made unwritable, the "skipped:" line on standard error
             // makes the loop pass over this case.
             UnwritableFolder readOnly(quenda);
             if (!readOnly.Works()) {
                 std::fprintf(stderr, "skipped: %s\n", readOnly.Why().c_str());
                 return true;
             }
             return saveRefused();
         },
         std::strerror(EACCES), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty vendor folder.
        fs::remove_all(base());
        testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
        const fs::path file = c.prepare();
        // Each case runs in its own child, since a process reports only its first failure.
        const Attempt a = TryInChild(dir.path(), c.save);
        if (a.err.rfind("skipped: ", 0) == 0) {
            std::printf("%s: %s", c.what, a.err.c_str());
            continue;
        }
        // Exit status 0 means the save function saw the write refused.
        EXPECT_EQ(a.status, 0) << "the write was refused";
        const std::string kept = c.kept ? "the settings of this run are not saved; the file keeps those it held"
                                        : "the settings of this run are not saved";
        // One line: the program name, the quoted path, the reason, and whether the old file was
        // kept.
        EXPECT_EQ(a.err, std::string(program_invocation_short_name) + ": cannot write \"" + file.string() +
                             "\": " + c.reason + "; " + kept + "\n");
        EXPECT_EQ(a.mark, "write " + file.string() + "\n");
        if (c.kept) {
            EXPECT_EQ(testsupport::readFile(file), before) << "left as it was";
        }
        std::error_code ec;
        // The error code keeps a missing folder from throwing. No dot-named temporary may be left
        // beside the file.
        if (fs::is_directory(file.parent_path(), ec)) {
            for (const auto& e : fs::directory_iterator(file.parent_path()))
                EXPECT_NE(e.path().filename().string().rfind('.', 0), 0u) << "left behind: " << e.path();
        }
    }
}

// A FIFO named like a settings file is neither waited on nor replaced: the key reads as absent, and
// the FIFO stays.
TEST_F(RegistryTest, FifoNamedLikeASettingsFileIsNotWaitedOn)
{
    const fs::path file = base() / "Quenda" / "DTMF.ini";
    fs::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // Both the read and the create must fail rather than block on the FIFO, and standard error
    // must name it.
    const Attempt a = TryInChild(dir.path(), [] {
        Registry reg;
        const bool read = reg.OpenKey(kDtmf, false) && reg.ValueExists("Log");
        const bool created = reg.OpenKey(kDtmf, true);
        return !read && !created;
    });
    EXPECT_EQ(a.status, 0);
    EXPECT_NE(a.err.find("\"" + file.string() + "\": it is a FIFO or pipe"), std::string::npos) << a.err;
    EXPECT_TRUE(fs::is_fifo(file));
}

// A settings file that is a symbolic link is written through it: the file it names gets the values,
// and the link stays a link.
TEST_F(RegistryTest, SymbolicLinkIsWrittenThrough)
{
    const fs::path elsewhere = dir.path() / "kept" / "dtmf-settings";
    fs::create_directories(elsewhere.parent_path());
    testsupport::writeFile(elsewhere, "Log=bool:1\n");
    const fs::path link = base() / "Quenda" / "DTMF.ini";
    fs::create_directories(link.parent_path());
    // The link sits in base()/Quenda, so "../../" reaches the temporary folder and then
    // kept/dtmf-settings.
    fs::create_symlink("../../kept/dtmf-settings", link);
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kDtmf, false));
        EXPECT_TRUE(reg.ReadBool("Log"));
        reg.WriteInteger("Width", 640);
        reg.CloseKey();
    }
    // The write went through the link: it is still a link, and its target holds the old and the
    // new value.
    EXPECT_TRUE(fs::is_symlink(link));
    const std::string text = testsupport::readFile(elsewhere);
    EXPECT_NE(text.find("Log=bool:1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Width=int:640\n"), std::string::npos) << text;
    // No temporary is left in the target's folder either.
    for (const auto& e : fs::directory_iterator(elsewhere.parent_path()))
        EXPECT_EQ(e.path().filename(), "dtmf-settings") << "left behind";
}

}  // namespace
