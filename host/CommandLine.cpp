/*
 * Holds the command line's help text and option table, and checks arguments in two passes.
 * AddOptions registers every option with a QCommandLineParser, and MissingValue scans the raw argv
 * before parsing for options left without a value. After parsing, BadNumberOption checks the
 * numeric options against their ranges. kNumberOptions refers to options of kOptions by their
 * names, so the spellings must agree.
 */
#include "host/CommandLine.h"

#include <climits>
#include <cstdint>

namespace {

const char* const kDescription = R"(Receiver-control host for Korvanta plug-ins and Quenda.

Decode a recording:   orvhost --plugin build/lib/libmarlet.so --input recording.wav
Decode a sound card:  orvhost --plugin build/lib/libmarlet.so
Without a display add --headless: no window, message boxes go to standard error with their
default answer, what the windows decode goes to standard output, and the run ends with the
recording or the band (or after --seconds).

--input takes any recording libsndfile reads (WAV of 8, 16, 24, 32-bit or float samples, FLAC, ...)
at any rate; it is converted to what the plug-in opens. A pipe or FIFO, or standard input given as
"--input -", is played as it comes (WAV, AU or raw) and ends when its writer closes it.

--band FILE lists stations, one a line: "<frequency Hz> <recording> [<level>]". The receiver
hears the station it is tuned to (noise elsewhere), on the right channel of a stereo input, and
its signal level follows; the receiver library's receivers read the same levels. The band, not
--input or WAVE_IN_FILE, is then the sound input of the plug-in and of the applets orvhost starts;
like a sound card's capture it has one listener at a time, the first to open it. Of a station's
stereo recording the band plays the left channel, or the right with --input-channel right; a
station whose recording is silent on the channel played is named on standard error.

--script FILE schedules changes, one a line: "<seconds> <what> [<value>]" with what one of
SignalStrength, Squelch, ScanState, Mute, Frequency, Mode, Volume, Attenuator, Power,
station-off <hz>, station-on <hz>, disconnect. Levels are 0..65535 (S9 = 32768, 512 a dB).

A recording or the band plays at real time, as a sound card would. --pace 4 plays it at four times
real time, keeping time like a card: a decoder slower than that loses sound, as it would on a card.
--pace fast plays it as fast as the decoder takes it and loses nothing, but for the Packet Radio
Decoder, which hands the sound to a decoding thread that keeps only a few seconds of it waiting:
above real time it may lose frames. --seconds and --script count seconds of the clock, whatever
the pace, and so do the times in the logs.
On a terminal, standard error shows how much of the recording has played.

Environment:
  WAVE_IN_FILE       a recording as the sound input (what --input sets)
  WAVE_IN_CHANNEL    left or right: the channel of a stereo recording for a mono input
  WAVE_IN_PACE       fast, or a factor of real time, for a recording or the band (real time when unset)
  WAVE_IN_BAND       set by orvhost for the applets: the socket it serves the band on
  KVAPI32_RIGS       the receivers, "model[:port],..." (two simulated rigs when unset)
  KVAPI32_FAKE       a scripted receiver pool for tests (--band writes its own)
  ORV_PLUGIN_PATH    the folder where the plug-ins keep their system database
  XDG_CONFIG_HOME    settings go to $XDG_CONFIG_HOME/Korvanta Communications/)";

// Every option orvhost takes; those with a value name take a value.
struct OptionSpec {
    // The spelling without dashes.
    const char* name;
    const char* help;
    // A null value marks a switch with no argument; byDefault is only applied to options that take
    // a value.
    const char* value = nullptr;
    const char* byDefault = nullptr;
};
const OptionSpec kOptions[] = {
    {"plugin", "Load this orv plug-in (a path, or a name such as \"marlet\") and start it.", "path"},
    {"input", "Take the sound input from this recording (any common kind, any rate); not with --band.", "file"},
    {"input-channel", "The channel of a stereo recording (or of each station's, on the band) a mono input takes: left or right.", "side"},
    {"band", "Simulate a band of stations (see above).", "file"},
    {"frequency", "Start frequency of the receiver in Hz.", "hz"},
    {"headless", "Run without a window: boxes go to standard error, what is decoded to standard output; end with the recording or the band, or after --seconds."},
    {"seconds", "End after this many seconds (of the clock, whatever the pace).", "n"},
    {"pace", "Play the recording or the band at this many times real time, or \"fast\" (as fast as the decoder takes it); real time when not given (see above).", "factor"},
    {"script", "Schedule of changes (see above).", "file"},
    {"trace", "Write a JSON-lines trace of everything that passes through the host.", "file"},
    {"receiver", "Receiver number (DDE topic \"Korvanta #<n>\").", "n", "1"},
    {"quenda", "The quenda program to run.", "path"},
    {"get-applets", "List quenda's applets at start (headless: one a line on standard output)."},
    {"start", "Start the applet of this name.", "name"},
    {"scan-state", "Initial ScanState.", "v"},
    {"signal-strength", "Initial SignalStrength.", "v"},
    {"squelch", "Initial Squelch.", "v"},
    {"mute", "Initial Mute.", "v"},
    {"scan-dwell", "Scan: stop on a channel after this many ms of scanning.", "ms"},
    {"scan-timeout", "Scan: resume by itself when no applet resumes it within this many ms.", "ms"},
};

