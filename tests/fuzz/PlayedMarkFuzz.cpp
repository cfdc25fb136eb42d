// The mark an input leaves of the seconds it has played, read by orvhost to show a long run's
// progress. Whatever the field holds, it reads as no mark or as seconds of 0 or more; a mark written
// for any number of seconds the field holds reads back as those seconds to the millisecond.
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LineFileFuzz.h"

#include "platform/sound/PlayedMark.h"

#include <cmath>
#include <cstring>

namespace fuzz {

std::vector<Seed> Seeds()
{
    using platform::sound::PlayedMarkText;
    auto seed = [](const char* name, const std::string& text) { return TextSeed(name, text); };
    return {seed("start", PlayedMarkText(0)), seed("minute", PlayedMarkText(60.125)),
            seed("long", PlayedMarkText(99999999.999)), seed("comma", "           1,5\n"),
            seed("short", "12.5\n"), seed("negative", "        -1.000\n")};
}

void Run(const uint8_t* data, size_t size)
{
    using namespace platform::sound;
    const std::string text = Text(data, size);
    const double read = ParsePlayedMark(text);
    Check(read == -1 || (std::isfinite(read) && read >= 0), "a mark read as a number of seconds below 0");
    Check(read == ParsePlayedMark(text) || std::isnan(read), "a mark read twice reads differently");

    // The first eight bytes as a number of seconds, written and read back.
    if (size >= sizeof(double)) {
        double seconds;
        std::memcpy(&seconds, data, sizeof seconds);
        const std::string field = PlayedMarkText(seconds);
        if (field.empty()) {
            Check(!(seconds >= 0 && seconds < 1e10), "a number of seconds the field holds not written");
            return;
        }
        Check(seconds >= 0 && std::isfinite(seconds), "a mark written for no number of seconds");
        const double back = ParsePlayedMark(field);
        Check(std::fabs(back - seconds) <= 0.0005 + seconds * 1e-15, "a mark read back as other seconds");
    }
}

}  // namespace fuzz
