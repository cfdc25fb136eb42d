/*
 * Option-parsing helpers for the siggen subcommands. Numbers are read through
 * platform::ParseNumber and can be checked against a range, script files are read with a size cap,
 * and parseOptions walks the arguments and hands each option to a callback. Every failure is
 * thrown as UsageError, which callers map to exit status 2.
 */
#include "tools/siggen/Args.h"

#include "platform/files/FileOpen.h"
#include "platform/text/NumberText.h"

#include <cmath>
#include <sstream>

namespace siggen {

double parseNumber(const std::string& text, const std::string& what)
{
    const std::optional<double> v = platform::ParseNumber(text);
    if (!v)
        throw UsageError(what + ": '" + text + "' is not a number");
    return *v;
}

std::string readScript(const std::string& file)
{
    // 1 << 20 is 1048576 bytes.
    constexpr size_t kMaxScriptBytes = size_t(1) << 20;
    std::string text, why;
    if (!platform::ReadSmallFile(file, kMaxScriptBytes, text, why))
        throw UsageError("cannot read script " + file + ": " + why);
    return text;
}

double numberInRange(const std::string& name, const std::string& text, double min, double max)
{
    const double v = parseNumber(text, "--" + name);
    // Both bounds are inclusive, so min and max themselves are accepted.
    if (v < min || v > max) {
        std::ostringstream s;
        s << "--" << name << ": " << text << " is outside " << min << " to " << max;
        throw UsageError(s.str());
    }
    return v;
}

void parseOptions(const std::vector<std::string>& args, const std::string& command,
                  const std::function<std::optional<bool>(const std::string&)>& takesValue,
                  const std::function<void(const std::string&, const std::string&)>& take,
                  std::vector<std::string>* positional)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Anything not starting with "--", and the bare "--" itself, is positional. For example,
        // "-x" counts as positional.
        if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
            if (!positional)
                throw UsageError("unexpected argument '" + arg + "' for " + command);
            positional->push_back(arg);
            continue;
        }
        std::string name = arg.substr(2), value;
        const size_t eq = name.find('=');
        const bool inlineValue = eq != std::string::npos;
        // "--snr=3" splits into name "snr" and value "3". "--out=" counts as an inline value that
        // happens to be empty.
        if (inlineValue) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const std::optional<bool> needsValue = takesValue(name);
        if (!needsValue)
            throw UsageError("unknown option --" + name + " for " + command);
        if (*needsValue && !inlineValue) {
            if (i + 1 >= args.size())
                throw UsageError("option --" + name + " needs a value");
            // The next argument is taken as the value even when it starts with "--". For example,
            // "--text --x" gives the value "--x".
            value = args[++i];
        } else if (!*needsValue && inlineValue) {
            throw UsageError("option --" + name + " takes no value");
        }
        // take is called once per occurrence, in order, so a repeated option reaches it again.
        take(name, value);
    }
}

}  // namespace siggen
