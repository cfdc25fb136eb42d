/*
 * Loads wave script files into WaveScript objects, keeps the script in force, and serves the
 * device side's call log and failed-open count. currentWaveScript prefers the script set
 * in-process and otherwise loads the file WAVE_IN_SCRIPT names, once per path into a static map,
 * so later calls get the same object with its counts and calls. Parsing goes line by line, applies
 * each command as it comes and stops at the first bad line, whose reason goes to loadError. One
 * global mutex guards the in-process script and the map; each script's own mutex guards its calls
 * and open count.
 */
#include "platform/sound/WaveScript.h"

#include "platform/sound/WavFile.h"

#include "platform/files/FileOpen.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <sstream>
#include <unistd.h>

namespace platform {

namespace {

std::mutex& scriptMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<WaveScript>& inProcessScript()
{
    static std::shared_ptr<WaveScript> s;
    return s;
}

// Returns the rest of the line after the words already read, trimmed of blanks; after reading
// "name" from "name  Mic 1 \r" it gives "Mic 1", and only blanks give an empty string.
std::string rest(std::istringstream& words)
{
    std::string text;
    std::getline(words, text);
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The whole word must be a decimal number within ±0x7FFFFFFF: "12x" fails at the trailing
// character, and -2147483648 is refused although it fits 32 bits.
bool toNumber(const std::string& text, long* value)
{
    char* end = nullptr;
    errno = 0;
    *value = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' && errno == 0 && *value <= 0x7FFFFFFF && *value >= -0x7FFFFFFF;
}

// Appends to out rather than replacing, so several samples lines follow one another in script
// order.
bool readSamples(const std::filesystem::path& file, std::vector<uint8_t>* out, std::string* error)
{
    std::string bytes, why;
    if (!ReadSmallFile(file.string(), WaveScript::kMaxSamplesBytes, bytes, why)) {
        *error = "cannot read samples file \"" + file.string() + "\": " + why;
        return false;
    }
    // The data chunk of a WAV file, else the whole file; both within the bytes read.
    uint64_t offset = 0;
    uint64_t size = bytes.size();
    WavInfo info;
    std::string ignored;
    // A file readWavInfo does not accept is taken raw and its reason dropped. A data chunk is
    // clipped to the bytes read: data at offset 44, declared 1000 bytes, file of 500 bytes gives
    // 456 bytes.
    if (readWavInfo(file, &info, &ignored) && info.dataOffset <= bytes.size()) {
        offset = info.dataOffset;
        size = std::min<uint64_t>(info.dataSize, bytes.size() - offset);
    }
    out->insert(out->end(), bytes.begin() + std::ptrdiff_t(offset), bytes.begin() + std::ptrdiff_t(offset + size));
    return true;
}

}  // namespace

std::shared_ptr<WaveScript> WaveScript::load(const std::filesystem::path& file)
{
    auto script = std::make_shared<WaveScript>();
    std::string text, why;
    // An unreadable script still returns an object, with a single line in loadError.
    if (!ReadSmallFile(file.string(), kMaxScriptBytes, text, why)) {
        script->loadError = RefusalLine("Wave script", file.string(), why);
        return script;
    }
    std::istringstream in(text);
    const std::filesystem::path folder = file.parent_path();
    // Relative names are taken from the script's folder, not the current directory.
    auto near = [&](const std::string& name) {
        std::filesystem::path p(name);
        return p.is_relative() ? folder / p : p;
    };
    std::string line;
    int number = 0;
    // Blank and comment lines are counted too, so the line in an error message matches the file.
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string command;
        // The first word is read past leading blanks, so an indented '#' line is a comment as
        // well.
        if (!(words >> command) || command[0] == '#')
            continue;
        std::string error;
        if (command == "name") {
            script->inName = rest(words);
        } else if (command == "out_name") {
            script->outName = rest(words);
        } else if (command == "fail_opens") {
            // "fail_opens 2" fails two opens with kWaveAllocated; "fail_opens 2 5" uses code 5. A
            // negative number, a missing count or a third argument is refused.
            std::vector<std::string> args{std::istream_iterator<std::string>(words), {}};
            long k = -1, code = kWaveAllocated;
            bool ok = args.size() == 1 || args.size() == 2;
            if (ok)
                ok = toNumber(args[0], &k) && k >= 0 && (args.size() == 1 || (toNumber(args[1], &code) && code >= 0));
            if (!ok)
                error = "fail_opens wants a count and an optional code";
            else {
                script->failOpens = static_cast<uint32_t>(k);
                script->failCode = static_cast<uint32_t>(code);
            }
        } else if (command == "samples") {
            const std::string name = rest(words);
            // A read failure leaves its reason in error, which ends the parse below.
            if (name.empty())
                error = "samples wants a file";
            else
                readSamples(near(name), &script->samples, &error);
        } else if (command == "values") {
            std::vector<int16_t> values;
            bool ok = true;
            // Stops at the first bad word; "values 1 -2 40000" is refused whole and appends
            // nothing.
            for (std::string word; ok && words >> word;) {
                long v = 0;
                ok = toNumber(word, &v) && v >= -32768 && v <= 32767;
                values.push_back(static_cast<int16_t>(v));
            }
            if (!ok)
                error = "values wants signed 16-bit numbers";
            else
                script->addValues(values);
        } else if (command == "silence_at_end") {
            script->silenceAtEnd = true;
        } else if (command == "record") {
            const std::string name = rest(words);
            if (name.empty()) {
                error = "record wants a file";
            } else {
                // The log is opened for each call: a FIFO or a device there would hold every call up.
                script->logFile = near(name);
                // Opening once here creates the file and tells at load time whether it can be
                // written; the descriptor is closed straight away.
                const TOpenedFile log = OpenFile(script->logFile.string(), O_WRONLY | O_CREAT | O_APPEND, 0644);
                if (!log)
                    error = "record file \"" + script->logFile.string() + "\" " + log.Why;
                else
                    ::close(log.Fd);
            }
        } else {
            error = "unknown command \"" + command + "\"";
        }
        // Commands from earlier lines stay applied, but the load error makes the device's opens
        // fail.
        if (!error.empty()) {
            script->loadError = "Wave script \"" + file.string() + "\", line " + std::to_string(number) + ": " + error + ".";
            return script;
        }
    }
    return script;
}

// Each value becomes two bytes, low first: -2 is 0xFFFE, stored as FE then FF.
void WaveScript::addValues(const std::vector<int16_t>& values)
{
    for (int16_t v : values) {
        const auto u = static_cast<uint16_t>(v);
        samples.push_back(static_cast<uint8_t>(u & 0xFF));
        samples.push_back(static_cast<uint8_t>(u >> 8));
    }
}

std::vector<std::string> WaveScript::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

void WaveScript::clearCalls()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// The line is always kept in memory; when the log file cannot be opened the file line is silently
// dropped. Holding the mutex while writing keeps lines from different threads whole and in one
// order.
void WaveScript::record(const std::string& line)
{
    std::lock_guard lock(mutex_);
    calls_.push_back(line);
    if (logFile.empty())
        return;
    const TOpenedFile log = OpenFile(logFile.string(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (!log)
        return;
    const std::string text = line + '\n';
    WriteAll(log.Fd, text.data(), text.size());
    ::close(log.Fd);
}

// The first failOpens calls return true and later ones false; with failOpens 2 the answers run
// true, true, false, false.
bool WaveScript::takeFailure()
{
    std::lock_guard lock(mutex_);
    if (opens_ >= failOpens)
        return false;
    ++opens_;
    return true;
}

void setWaveScript(std::shared_ptr<WaveScript> script)
{
    std::lock_guard lock(scriptMutex());
    inProcessScript() = std::move(script);
}

// The environment is read on every call; a path once loaded stays in the map, so edits to its file
// are not read again in this process.
std::shared_ptr<WaveScript> currentWaveScript()
{
    std::lock_guard lock(scriptMutex());
    if (inProcessScript())
        return inProcessScript();
    const char* path = std::getenv("WAVE_IN_SCRIPT");
    if (!path || !*path)
        return nullptr;
    static std::map<std::string, std::shared_ptr<WaveScript>> loaded;
    auto& s = loaded[path];
    if (!s)
        s = WaveScript::load(path);
    return s;
}

}  // namespace platform
