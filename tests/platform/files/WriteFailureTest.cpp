// Writes the disk refuses: a text file cut back to where it ended before (or to its last whole line),
// and the one line and the run's mark that tell of a file not written whole.
#include "platform/files/FileOpen.h"
#include "platform/files/WriteFailure.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::readFile;
using ::testing::HasSubstr;

struct AppendCase {
    const char* name;
    std::string before;  // the file as it stands
    std::string text;    // what is appended
    bool wholeLines;
    std::string after;   // the file once the disk refused part of the text
};

class AppendWhole : public ::testing::TestWithParam<AppendCase> {};

// The disk takes 8 bytes past what the file holds, never the whole text.
TEST_P(AppendWhole, ARefusedWriteLeavesTheFileAsItWas)
{
    const AppendCase& c = GetParam();
    testsupport::TempDir dir;
    const auto path = dir / "log.txt";
    testsupport::writeFile(path, c.before);
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    bool written;
    int error;
    {
        testsupport::ScopedFileSizeLimit limit(c.before.size() + 8);
        errno = 0;
        written = platform::AppendWhole(fd, c.text.data(), c.text.size(), c.wholeLines);
        error = errno;
    }
    ::close(fd);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, EFBIG) << std::strerror(error);
    EXPECT_EQ(readFile(path), c.after);
}

const AppendCase kAppendCases[] = {
    {"HalfALineIsCutOff", "one\ntwo\n", "three and more\n", false, "one\ntwo\n"},
    {"ToTheLastWholeLine", "one\ntw", "o and more\n", true, "one\n"},
    {"ALineEndsWhereItEnded", "one\ntwo\n", "three and more\n", true, "one\ntwo\n"},
    {"NoLineEndKeepsWhatWasThere", "no line end", "at all, and more", true, "no line end"},
    {"AnEmptyFileStaysEmpty", "", "a line longer than eight\n", true, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, AppendWhole, ::testing::ValuesIn(kAppendCases),
                         [](const ::testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.name); });

TEST(AppendWholeFile, WhatFitsIsAppendedWhole)
{
    testsupport::TempDir dir;
    const auto path = dir / "log.txt";
    testsupport::writeFile(path, "one\n");
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(platform::AppendWhole(fd, "two\n", 4, true));
    ::close(fd);
    EXPECT_EQ(readFile(path), "one\ntwo\n");
}

// Each file not written whole is said in one line naming it and the reason, once, and marked in the
// run's mark, where orvhost finds it; another process of the run that said it first is not repeated.
TEST(WriteFailure, SaidOnceAndMarkedForTheRun)
{
    testsupport::TempDir dir;
    const std::string mark = (dir / "error-shown").string();
    testsupport::ScopedEnv env("MSGBOX_ERROR_MARK", mark);
    testsupport::writeFile(mark, "write /elsewhere/said-by-another.wav\n");

    ::testing::internal::CaptureStderr();
    platform::ReportWriteFailure("/data/rec.wav", ENOSPC, "the recording keeps what its header counts");
    platform::ReportWriteFailure("/data/rec.wav", ENOSPC, "the recording keeps what its header counts");
    platform::ReportWriteFailure("/elsewhere/said-by-another.wav", EIO);
    platform::ReportWriteFailure("/data/trace.jsonl", "Input/output error");
    const std::string err = ::testing::internal::GetCapturedStderr();

    const std::string prog = program_invocation_short_name;
    EXPECT_EQ(err, prog + ": cannot write \"/data/rec.wav\": " + std::strerror(ENOSPC) +
                       "; the recording keeps what its header counts\n" + prog +
                       ": cannot write \"/data/trace.jsonl\": Input/output error\n");
    EXPECT_EQ(readFile(mark), "write /elsewhere/said-by-another.wav\nwrite /data/rec.wav\nwrite /data/trace.jsonl\n");
}

// A target that is not a plain file, and the reasons the line gives for each.
TEST(WriteFailure, ACreateFailureNamesWhatThePathIs)
{
    testsupport::TempDir dir;
    const std::string mark = (dir / "error-shown").string();
    testsupport::ScopedEnv env("MSGBOX_ERROR_MARK", mark);
    ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {(dir / "fifo.wav").string(), "it is a FIFO or pipe"},
        {dir.path().string(), "it is a directory"},
        {"/dev/null", "it is a device"},
        {(dir / "no" / "folder.wav").string(), std::strerror(ENOENT)},
    };
    ::testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        const platform::TOpenedFile f = platform::OpenFile(c.path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_FALSE(f) << c.path;
        EXPECT_EQ(platform::CreateFailureReason(f), c.reason) << c.path;
        platform::ReportCreateFailure(c.path, platform::CreateFailureReason(f));
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const auto& c : cases)
        EXPECT_THAT(err, HasSubstr(": cannot create \"" + c.path + "\": " + c.reason + "\n"));
    struct stat st {};
    ASSERT_EQ(::stat(mark.c_str(), &st), 0) << "the run is marked as failed";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Without a run to mark (no orvhost around it), the line is still said.
TEST(WriteFailure, SaidWithoutARun)
{
    testsupport::ScopedEnv env("MSGBOX_ERROR_MARK", "");
    ::testing::internal::CaptureStderr();
    platform::ReportWriteFailure("/data/alone.txt", ENOSPC);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr(": cannot write \"/data/alone.txt\": " + std::string(std::strerror(ENOSPC)) + "\n"));
}

}  // namespace