// The option of that spelling ("--name" or "-name"), or null.
const OptionSpec* FindOption(const std::string& arg)
{
    // "--input" gives 2 dashes and "-input" gives 1; anything else is not an option. The remainder
    // must equal a name exactly, so "--input=x" or "--inp" find nothing.
    const size_t dashes = arg.rfind("--", 0) == 0 ? 2 : arg.rfind('-', 0) == 0 ? 1 : 0;
    if (dashes == 0)
        return nullptr;
    for (const OptionSpec& o : kOptions)
        if (arg.compare(dashes, std::string::npos, o.name) == 0)
            return &o;
    return nullptr;
}

// The options that take a number, the numbers each takes, and what it says of any other.
struct NumberOption {
    const char* name;
    bool fraction;      // seconds may have one; the rest are whole numbers
    // low and high are inclusive bounds.
    double low, high;   // high keeps a time in milliseconds within a timer's int
    const char* takes;
};
constexpr NumberOption kNumberOptions[] = {
    {"receiver", false, INT_MIN, INT_MAX, "an integer"},
    {"seconds", true, 0, INT_MAX / 1000.0, "a number of seconds"},
    {"frequency", false, 1, INT32_MAX, "a frequency in Hz"},
    {"scan-state", false, INT_MIN, INT_MAX, "an integer"},
    {"signal-strength", false, INT_MIN, INT_MAX, "an integer"},
    {"squelch", false, INT_MIN, INT_MAX, "an integer"},
    {"mute", false, INT_MIN, INT_MAX, "an integer"},
    {"scan-dwell", false, 0, INT_MAX, "milliseconds"},
    {"scan-timeout", false, 0, INT_MAX, "milliseconds"},
};

}  // namespace

void AddOptions(QCommandLineParser& parser)
{
    for (const OptionSpec& o : kOptions) {
        // A value name is what makes the option expect a value; without one it is a plain switch.
        QCommandLineOption option(o.name, o.help);
        if (o.value) {
            option.setValueName(o.value);
            if (o.byDefault)
                option.setDefaultValue(o.byDefault);
        }
        parser.addOption(option);
    }
}

// The refusal of the first option that needs a value and has none (the last argument, an empty
// "--name=", or followed by another of the options); empty when every one has its value.
std::string MissingValue(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The "--" test runs first, so an empty argument never reaches the find, whose npos would
        // equal size()-1 of an empty string. Only a trailing "=" is caught here; "--input=x" fails
        // FindOption below and is passed over.
        if (a.rfind("--", 0) == 0 && a.find('=') == a.size() - 1) {
            if (const OptionSpec* o = FindOption(a.substr(0, a.size() - 1)); o && o->value)
                return a.substr(0, a.size() - 1) + " needs a value (" + o->value + ")";
            continue;
        }
        const OptionSpec* o = FindOption(a);
        if (!o || !o->value)
            continue;
        // "--input --band b.txt" is refused because "--band" is an option, while "--input -"
        // passes because "-" alone matches no name.
        if (i + 1 >= argc || FindOption(argv[i + 1]))
            return "--" + std::string(o->name) + " needs a value (" + o->value + ")";
        ++i;  // its value, whatever it looks like
    }
    return {};
}

// The refusal of the first number option given something it does not take; empty when all are good.
std::string BadNumberOption(const QCommandLineParser& parser)
{
    for (const NumberOption& option : kNumberOptions) {
        if (!parser.isSet(option.name))
            continue;
        bool ok = false;
        const QString text = parser.value(option.name);
        // Whole-number options go through toLongLong, so "7e6" or "1.5" fails ok and is refused;
        // only seconds is read as a fraction.
        const double v = option.fraction ? text.toDouble(&ok) : double(text.toLongLong(&ok));
        // The negated comparison also refuses a NaN, since every comparison with it is false. For
        // "--frequency 0", 0 is below low 1, and the result is "--frequency takes a frequency in
        // Hz".
        if (!ok || !(v >= option.low && v <= option.high))
            return std::string("--") + option.name + " takes " + option.takes;
    }
    return {};
}

// Returns the static text, which lives for the whole program.
const char* HelpDescription() { return kDescription; }
