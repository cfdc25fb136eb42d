/*
 * Opens files without blocking and classifies them by their stat mode. Any kind the caller did not
 * list is refused before a descriptor is handed back, and the descriptor keeps the blocking mode
 * the caller asked for. OpenFile's result carries a descriptor, or an errno and its text, or a
 * refusal naming the kind. ReadSmallFile and the write helpers build on it and on PutAll, which
 * loops over short and interrupted writes.
 */
#include "platform/files/FileOpen.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Each mode maps to exactly one kind bit, so the result can be tested against an accept mask.
TFileKind FileKindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return fkRegular;
    if (S_ISDIR(mode))
        return fkDirectory;
    if (S_ISFIFO(mode))
        return fkFifo;
    if (S_ISCHR(mode))
        return fkCharDevice;
    if (S_ISBLK(mode))
        return fkBlockDevice;
    if (S_ISSOCK(mode))
        return fkSocket;
    return fkOther;
}

const char* FileKindText(TFileKind kind)
{
    switch (kind) {
    case fkRegular:
        return "a plain file";
    case fkDirectory:
        return "a directory";
    case fkFifo:
        return "a FIFO or pipe";
    // Character and block devices share one wording.
    case fkCharDevice:
    case fkBlockDevice:
        return "a device";
    case fkSocket:
        return "a socket";
    case fkMissing:
        return "missing";
    case fkOther:
        break;
    }
    return "not a plain file";
}

TOpenedFile OpenFile(const std::string& path, int flags, mode_t mode, unsigned accept)
{
    TOpenedFile out;
    // Refused for what the path is: no errno, the kind in words.
    const auto refuse = [&out](TFileKind kind) {
        out.Kind = kind;
        out.Error = 0;
        // A directory, for example, gives Why "is a directory" while Fd stays -1.
        out.Why = std::string("is ") + FileKindText(kind);
        return out;
    };
    // Kind stays fkMissing here, and Why is the system's text for the error.
    const auto failed = [&out](int error) {
        out.Error = error;
        out.Why = std::strerror(error);
        return out;
    };
    const bool callerNonBlocking = (flags & O_NONBLOCK) != 0;
    int fd;
    do {
        // O_NONBLOCK keeps the open of a FIFO with no writer, or a device that is not ready, from
        // hanging; EINTR retries the open.
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        // A directory cannot be opened for writing at all (EISDIR); opened read-only it is found by fstat.
        if (error == EISDIR)
            return refuse(fkDirectory);
        // O_WRONLY on a FIFO with no reader: refused for what it is, not for a missing device.
        struct stat st {};
        // The kind is looked up by path; when FIFOs are in the mask, the ENXIO is reported as an
        // error instead.
        if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && !(accept & FileKindOf(st.st_mode)))
            return refuse(FileKindOf(st.st_mode));
        return failed(error);
    }
    struct stat st {};
    // fstat on the descriptor classifies the object actually opened, not whatever the path names
    // by now.
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
    out.Kind = FileKindOf(st.st_mode);
    // A mask of 0 refuses every kind; the descriptor is closed before the refusal is returned.
    if (!(accept & out.Kind)) {
        ::close(fd);
        return refuse(out.Kind);
    }
    // O_NONBLOCK is cleared only when the caller did not pass it, so reads and writes block as
    // usual; if that fails the file is closed and the errno reported.
    if (!callerNonBlocking) {
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
            const int error = errno;
            ::close(fd);
            return failed(error);
        }
    }
    out.Fd = fd;
    return out;
}

std::string RefusalLine(const std::string& what, const std::string& path, const std::string& why)
{
    std::string line = what.empty() ? std::string() : what + " ";
    line += "\"" + path + "\" " + why;
    // A period is added unless why already ends with one, so it is never doubled.
    if (line.empty() || line.back() != '.')
        line += '.';
    return line;
}

bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string& text, std::string& why)
{
    text.clear();
    // With the default mask, only plain files are read.
    TOpenedFile f = OpenFile(path, O_RDONLY);
    if (!f) {
        why = f.Why;
        return false;
    }
    struct stat st {};
    // The size from fstat refuses a large file before any read; the loop checks the bound again
    // because the file can grow meanwhile, and when fstat fails only that check applies.
    if (::fstat(f.Fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(f.Fd);
        why = "is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(f.Fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // why is taken before close, which could change errno.
            why = std::strerror(errno);
            ::close(f.Fd);
            return false;
        }
        if (n == 0)
            break;
        if (text.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(f.Fd);
            why = "is larger than " + std::to_string(maxBytes) + " bytes";
            // Nothing partial is left in text on failure.
            text.clear();
            return false;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(f.Fd);
    return true;
}

namespace {

// Writes all of `size` bytes through `put` (a write or a positional write of what is left at `done`),
// going on after short writes and interruptions.
template <typename Put>
bool PutAll(const void* data, size_t size, Put put)
{
    const char* p = static_cast<const char*>(data);
    uint64_t done = 0;
    while (size > 0) {
        const ssize_t n = put(p, size, done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that accepts nothing would loop for ever, so it is reported as EIO.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        // done is what the positional writer adds to its offset; the plain writer ignores it.
        done += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

bool WriteAll(int fd, const void* data, size_t size)
{
    return PutAll(data, size, [fd](const char* p, size_t n, uint64_t) { return ::write(fd, p, n); });
}

bool WriteAllAt(int fd, const void* data, size_t size, uint64_t offset)
{
    // Each piece goes to offset plus what was already written, so a short write resumes at the
    // right place.
    return PutAll(data, size,
                  [fd, offset](const char* p, size_t n, uint64_t done) { return ::pwrite(fd, p, n, off_t(offset + done)); });
}

}  // namespace platform
