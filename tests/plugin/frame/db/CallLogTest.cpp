#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "plugin/frame/CallLog.h"
#include "tests/support/TestSupport.h"
#include "platform/ui/MessageBox.h"

using testsupport::readFile;
using testsupport::TempDir;

TEST(CallLog, CommaSeparatedLogGetsOneHeaderAcrossReopening)
{
    TempDir dir;
    const auto file = dir / "log.csv";
    TCallLog log;
    ASSERT_TRUE(log.Open(file, lfCommaSeparated, "H\r\n"));
    ASSERT_TRUE(log.Append("a\r\n"));
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    ASSERT_TRUE(log.Open(file, lfCommaSeparated, "H\r\n"));
    ASSERT_TRUE(log.Append("b\r\n"));
    log.Close();
    EXPECT_EQ(readFile(file), "H\r\na\r\nb\r\n");
}

TEST(CallLog, TextLogHasNoHeaderAndAppendsToWhatIsThere)
{
    TempDir dir;
    const auto file = dir / "log.txt";
    testsupport::writeFile(file, "old\r\n");
    TCallLog log;
    ASSERT_TRUE(log.Open(file, lfText, "H\r\n"));
    EXPECT_EQ(log.FilterIndex(), lfText);
    ASSERT_TRUE(log.Append("new\r\n"));
    EXPECT_EQ(readFile(file), "old\r\nnew\r\n");
}

TEST(CallLog, FileThatCannotBeOpenedSaysSo)
{
    TempDir dir;
    platform::MessageBoxRecorder boxes;
    TCallLog log;
    EXPECT_FALSE(log.Open(dir / "no such folder" / "log.txt", lfText, ""));
    EXPECT_FALSE(log.IsOpen());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Cannot access the log file!");
    EXPECT_EQ(boxes.boxes()[0].caption, "Fatal Error");
    EXPECT_EQ(boxes.boxes()[0].flags & platform::MB_ICONMASK, platform::MB_ICONERROR);
}

TEST(CallLog, FailedWritesCloseTheLog)
{
    TempDir dir;
    platform::MessageBoxRecorder boxes;
    TCallLog log;
    // A disk with no room left: no file may grow at all.
    testsupport::ScopedFileSizeLimit full(0);
    // The header of an empty comma-separated log is the first write to fail.
    EXPECT_FALSE(log.Open(dir / "calls.csv", lfCommaSeparated, "H\r\n"));
    EXPECT_FALSE(log.IsOpen());
    // A text log opens, and its first line fails.
    ASSERT_TRUE(log.Open(dir / "calls.txt", lfText, "H\r\n"));
    EXPECT_FALSE(log.Append("line\r\n"));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.Append("line\r\n"));  // closed: nothing more, no further box
    ASSERT_EQ(boxes.boxes().size(), 2u);
    for (const auto& b : boxes.boxes()) {
        EXPECT_EQ(b.text, "Error while writing to the log file!");
        EXPECT_EQ(b.caption, "Fatal Error");
    }
}

// A FIFO, a device or a folder where the log should be is refused at once, never waited on, with the
// box and one line that names the path.
TEST(CallLog, APathThatIsNotAPlainFileIsRefusedAtOnce)
{
    TempDir dir;
    for (const auto& n : testsupport::notPlainFiles(dir, 1 << 20)) {
        if (n.why.rfind("is larger", 0) == 0)
            continue;  // a large plain file is still a log
        SCOPED_TRACE(n.what);
        platform::MessageBoxRecorder boxes;
        TCallLog log;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(log.Open(n.path, lfText, ""));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(n.path.string()), std::string::npos) << err;
        EXPECT_FALSE(log.IsOpen());
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "Cannot access the log file!");
    }
}

// The disk fills in the middle of a line: the part that got written is cut off again, so the log ends
// at its last whole line and the next run's lines do not run on from a half line. The box is shown,
// and one line names the file and the reason and marks the run as failed.
TEST(CallLog, ALineTheDiskRefusesIsCutOffAndSaid)
{
    TempDir dir;
    const auto file = dir / "calls.txt";
    const std::string mark = (dir / "error-shown").string();
    testsupport::ScopedEnv env("MSGBOX_ERROR_MARK", mark);
    platform::MessageBoxRecorder boxes;
    TCallLog log;
    ASSERT_TRUE(log.Open(file, lfText, ""));
    // Enough lines that the limit leaves room for what the test's standard error is written to.
    for (int n = 0; n < 20; ++n)
        ASSERT_TRUE(log.Append("12:00:01 Call System=1234 Radio 01:015E Group 0042\r\n"));
    const std::string whole = readFile(file);
    ::testing::internal::CaptureStderr();
    bool appended;
    {
        testsupport::ScopedFileSizeLimit disk(whole.size() + 20);
        appended = log.Append("12:00:09 Call System=1234 Radio 01:015E Group 0043\r\n");
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(appended);
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(readFile(file), whole);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Error while writing to the log file!");
    EXPECT_NE(err.find(": cannot write \"" + file.string() + "\": " + std::strerror(EFBIG) +
                       "; the log ends at its last whole line\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(readFile(mark), "write " + file.string() + "\n");

    ASSERT_TRUE(log.Open(file, lfText, ""));
    ASSERT_TRUE(log.Append("12:01:00 Call System=1234 Radio 01:0160 Group 0042\r\n"));
    EXPECT_EQ(readFile(file), whole + "12:01:00 Call System=1234 Radio 01:0160 Group 0042\r\n");
}
