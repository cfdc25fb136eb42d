#pragma once
// Acting as a second user, for tests of what one user can do to another's programs through places
// both can reach (/tmp, a shared runtime folder). Only the superuser can: the tests skip otherwise.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

// The user "nobody", whom the superuser can become, or nullopt with the reason.
struct OtherUser {
    uid_t uid = 0;
    gid_t gid = 0;
};

inline std::optional<OtherUser> secondUser(std::string& whyNot)
{
    if (::geteuid() != 0) {
        whyNot = "only the superuser can act as a second user";
        return std::nullopt;
    }
    const passwd* pw = ::getpwnam("nobody");
    if (!pw || pw->pw_uid == 0) {
        whyNot = "there is no user \"nobody\" to act as";
        return std::nullopt;
    }
    return OtherUser{pw->pw_uid, pw->pw_gid};
}

// A folder in /tmp (which every user can reach) given to owner with mode, removed at the end; an empty
// path when it cannot be made.
class SharedTmpFolder {
public:
    SharedTmpFolder(uid_t owner, gid_t group, mode_t mode)
    {
        std::string name = "/tmp/kvt-XXXXXX";  // short, as a state folder must be
        if (::mkdtemp(name.data()) == nullptr)
            return;
        path_ = name;
        if (::chown(name.c_str(), owner, group) != 0 || ::chmod(name.c_str(), mode) != 0) {
            ::rmdir(name.c_str());
            path_.clear();
        }
    }
    ~SharedTmpFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    SharedTmpFolder(const SharedTmpFolder&) = delete;
    SharedTmpFolder& operator=(const SharedTmpFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The folders of a process of its own that a user's programs made in /tmp ("korvanta-<uid>-XXXXXX").
inline std::vector<std::string> privateFoldersInTmp(uid_t user)
{
    const std::string prefix = "korvanta-" + std::to_string(user) + "-";
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/tmp", ec), end; !ec && it != end; it.increment(ec))
        if (const std::string name = it->path().filename().string(); name.rfind(prefix, 0) == 0)
            names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// The user's folder name in /tmp taken by the superuser for the life of the object (or left as it is
// when someone other than the user holds it already, another test perhaps). whyNot is set when the
// name is the user's own folder, which a test must not take away.
class Squat {
public:
    Squat(uid_t user, std::string& whyNot) : path_("/tmp/korvanta-" + std::to_string(user))
    {
        made_ = ::mkdir(path_.c_str(), 0700) == 0;
        struct stat st {};
        if (::lstat(path_.c_str(), &st) != 0 || st.st_uid == user)
            whyNot = path_.string() + " is the user's own: it may be in use";
    }
    ~Squat()
    {
        if (made_)
            ::rmdir(path_.c_str());
    }
    Squat(const Squat&) = delete;
    Squat& operator=(const Squat&) = delete;

private:
    std::filesystem::path path_;
    bool made_ = false;
};

}  // namespace testsupport
