/*
 * A raw descriptor carries the WAV file. Create truncates the file and writes a header whose data
 * size is zero. Each Append writes its bytes at a fixed offset past the header, then rewrites the
 * header with the new size. Finish cuts the file after the data and rewrites the header before
 * closing. Close alone leaves the file as it was last written.
 */
#include "suite/applets/recorder/RecordingFile.h"

#include "platform/files/FileOpen.h"
#include "platform/files/WriteFailure.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

TRecordingFile::~TRecordingFile() { Close(); }

bool TRecordingFile::Create(const std::string& path, const TWaveFileHeader& header, std::string* error,
                            std::string* reason)
{
    // A file that is already open is only closed, not finished.
    Close();
    // Opened without waiting: a FIFO, a device or a folder is no recording and is refused at once.
    const platform::TOpenedFile f = platform::OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!f) {
        const std::string why = platform::CreateFailureReason(f);
        if (reason)
            *reason = why;
        if (error)
            *error = "Cannot create file \"" + path + "\". " + char(std::toupper(static_cast<unsigned char>(why[0]))) +
                     why.substr(1) + (f.Error ? "" : ".");
        return false;
    }
    fd_ = f.Fd;
    path_ = path;
    header_ = header;
    // The data size starts at 0 whatever the caller's header says.
    header_.SetDataSize(0);
    written_ = 0;
    if (!WriteHeader()) {
        if (reason)
            *reason = std::strerror(errno);
        if (error)
            *error = "Cannot write file \"" + path + "\". " + std::strerror(errno);
        Close();
        return false;
    }
    return true;
}

bool TRecordingFile::WriteHeader()
{
    const auto bytes = header_.Bytes();
    return platform::WriteAllAt(fd_, bytes.data(), bytes.size(), 0);
}

bool TRecordingFile::Append(const uint8_t* data, size_t bytes, std::string* error)
{
    if (fd_ < 0)
        return false;
    if (bytes == 0)
        return true;
    // Each write names its offset, so the descriptor's position never matters.
    bool ok = platform::WriteAllAt(fd_, data, bytes, TWaveFileHeader::Size + written_);
    if (ok) {
        written_ += bytes;
        // The header's field is 32 bits, so data past 4294967295 bytes is recorded as that
        // ceiling.
        header_.SetDataSize(written_ > UINT32_MAX ? UINT32_MAX : uint32_t(written_));
        ok = WriteHeader();
    }
    if (!ok && error)
        *error = "Cannot write file \"" + path_ + "\". " + std::strerror(errno);
    return ok;
}

bool TRecordingFile::Finish()
{
    if (fd_ < 0)
        return false;
    bool ok = ::ftruncate(fd_, off_t(TWaveFileHeader::Size + written_)) == 0;
    // The header is written even when the truncation failed; either failure makes the result
    // false.
    ok = WriteHeader() && ok;
    Close();
    return ok;
}

void TRecordingFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting fd_ makes a second Close harmless, and Append and Finish then return false.
    fd_ = -1;
}
