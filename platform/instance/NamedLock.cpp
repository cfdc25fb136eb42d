#include "platform/instance/NamedLock.h"
#include "platform/files/FileOpen.h"
#include "platform/instance/RuntimeName.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// What became of an attempt to take the name.
enum class Take { Taken, Held, Unusable };

// Says once per lock file, on standard error, that it cannot be used and why. Such a name is not
// held by anyone: the program goes on without the single-instance rule, as it would in a place
// where no lock can be made at all, rather than refuse to start for a lock nobody holds.
void SayUnusable(const fs::path& file, const std::string& why)
{
    static std::mutex mutex;
    static std::set<fs::path> said;
    std::lock_guard lock(mutex);
    if (said.insert(file).second)
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                     RefusalLine("Lock file", file.string(), why + "; going on without it").c_str());
}

// Opens the lock file for name and tries to lock it; fd is the open, locked file when Taken.
Take tryTake(const std::string& name, int& fd)
{
    const fs::path file = NamedLock::LockFile(name);
    fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        SayUnusable(file, std::string("cannot be opened: ") + std::strerror(errno));
        return Take::Unusable;
    }
    struct stat st {};
    const bool examined = ::fstat(fd, &st) == 0;
    if (!examined || !S_ISREG(st.st_mode)) {
        const std::string why = !examined ? std::string("cannot be examined: ") + std::strerror(errno)
                                          : std::string("is ") + FileKindText(FileKindOf(st.st_mode));
        ::close(fd);
        fd = -1;
        SayUnusable(file, why);
        return Take::Unusable;
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Take::Taken;
        const int error = errno;
        if (error == EINTR)
            continue;
        ::close(fd);
        fd = -1;
        if (error == EWOULDBLOCK)
            return Take::Held;
        SayUnusable(file, std::string("cannot be locked: ") + std::strerror(error));
        return Take::Unusable;
    }
}

}  // namespace

NamedLock::NamedLock(std::string name) : name_(std::move(name)) {}

NamedLock::~NamedLock() { Delete(); }

fs::path NamedLock::LockFile(const std::string& name)
{
    fs::path f = RuntimeFile("atom", name);
    f += ".lock";
    return f;
}

bool NamedLock::Exists(const std::string& name)
{
    int fd = -1;
    const Take take = tryTake(name, fd);
    if (fd >= 0)
        ::close(fd);  // also drops the probe's lock
    return take == Take::Held;
}

bool NamedLock::Add()
{
    if (Held())
        return true;
    int fd = -1;
    switch (tryTake(name_, fd)) {
    case Take::Taken:
        fd_ = fd;
        return true;
    case Take::Held:
        return false;
    case Take::Unusable:
        unlocked_ = true;
        return true;
    }
    return false;
}

void NamedLock::Delete()
{
    unlocked_ = false;
    if (fd_ < 0)
        return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

namespace {
std::mutex atomsMutex;
std::map<std::string, std::unique_ptr<NamedLock>>& atoms()
{
    static std::map<std::string, std::unique_ptr<NamedLock>> table;
    return table;
}
}  // namespace

bool FindAtom(const std::string& name) { return NamedLock::Exists(name); }

bool AddAtom(const std::string& name)
{
    std::lock_guard lock(atomsMutex);
    auto key = NamedLock::LockFile(name).string();
    auto& slot = atoms()[key];
    if (!slot)
        slot = std::make_unique<NamedLock>(name);
    if (slot->Add())
        return true;
    atoms().erase(key);
    return false;
}

void DeleteAtom(const std::string& name)
{
    std::lock_guard lock(atomsMutex);
    atoms().erase(NamedLock::LockFile(name).string());
}

}  // namespace platform
