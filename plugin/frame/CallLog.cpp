#include "plugin/frame/CallLog.h"
#include "platform/files/FileOpen.h"
#include "platform/files/WriteFailure.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

TCallLog::~TCallLog() { Close(); }

void TCallLog::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool TCallLog::Open(const std::filesystem::path& file, int filterIndex, const std::string& csvHeader)
{
    Close();
    filterIndex_ = filterIndex;
    path_ = file.string();
    // Opened without waiting: a FIFO, a device or a folder is no log and is refused at once.
    const platform::TOpenedFile f = platform::OpenFile(file.string(), O_WRONLY | O_CREAT | O_APPEND | O_DSYNC, 0666);
    fd_ = f.Fd;
    if (fd_ < 0) {
        platform::ReportCreateFailure(path_, platform::CreateFailureReason(f));
        platform::MessageBox::Show("Cannot access the log file!", "Fatal Error",
                                   platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    struct stat st {};
    if (filterIndex == lfCommaSeparated && ::fstat(fd_, &st) == 0 && st.st_size == 0)
        return WriteOrClose(csvHeader);
    return true;
}

bool TCallLog::LogFileClick(bool checked, bool started, std::filesystem::path& fileName, int& filterIndex,
                            const TChooseFile& chooseFile, const std::string& csvHeader)
{
    if (!checked) {
        Close();
        return false;
    }
    if (started && (!chooseFile || !chooseFile(fileName, filterIndex)))
        return false;
    return Open(fileName, filterIndex, csvHeader);
}

void PrintCallHeadless(const std::string& line)
{
    std::string plain = line;
    std::erase(plain, '\r');
    platform::headlessPrint(plain);
}

bool TCallLog::Append(const std::string& line)
{
    if (fd_ < 0)
        return false;
    return WriteOrClose(line);
}

bool TCallLog::WriteOrClose(const std::string& text)
{
    if (platform::AppendWhole(fd_, text.data(), text.size()))
        return true;
    // The part of the line that did get written is cut off again: the log ends at its last whole
    // line, and the next run's lines start on a line of their own.
    platform::ReportWriteFailure(path_, errno, "the log ends at its last whole line");
    platform::MessageBox::Show("Error while writing to the log file!", "Fatal Error",
                               platform::MB_OK | platform::MB_ICONERROR);
    Close();
    return false;
}
