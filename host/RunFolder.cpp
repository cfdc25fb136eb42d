/*
 * Makes a fresh folder from a mkdtemp template under TMPDIR, or under /tmp when TMPDIR is unset,
 * empty or relative. It keeps either the folder's path or the reason it could not be made.
 */
#include "host/RunFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

RunFolder::RunFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
    std::string name = base + "/orvhost-XXXXXX";
    if (::mkdtemp(name.data()))
        path_ = name;
    else
        why_ = "cannot make a folder for the run's files in " + base + ": " + std::strerror(errno);
}

void RunFolder::remove() const
{
    std::error_code ec;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ec);
}
