/*
 * Test helpers built on POSIX calls: scoped objects that change process-wide state (a temporary
 * folder, an environment variable, the file size limit, standard error) and give it back in their
 * destructors, readers and writers of whole files, makers of non-plain files, and runProgram,
 * which forks, execs and collects a program's output under a time limit. Paths to the programs
 * under test come from buildDir, so every runner here needs KORVANTA_BUILD_DIR. Scoped objects
 * must be destroyed in reverse order of creation when two of them touch the same state.
 */
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir()
{
    std::random_device rd;
    // The name holds the pid and a random number, and create_directory returns false when the name
    // already exists, so a clash only costs another attempt; after 100 clashes the constructor
    // throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / ("korvanta-test-" + std::to_string(::getpid()) + "-" +
                                                  std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            // For this user alone, like every folder the programs may take as their runtime folder.
            fs::permissions(p, fs::perms::owner_all, ec);
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name))
{
    // had_ separates a variable set to the empty string from one not set at all, so the destructor
    // can unset a variable that did not exist before instead of leaving it empty.
    if (const char* v = std::getenv(name_.c_str())) {
        had_ = true;
        old_ = v;
    }
    ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (had_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long long bytes)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("getrlimit failed");
    oldLimit_ = limit.rlim_cur;
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process;
    // both the limit and the ignored signal pass to children across fork and exec.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes and the hard limit is kept, so a request above the hard limit
    // makes setrlimit fail and the constructor throw.
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("setrlimit failed");
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = oldLimit_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler_);
}

fs::path buildDir()
{
    const char* dir = std::getenv("KORVANTA_BUILD_DIR");
    // An empty value counts as unset.
    if (!dir || !*dir)
        throw std::runtime_error("KORVANTA_BUILD_DIR is not set; run the tests through ctest");
    return fs::path(dir);
}

fs::path binPath(const std::string& program) { return buildDir() / "bin" / program; }
fs::path libPath(const std::string& library) { return buildDir() / "lib" / library; }

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty string, as the stream buffer has nothing to
    // read.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> readBytes(const fs::path& file)
{
    std::string s = readFile(file);
    return std::vector<unsigned char>(s.begin(), s.end());
}

