// The numbers the programs read from their environment: the pace of a recording (WAVE_IN_PACE), the
// channel (WAVE_IN_CHANNEL), the host's start for the receiver library's trace (KVAPI32_TRACE_EPOCH_MS),
// and every number written with a point. Each is taken whole or refused whole: a number is taken only
// when all of it is one, and then as the C library reads it; a pace only above 0 and below a million;
// an epoch only of whole digits up to its limit; anything else leaves the setting as if it were unset.
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LineFileFuzz.h"

#include "platform/kvapi32/CallTrace.h"
#include "platform/sound/Recording.h"
#include "platform/sound/Sources.h"
#include "platform/text/NumberText.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fuzz {

std::vector<Seed> Seeds()
{
    const auto seed = TextSeed;
    return {seed("pace", "2.5"),       seed("fast", "fast"),     seed("signed", "+0.5"),   seed("exponent", "-1e3"),
            seed("point", ".25"),      seed("comma", "2,5"),     seed("huge", "1e400"),    seed("inf", "inf"),
            seed("epoch", "123456789"), seed("over", "-99999999999999999999"), seed("right", "right"),
            seed("limit", "9007199254740992")};
}

void Run(const uint8_t* data, size_t size)
{
    const std::string text = Text(data, size);
    if (text.find('\0') != std::string::npos)
        return;  // no environment value holds one

    const std::optional<double> number = platform::ParseNumber(text);
    Check(number == platform::ParseNumber(text), "a number read twice reads differently");
    if (number) {
        Check(std::isfinite(*number), "a number that is not finite");
        Check(text.find_first_not_of("0123456789+-.eE") == std::string::npos, "a number with other characters");
        char* end = nullptr;
        const double c = std::strtod(text.c_str(), &end);
        Check(end == text.c_str() + text.size() && c == *number, "a number the C library reads otherwise");
    }

    ::setenv("WAVE_IN_PACE", text.c_str(), 1);
    const platform::sound::Pacing pacing = platform::sound::pacingFromEnv();
    if (text == "fast") {
        Check(pacing.fast, "fast not taken");
    } else {
        Check(!pacing.fast, "a pace taken as fast");
        const bool factor = number && *number > 0 && *number < 1e6;
        Check(pacing.factor == (factor ? *number : 1.0), "a pace taken other than as its number");
    }

    ::setenv("WAVE_IN_CHANNEL", text.c_str(), 1);
    Check((platform::sound::channelChoiceFromEnv() == platform::sound::ChannelChoice::Right) == (text == "right"),
          "a channel other than the one named");

    // The epoch by the digits, against the library's reading.
    std::optional<int64_t> digits;
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        int64_t v = 0;
        bool over = false;
        for (char c : text) {
            if (v > (platform::kvapi::kMaxEpochMs - (c - '0')) / 10) {
                over = true;
                break;
            }
            v = v * 10 + (c - '0');
        }
        if (!over)
            digits = v;
    }
    Check(platform::kvapi::ParseEpochMs(text) == digits, "an epoch taken other than by its digits");
}

}  // namespace fuzz
