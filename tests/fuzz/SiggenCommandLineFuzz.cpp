// siggen's command line and its script files: the input is the arguments, one a line, then a NUL and
// the text of the script file that --script names. Whatever they say, siggen ends with 0, 1 or 2; a
// refusal (2) is one line that starts "siggen: " (and the hint at --help); a signal written is a WAV
// file whose header gives the length it holds; the same command gives the same result twice.
//
// Every file an argument names is one of the target's own: a path in an argument is replaced, the
// --out file and the --script file are the target's, and siggen runs in the target's own folder. Lengths (seconds, counts, times) above a few
// are left out, so that each input runs in a moment.
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LineFileFuzz.h"

#include "tools/siggen/Cli.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

namespace {

// The target's own folder, taken away at the end (its name outlives every static object).
char gFolder[] = "/tmp/fuzz-siggen-XXXXXX";

std::string Folder()
{
    static const bool made = [] {
        if (!::mkdtemp(gFolder))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(gFolder, ec);
        });
        return true;
    }();
    (void)made;
    return gFolder;
}

// The options whose values are lengths of the signal: every number in them kept small.
bool Long(const std::string& option, const std::string& value)
{
    static const std::set<std::string> lengths = {"seconds", "tone", "pause", "lead", "tail", "gap", "prekey",
                                                  "count", "pattern", "grant", "clear", "number", "aloha",
                                                  "triple-every", "triple-until", "preamble", "number-every",
                                                  "block", "flags", "text", "digits", "word", "codeword"};
    static const std::regex number(R"([0-9]*\.?[0-9]+(e[+-]?[0-9]+)?)", std::regex::icase);
    if (!lengths.count(option) && option != "rate" && option != "positional")
        return false;
    if (value.size() > 64)
        return true;
    for (std::sregex_iterator it(value.begin(), value.end(), number), end; it != end; ++it) {
        const double v = std::strtod(it->str().c_str(), nullptr);
        if (option == "rate" ? v > 48000 : v > 5)
            return true;
    }
    return false;
}

struct Result {
    int status;
    std::string out, err, wav;
    bool operator==(const Result&) const = default;
};

Result Once(const std::vector<std::string>& args, const std::string& outPath)
{
    std::filesystem::remove(outPath);
    std::ostringstream out, err;
    Result r;
    // Run in the target's folder, so that a name siggen takes for its output where the target did
    // not foresee it is made there, and taken away with it.
    const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (back < 0 || ::chdir(gFolder) != 0)
        std::abort();
    r.status = siggen::runCommandLine(args, out, err);
    if (::fchdir(back) != 0)
        std::abort();
    ::close(back);
    r.out = out.str();
    r.err = err.str();
    std::ifstream in(outPath, std::ios::binary);
    r.wav.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

uint32_t Le32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

}  // namespace

std::vector<Seed> Seeds()
{
    auto seed = [](const char* name, const std::string& args, const std::string& script = "") {
        std::string text = args;
        if (!script.empty())
            text += std::string(1, '\0') + script;
        return TextSeed(name, text);
    };
    return {seed("tone", "tone\n--freq\n1000\n--seconds\n0.1\n--out\nx.wav"),
            seed("sequence", "sequence\ntone:1000:0.1\nsilence:0.05\nnoise:0.1:0.2\n--out=x.wav\n--rate\n8000"),
            seed("mpt1327-script", "mpt1327\n--script\ns.txt\n--out\nx.wav",
                 "# a call\nsystem 1234\nseconds 1\ngrant 0.5 1 2 3\nsynt\n"),
            seed("mpt1327-nested", "mpt1327\n--script\ns.txt\n--out\nx.wav", "script other.txt\n"),
            seed("dtmf", "dtmf\n--digits\n123#\n--tone\n0.05\n--pause\n0.05\n--out\nx.wav\n--channels\n2"),
            seed("ctcss", "ctcss\n--freq\n100\n--pattern\non:1,off:0.5\n--out\nx.wav"),
            seed("acars", "acars\n--text\nHELLO\n--mode\n2\n--out\nx.wav"),
            seed("ax25", "ax25\n--count\n2\n--via\nRELAY\n--snr\n12\n--out\nx.wav"),
            seed("smartnet", "smartnet\n--seconds\n1\n--out\nx.wav"),
            seed("refused", "tone\n--freq\nten\n--out\nx.wav"),
            seed("unknown", "frobnicate\n")};
}

void Run(const uint8_t* data, size_t size)
{
    const std::string text = Text(data, size);
    const size_t nul = text.find('\0');
    const std::string script = nul == std::string::npos ? std::string() : text.substr(nul + 1);
    const std::string outPath = Folder() + "/out.wav";
    const std::string scriptPath = Folder() + "/script.txt";
    {
        std::ofstream(scriptPath, std::ios::binary | std::ios::trunc) << script;
    }
    std::vector<std::string> args;
    std::istringstream lines(text.substr(0, nul));
    for (std::string line; std::getline(lines, line);)
        args.push_back(line);
    if (args.size() > 64)
        return;
    // Files: only the target's own. Lengths: small.
    std::string option = "positional";
    for (std::string& a : args) {
        std::string value = a;
        std::string name = option;
        if (option == "out" || option == "script") {
            // Whatever follows takes the file's place, an argument that looks like an option too.
            a = option == "out" ? outPath : scriptPath;
            option = "positional";
        } else if (a.rfind("--", 0) == 0) {
            const size_t eq = a.find('=');
            name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            value = eq == std::string::npos ? std::string() : a.substr(eq + 1);
            if (eq != std::string::npos && (name == "out" || name == "script"))
                a = "--" + name + "=" + (name == "out" ? outPath : scriptPath);
            option = eq == std::string::npos ? name : "positional";
        } else {
            if (a.find('/') != std::string::npos)
                a = "x";
            option = "positional";
        }
        if (Long(name, value))
            return;
    }
    // The script's lines are options too.
    std::istringstream scriptLines(script);
    for (std::string line; std::getline(scriptLines, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string name, rest, word;
        words >> name;
        while (words >> word)
            rest += word + " ";
        if (Long(name, rest) || line.find('/') != std::string::npos)
            return;
    }

    const Result r = Once(args, outPath);
    Check(r.status == 0 || r.status == 1 || r.status == 2, "a status other than 0, 1 or 2");
    if (r.status == 2 && !args.empty()) {
        Check(r.err.rfind("siggen: ", 0) == 0, "a refusal that does not start with the program's name");
        const std::string first = r.err.substr(0, r.err.find('\n'));
        const std::string after = r.err.substr(first.size());
        const std::string command = args[0] == "smartnet" || args[0] == "ax25" ? args[0] + " " : "";
        Check(after == "\n" || after == "\nTry 'siggen " + command + "--help'.\n", "a refusal of more than one line");
    }
    if (r.status == 0 && !r.wav.empty()) {
        Check(r.wav.size() >= 44 && r.wav.compare(0, 4, "RIFF") == 0 && r.wav.compare(8, 4, "WAVE") == 0,
              "a signal written without a WAV header");
        Check(Le32(r.wav, 4) + 8 == r.wav.size(), "a WAV file whose header gives another length");
    }
    Check(Once(args, outPath) == r, "the same command gives another result the second time");
}

}  // namespace fuzz