std::vector<NotPlainFile> notPlainFiles(const TempDir& dir, size_t maxBytes)
{
    const fs::path fifo = dir / "not-plain-fifo";
    const fs::path folder = dir / "not-plain-folder";
    const fs::path large = dir / "not-plain-large";
    // EEXIST is tolerated so a second call in the same folder reuses the FIFO; create_directories
    // and the truncating ofstream are just as repeatable.
    if (::mkfifo(fifo.c_str(), 0600) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make a FIFO in " + dir.path().string());
    fs::create_directories(folder);
    std::ofstream(large, std::ios::binary).close();
    // For maxBytes 1024 the file is 1025 bytes, the smallest size a limit of 1024 must refuse.
    fs::resize_file(large, maxBytes + 1);  // sparse: no disk taken
    return {{"FIFO", fifo, "is a FIFO or pipe"},
            {"device", "/dev/zero", "is a device"},
            {"directory", folder, "is a directory"},
            {"file too large", large, "is larger than " + std::to_string(maxBytes) + " bytes"}};
}

std::vector<SpecialFileKind> specialFileKinds()
{
    return {{"Fifo", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, "a FIFO or pipe"},
            {"DeviceThroughALink",
             [](const fs::path& p) {
                 const fs::path node = p.parent_path() / "null";  // as /dev/null
                 // Making a device node needs privilege; without it the maker returns false so the
                 // test can skip this kind.
                 if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                     return false;
                 fs::create_symlink(node, p);
                 return true;
             },
             "a device"},
            {"Directory", [](const fs::path& p) { return fs::create_directory(p); }, "a directory"},
            {"Socket",
             [](const fs::path& p) {
                 sockaddr_un a{};
                 a.sun_family = AF_UNIX;
                 // sun_path must also hold the terminating NUL, so a path of exactly sizeof
                 // sun_path characters is refused.
                 if (p.string().size() >= sizeof a.sun_path)
                     return false;
                 std::strcpy(a.sun_path, p.c_str());
                 const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                 // Binding a Unix socket creates the socket file at p, and the file stays after
                 // the socket is closed, which is all the test needs.
                 const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
                 ::close(s);
                 return ok;
             },
             "a socket"}};
}

void writeFile(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

void writeBytes(const fs::path& file, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void execProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    // putenv adds each "NAME=value" entry to this process's environment, which execv passes on
    // unchanged.
    for (const std::string& e : env)
        ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string* out,
               int timeoutSeconds)
{
    int pipefd[2] = {-1, -1};
    if (::pipe2(pipefd, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(pipefd[1], STDOUT_FILENO);
        execProgram(argv, env);
    }
    ::close(pipefd[1]);
    std::string captured;
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    bool open = true;
    while (open) {
        struct timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        long elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        // For a 60 s timeout after 1.5 s, leftMs is 58500, which also bounds the poll wait.
        long leftMs = timeoutSeconds * 1000L - elapsedMs;
        if (leftMs <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        struct pollfd p = {pipefd[0], POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(leftMs));
        if (r > 0) {
            char buf[4096];
            ssize_t n = ::read(pipefd[0], buf, sizeof buf);
            // A read of 0 means every writer has closed its end, usually because the program
            // exited; a failed read also ends the loop.
            if (n > 0)
                captured.append(buf, static_cast<size_t>(n));
            else
                open = false;
        }
    }
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (out)
        *out = captured;
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

int controlChannelRecording(const std::filesystem::path& wav, int seconds, const std::vector<std::string>& extra)
{
    std::vector<std::string> argv = {binPath("siggen").string(), "mpt1327", "--channels", "2", "--seconds",
                                     std::to_string(seconds)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The extra options come before --out, so the output path is always the last argument.
    argv.insert(argv.end(), {"--out", wav.string()});
    return runProgram(argv);
}

size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // Searching again from at + 1 counts overlaps: "aa" in "aaa" gives 2; an empty what matches at
    // every position, giving text.size() + 1.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::vector<std::string> stderrTo(const std::filesystem::path& file, std::vector<std::string> argv)
{
    // sh -c takes the next argument as $0 and the rest as $@, so the program and its arguments
    // pass through unquoted; exec replaces the shell, so the status is the program's own.
    argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>'" + file.string() + "'"});
    return argv;
}

std::filesystem::path installedFontFile(const std::string& family)
{
    std::string out;
    // The family is passed as $0 so it needs no quoting in the script; the format prints
    // "family|file".
    if (runProgram({"/bin/sh", "-c", "exec fc-match -f '%{family[0]}|%{file}' \"$0:style=Regular\"", family}, {}, &out,
                   60) != 0)
        return {};
    const auto bar = out.find('|');
    // fc-match falls back to another family when the asked one is missing, so a first family name
    // that differs means not installed.
    if (bar == std::string::npos || out.substr(0, bar) != family)
        return {};
    return out.substr(bar + 1);
}

std::string fontsOnly(const std::filesystem::path& dir, const std::vector<std::filesystem::path>& fonts)
{
    fs::create_directories(dir / "fonts");
    for (const auto& f : fonts)
        fs::copy_file(f, dir / "fonts" / f.filename(), fs::copy_options::overwrite_existing);
    // The configuration names only the copied fonts and its own cache folder, so programs run with
    // it see none of the system's fonts.
    writeFile(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                  "<fontconfig><dir>" + (dir / "fonts").string() + "</dir><cachedir>" +
                                      (dir / "font-cache").string() + "</cachedir></fontconfig>\n");
    return "FONTCONFIG_FILE=" + (dir / "fonts.conf").string();
}

StderrCapture::StderrCapture(std::filesystem::path file) : file_(std::move(file))
{
    // Flushed first so text buffered before the capture still goes to the old standard error.
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
}

StderrCapture::~StderrCapture() { restore(); }

std::string StderrCapture::text()
{
    // Restoring first flushes everything into the file and sends later writes back to the real
    // standard error.
    restore();
    return readFile(file_);
}

void StderrCapture::restore()
{
    // saved_ of -1 marks standard error as already given back, so text() and the destructor may
    // both call restore.
    if (saved_ < 0)
        return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
}

}  // namespace testsupport
