// orvhost's command line: the input is the arguments, one a line. An option without its value is
// refused before anything else, and a number an option does not take after the options are read;
// each refusal is one line naming the option; a number taken is finite, within the option's range and
// written with a point; the same arguments give the same answer twice.
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LineFileFuzz.h"

#include "host/CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cmath>
#include <sstream>

namespace fuzz {

namespace {

std::string Answer(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"orvhost"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string missing = MissingValue(int(all.size()), argv.data());
    if (!missing.empty()) {
        Check(missing.find('\n') == std::string::npos && missing.rfind("--", 0) == 0 &&
                  missing.find(" needs a value (") != std::string::npos,
              "a missing value refused other than in one line naming its option");
        return "missing " + missing;
    }
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    AddOptions(parser);
    QStringList list;
    for (const std::string& a : all)
        list << QString::fromLocal8Bit(a.data(), qsizetype(a.size()));
    if (!parser.parse(list))
        return "refused " + parser.errorText().toStdString();
    const std::string bad = BadNumberOption(parser);
    if (!bad.empty()) {
        Check(bad.find('\n') == std::string::npos && bad.rfind("--", 0) == 0 && bad.find(" takes ") != std::string::npos,
              "a number refused other than in one line naming its option");
        return "bad " + bad;
    }
    std::string taken;
    for (const char* name : {"seconds", "receiver", "frequency", "scan-dwell", "scan-timeout", "squelch"}) {
        if (!parser.isSet(name))
            continue;
        const QString text = parser.value(name);
        Check(!text.contains(QLatin1Char(',')), "a number with a comma taken");
        bool ok = false;
        const double v = text.toDouble(&ok);
        Check(ok && std::isfinite(v), "a number taken that is not one");
        if (std::string(name) == "seconds" || std::string(name) == "scan-dwell" || std::string(name) == "scan-timeout")
            Check(v >= 0, "a time below 0 taken");
        if (std::string(name) == "frequency")
            Check(v >= 1, "a frequency below 1 Hz taken");
        taken += std::string(name) + "=" + text.toStdString() + " ";
    }
    return "taken " + taken;
}

}  // namespace

std::vector<Seed> Seeds()
{
    const auto seed = TextSeed;
    return {seed("run", "--headless\n--plugin\nmarlet\n--input\nr.wav\n--seconds\n2.5\n--frequency\n450012500"),
            seed("applet", "--headless\n--start\nDTMF Decoder\n--get-applets\n--receiver\n2\n--scan-dwell=500"),
            seed("missing", "--headless\n--seconds"),
            seed("missing-before-option", "--trace\n--headless"),
            seed("empty-inline", "--band="),
            seed("comma", "--seconds\n2,5"),
            seed("beyond", "--receiver\n4294967296\n--seconds\ninf"),
            seed("unknown", "--volume\n3\nextra")};
}

void Run(const uint8_t* data, size_t size)
{
    const std::string text = Text(data, size);
    if (text.find('\0') != std::string::npos)
        return;  // no argument holds one
    std::vector<std::string> args;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line) && args.size() < 64;)
        args.push_back(line);
    Check(Answer(args) == Answer(args), "the same arguments give another answer the second time");
}

}  // namespace fuzz
