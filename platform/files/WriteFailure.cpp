#include "platform/files/WriteFailure.h"

#include "platform/files/FileOpen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <unistd.h>

namespace platform {

namespace {

std::mutex gMutex;
std::set<std::string> gSaid;  // files already said by this process

const char* markPath()
{
    const char* mark = std::getenv("MSGBOX_ERROR_MARK");
    return mark && *mark ? mark : nullptr;
}

// Whether the run's mark already holds this note (another process of the run said it first).
bool markHolds(const char* mark, const std::string& note)
{
    std::string text, why;
    if (!ReadSmallFile(mark, 1 << 20, text, why))
        return false;
    const std::string line = note + "\n";
    for (size_t at = 0; (at = text.find(line, at)) != std::string::npos; at += line.size())
        if (at == 0 || text[at - 1] == '\n')
            return true;
    return false;
}

void appendToMark(const char* mark, const std::string& note)
{
    // Made by its first writer, never opened through a link; each note is one write in append mode,
    // so the notes of several processes do not interleave.
    const int fd = ::open(mark, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (!note.empty()) {
        const std::string line = note + "\n";
        WriteAll(fd, line.data(), line.size());
    }
    ::close(fd);
}

// Says the line unless this file was said already in this run; marks the run either way.
void sayOnce(const std::string& note, const std::string& line)
{
    std::lock_guard<std::mutex> lock(gMutex);
    const char* mark = markPath();
    const bool said = !gSaid.insert(note).second || (mark && markHolds(mark, note));
    if (mark)
        appendToMark(mark, said ? std::string() : note);
    if (!said)
        std::fprintf(stderr, "%s\n", line.c_str());
}

std::string programName()
{
    const char* name = program_invocation_short_name;
    return name && *name ? name : "error";
}

}  // namespace

std::string WriteFailureLine(const std::string& path, const std::string& reason, const std::string& kept)
{
    std::string line = programName() + ": cannot write \"" + path + "\": " + reason;
    if (!kept.empty())
        line += "; " + kept;
    return line;
}

void ReportWriteFailure(const std::string& path, const std::string& reason, const std::string& kept)
{
    sayOnce("write " + path, WriteFailureLine(path, reason, kept));
}

void ReportWriteFailure(const std::string& path, int error, const std::string& kept)
{
    ReportWriteFailure(path, std::string(std::strerror(error ? error : EIO)), kept);
}

void ReportCreateFailure(const std::string& path, const std::string& reason)
{
    sayOnce("create " + path, programName() + ": cannot create \"" + path + "\": " + reason);
}

std::string CreateFailureReason(const TOpenedFile& file)
{
    if (file.Error)
        return std::strerror(file.Error);
    if (file.Kind != fkMissing && file.Kind != fkRegular)
        return std::string("it is ") + FileKindText(file.Kind);
    return file.Why.empty() ? std::string(std::strerror(EIO)) : file.Why;
}

void MarkRunFailed(const std::string& note)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (const char* mark = markPath())
        appendToMark(mark, note);
}

namespace {

// Where the file's last line ends, at or before `end`: just after its last '\n'; `end` itself when the
// file holds no line end there.
off_t lastLineEnd(int fd, off_t end)
{
    char buf[4096];
    for (off_t at = end; at > 0;) {
        const off_t from = at > off_t(sizeof buf) ? at - off_t(sizeof buf) : 0;
        const ssize_t n = ::pread(fd, buf, size_t(at - from), from);
        if (n != at - from)
            return end;
        for (ssize_t i = n; i > 0; --i)
            if (buf[i - 1] == '\n')
                return from + i;
        at = from;
    }
    return end;
}

}  // namespace

bool AppendWhole(int fd, const void* data, size_t size, bool wholeLines)
{
    const off_t before = ::lseek(fd, 0, SEEK_END);
    if (WriteAll(fd, data, size))
        return true;
    const int error = errno;
    // Part of it may have reached the file (the offset is past it): cut back to where the file ended
    // before, or to the end of its last whole line.
    if (before >= 0) {
        const off_t keep = wholeLines ? lastLineEnd(fd, before) : before;
        if (keep < ::lseek(fd, 0, SEEK_CUR)) {
            int rc;
            do {
                rc = ::ftruncate(fd, keep);
            } while (rc != 0 && errno == EINTR);
        }
    }
    errno = error;
    return false;
}

}  // namespace platform
