#pragma once
// Every file the programs open, to read or to write, is opened here: without blocking (a FIFO with no
// writer, a device that is not ready), then checked for what it is, so that a directory, a device, a
// socket or a FIFO where a plain file belongs is refused at once with a reason that names it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace platform {

enum TFileKind : unsigned {
    fkMissing = 0,
    fkRegular = 1u << 0,
    fkDirectory = 1u << 1,
    fkFifo = 1u << 2,  // also an anonymous pipe, as /dev/fd/N and standard input give it
    fkCharDevice = 1u << 3,
    fkBlockDevice = 1u << 4,
    fkSocket = 1u << 5,
    fkOther = 1u << 6,
};

TFileKind FileKindOf(mode_t mode);

// The kind in words for a message: "a directory", "a FIFO or pipe", "a device", "a socket".
const char* FileKindText(TFileKind kind);

struct TOpenedFile {
    int Fd = -1;                  // open, blocking mode restored; -1 when refused or failed
    TFileKind Kind = fkMissing;   // what the path turned out to be (fkMissing when the open failed)
    int Error = 0;                // errno of a failed open; 0 when refused for its kind
    std::string Why;              // "is a directory", "No such file or directory", ...: empty when open
    explicit operator bool() const { return Fd >= 0; }
};

// Opens `path` with `flags` (O_CLOEXEC is added; O_NONBLOCK is used for the open and cleared after it
// unless the caller asked for it) and accepts it only if its kind is in `accept`, a set of TFileKind bits.
// A FIFO opened for writing with no reader fails with ENXIO rather than waiting for one.
TOpenedFile OpenFile(const std::string& path, int flags, mode_t mode = 0666, unsigned accept = fkRegular);

// One line for the user: "<what> \"<path>\" <why>", e.g. `Recording "x.wav" is a directory.`
std::string RefusalLine(const std::string& what, const std::string& path, const std::string& why);

// Reads a plain file of at most `maxBytes` whole into `text`. False with `why` set when it cannot be
// opened, is not a plain file, is larger than that, or cannot be read.
bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string& text, std::string& why);

// Writes all of `data`, going on after short writes and interruptions; false with errno set otherwise.
bool WriteAll(int fd, const void* data, size_t size);
// The same at `offset` of the file (pwrite), leaving the file's position as it is.
bool WriteAllAt(int fd, const void* data, size_t size, uint64_t offset);

}  // namespace platform
