#include "platform/instance/RuntimeName.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

std::mutex& placeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Why path is not a folder of this user's, not a link, that no one else may enter or write in; empty
// when it is.
std::string WhyNotOwn(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return "is a link";
    if (!S_ISDIR(st.st_mode))
        return "is not a folder";
    if (st.st_uid != ::getuid())
        return "belongs to user " + std::to_string(st.st_uid);
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("is open to others: mode ") + mode;
    }
    return {};
}

// Says a line on standard error once per process for each distinct text.
void NoteOnce(const std::string& text)
{
    static std::set<std::string> said;
    if (said.insert(text).second)
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
}

// The private folders this process made, taken away with what they hold when it ends normally.
// A child made by fork() that ends through exit() leaves its parent's folders alone.
struct PrivateFolders {
    std::vector<std::pair<pid_t, fs::path>> folders;  // each with the process that made it
    ~PrivateFolders()
    {
        std::error_code ec;
        for (const auto& [maker, folder] : folders)
            if (maker == ::getpid())
                fs::remove_all(folder, ec);
    }
};

PrivateFolders& privateFolders()
{
    static PrivateFolders made;
    return made;
}

}  // namespace

fs::path UserFolderIn(const fs::path& base)
{
    const fs::path folder = base / ("korvanta-" + std::to_string(::getuid()));
    ::mkdir(folder.c_str(), 0700);  // there already (ours, or someone's): checked below
    const std::string why = WhyNotOwn(folder);
    if (why.empty())
        return folder;
    // The name is taken: a folder of this process's own instead, made once.
    std::lock_guard<std::mutex> lock(placeMutex());
    static std::map<fs::path, fs::path> own;
    if (auto it = own.find(base); it != own.end())
        return it->second;
    std::string name = (folder.string() + "-XXXXXX");
    const bool made = ::mkdtemp(name.data()) != nullptr;
    const int error = errno;
    PrivateFolders& folders = privateFolders();  // made before the folder is listed in it
    if (made)
        folders.folders.emplace_back(::getpid(), name);
    NoteOnce(folder.string() + " is not a folder of this user's alone (it " + why + "); " +
             (made ? "using " + name + ", where other programs of this user are not found"
                   : "and no folder of its own can be made there either: " + std::string(std::strerror(error))));
    // Where nothing can be made: a path below a file, which no one can make either.
    return own[base] = made ? fs::path(name) : fs::path("/dev/null/korvanta");
}

namespace {

// The longest prefix RuntimeFilePrefix gives a socket kind in a folder of this user's own.
size_t LongestSocketPrefix() { return std::strlen("korvanta-") + kMaxSocketKind + 1; }

// Whether every socket file RuntimeFile names in folder fits in a socket address (with its NUL).
bool SocketsFitIn(const fs::path& folder)
{
    return folder.string().size() + 1 + LongestSocketPrefix() + kMaxSocketName < sizeof(sockaddr_un::sun_path);
}

// $XDG_RUNTIME_DIR when it is an absolute path to a folder of this user's alone; empty when not.
fs::path XdgRuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/')
        return {};
    struct stat st {};
    if (::lstat(runtime, &st) != 0)
        return {};  // not there: as if unset
    const std::string why = WhyNotOwn(runtime);
    if (why.empty())
        return runtime;
    std::lock_guard<std::mutex> lock(placeMutex());
    NoteOnce(std::string("XDG_RUNTIME_DIR ") + runtime + " is not used: it " + why);
    return {};
}

// The user's own home: $HOME when absolute, else the one the password database gives.
fs::path HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home == '/')
        return home;
    const passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir && *pw->pw_dir == '/' ? fs::path(pw->pw_dir) : fs::path();
}

// Makes every missing folder of path, each for this user alone.
void MakeFolders(const fs::path& path)
{
    fs::path sofar;
    for (const auto& part : path) {
        sofar /= part;
        ::mkdir(sofar.c_str(), 0700);
    }
}

// "kv" in the user's state folder when it will do (see RuntimeFolder); empty when not.
fs::path StateFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    fs::path parent;
    if (state && *state == '/')
        parent = state;
    else if (fs::path home = HomeFolder(); !home.empty())
        parent = home / ".local" / "state";
    else
        return {};
    const fs::path folder = parent.lexically_normal() / "kv";
    std::string why;
    if (!SocketsFitIn(folder)) {
        why = "its path is too long for a socket";
    } else {
        MakeFolders(folder);
        // Whoever may write in the parent could put another folder in its place.
        struct stat st {};
        if (::stat(folder.parent_path().c_str(), &st) != 0)
            why = "its parent cannot be reached: " + std::string(std::strerror(errno));
        else if ((st.st_uid != ::getuid() && st.st_uid != 0) || (st.st_mode & 022) != 0)
            why = "others may write in the folder that holds it";
        else if (std::string own = WhyNotOwn(folder); !own.empty())
            why = "it " + own;
    }
    if (why.empty())
        return folder;
    std::lock_guard<std::mutex> lock(placeMutex());
    NoteOnce(folder.string() + " is not used: " + why);
    return {};
}

enum class Place { Runtime, State, Tmp };

// The folder RuntimeFolder gives and which kind of place it is.
std::pair<fs::path, Place> ChoosePlace()
{
    if (fs::path runtime = XdgRuntimeFolder(); !runtime.empty())
        return {runtime, Place::Runtime};
    if (fs::path state = StateFolder(); !state.empty())
        return {state, Place::State};
    return {UserFolderIn("/tmp"), Place::Tmp};
}

std::string PrefixFor(Place place, const std::string& kind)
{
    std::string prefix = "korvanta-";
    if (place == Place::Tmp)
        prefix += std::to_string(::getuid()) + "-";
    return prefix + kind + "-";
}

}  // namespace

fs::path RuntimeFolder() { return ChoosePlace().first; }

std::string RuntimeFilePrefix(const std::string& kind) { return PrefixFor(ChoosePlace().second, kind); }

fs::path RuntimeFile(const std::string& kind, const std::string& name, size_t maxEncoded)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (out.size() > maxEncoded) {
        size_t h = std::hash<std::string>{}(out);
        std::string tag = "~" + std::to_string(h);
        out = out.substr(0, maxEncoded > tag.size() ? maxEncoded - tag.size() : 0) + tag;
    }
    const auto [folder, place] = ChoosePlace();
    return folder / (PrefixFor(place, kind) + out);
}

std::optional<std::string> DecodeRuntimeName(const std::string& encoded)
{
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    for (size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '%') {
            if (i + 2 >= encoded.size())
                return std::nullopt;
            int hi = digit(encoded[i + 1]), lo = digit(encoded[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out += c;
        } else {
            return std::nullopt;  // '~' marks a cut name; anything else is not ours
        }
    }
    return out;
}

}  // namespace platform
