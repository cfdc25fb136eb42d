#pragma once
// Helpers shared by the test programs.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary directory, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Standard error of the process while the object lives, written to `file` and read back by text(),
// which also gives standard error back.
class StderrCapture {
public:
    explicit StderrCapture(std::filesystem::path file);
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string text();

private:
    void restore();
    std::filesystem::path file_;
    int saved_ = -1;
};

// Sets an environment variable for the life of the object and restores the old value after.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// A disk that fills up, for this process and the programs it starts while the object lives: no file may
// grow past `bytes` (RLIMIT_FSIZE), a write that would is cut short or refused (EFBIG), and the signal
// such a write raises is ignored, as the programs then see it as a failed write.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(unsigned long long bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    unsigned long long oldLimit_ = 0;
    void (*oldHandler_)(int) = nullptr;
};

// The build tree (KORVANTA_BUILD_DIR, set by ctest) and paths inside it.
std::filesystem::path buildDir();
std::filesystem::path binPath(const std::string& program);
std::filesystem::path libPath(const std::string& library);

std::string readFile(const std::filesystem::path& file);
std::vector<unsigned char> readBytes(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& text);
void writeBytes(const std::filesystem::path& file, const std::vector<unsigned char>& bytes);

// How many times `what` occurs in text, overlapping occurrences counted.
size_t countOf(const std::string& text, const std::string& what);

// Paths where a plain file of at most maxBytes belongs but something else is found: a FIFO with no
// writer, a device that never ends (/dev/zero), a directory, and a sparse file one byte too large,
// each made in dir, with how a refusal of it ends ("is a FIFO or pipe", ...).
struct NotPlainFile {
    std::string what;
    std::filesystem::path path;
    std::string why;
};
std::vector<NotPlainFile> notPlainFiles(const TempDir& dir, size_t maxBytes);

// Something other than a plain file, made at a path where a plain file belongs: a name for the test's
// title, how it is made there (false: it cannot be made here), and how a refusal names it ("a FIFO or
// pipe"). specialFileKinds() gives a FIFO, a device of the test's own reached through a link (nothing
// outside the test's folder is ever at stake), a directory and a socket.
struct SpecialFileKind {
    const char* name;
    std::function<bool(const std::filesystem::path&)> make;
    const char* what;
};
inline void PrintTo(const SpecialFileKind& k, std::ostream* os) { *os << k.name; }
std::vector<SpecialFileKind> specialFileKinds();

// In a child process just forked: adds the environment entries ("NAME=value") and becomes the
// program; ends the child with status 127 when it cannot.
[[noreturn]] void execProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// Runs a program with extra environment entries ("NAME=value"), waits, and returns its exit
// status (-signal when it was killed). Its standard output goes to *out when given.
int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               std::string* out = nullptr, int timeoutSeconds = 60);

// A stereo recording of `seconds` of an MPT1327 control channel made by siggen at wav, with extra
// siggen options ("--system", ...); siggen's status.
int controlChannelRecording(const std::filesystem::path& wav, int seconds, const std::vector<std::string>& extra = {});

// argv run through the shell with its standard error written to file, for runProgram.
std::vector<std::string> stderrTo(const std::filesystem::path& file, std::vector<std::string> argv);

// The file of an installed family's regular face, as fontconfig finds it; empty when the family is not
// installed.
std::filesystem::path installedFontFile(const std::string& family);

// A font configuration in dir that names only a folder of copies of these font files; returns the
// environment entry ("FONTCONFIG_FILE=...") that selects it, for runProgram.
std::string fontsOnly(const std::filesystem::path& dir, const std::vector<std::filesystem::path>& fonts);

}  // namespace testsupport
