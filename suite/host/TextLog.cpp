#include "suite/host/TextLog.h"

#include "platform/files/FileOpen.h"
#include "platform/files/WriteFailure.h"
#include "platform/ui/DateTimeText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

std::string canonicalName(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? std::string() : p.string();
}

}  // namespace

TTextLog::TTextLog() : DateTimeText(platform::NowDateTimeText) {}

TTextLog::~TTextLog()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool TTextLog::fail(const std::string& action, int error)
{
    return fail(action, std::string(std::strerror(error)));
}

bool TTextLog::fail(const std::string& action, const std::string& why)
{
    error_ = "Cannot " + action + " the log file \"" + fileName_ + "\": " + why;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return false;
}

bool TTextLog::Start(const std::string& fileName)
{
    if (fd_ >= 0)
        Stop();
    fileName_ = fileName;
    error_.clear();
    // Opened without waiting on a FIFO or a device, which would never make a log; read as well, to find
    // its last whole line after a refused write, unless the file may only be written.
    platform::TOpenedFile f = platform::OpenFile(fileName, O_RDWR | O_CREAT | O_APPEND, 0666);
    if (!f && f.Error == EACCES)
        f = platform::OpenFile(fileName, O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (!f)
        return f.Error ? fail("open", f.Error) : fail("open", platform::CreateFailureReason(f));
    fd_ = f.Fd;
    canonical_ = canonicalName(fileName);
    return Write("\r\nLogging started " + DateTimeText() + ".\r\n\r\n");
}

bool TTextLog::Write(std::string_view bytes)
{
    if (fd_ < 0)
        return false;
    // Written through at once; when the disk refuses part of it, the file is cut back to its last whole
    // line (the text comes a piece of a line at a time).
    if (!platform::AppendWhole(fd_, bytes.data(), bytes.size(), true))
        return fail("write to", errno);
    return true;
}

bool TTextLog::Stop()
{
    if (fd_ < 0)
        return true;
    const bool written = Write("\r\n\r\nLogging stopped " + DateTimeText() + ".\r\n");
    if (fd_ >= 0 && ::close(fd_) != 0 && written) {
        fd_ = -1;
        return fail("close", errno);
    }
    fd_ = -1;
    return written;
}

bool TTextLog::IsLogFile(const std::string& path) const
{
    if (fd_ < 0 || canonical_.empty())
        return false;
    return canonicalName(path) == canonical_;
}
