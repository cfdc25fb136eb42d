// orvhost's --script file: the schedule of changes it reads before it starts. A schedule it takes is
// in time order with every value in its range, and written out again it reads back the same; one it
// refuses is refused at its first wrong line, quoted as it stands without its comment.
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LineFileFuzz.h"

#include "host/HostScript.h"
#include "host/ReceiverState.h"

#include <cstdio>

namespace fuzz {

namespace {

// Writes the steps back in the schedule's own form so that Run can parse them again. Each step
// gets its time as seconds with three-digit milliseconds, so atMs 1500 gives "1.500 ", and then
// its kind's word and value, or the item's name and value for a Set step.
std::string Written(const HostScript& script)
{
    std::string text;
    for (const ScriptStep& s : script.steps) {
        char when[32];
        // atMs has already passed Run's check of being at least 0, so the remainder is 0 to 999
        // and %03d keeps it in three digits.
        std::snprintf(when, sizeof when, "%d.%03d ", s.atMs / 1000, s.atMs % 1000);
        text += when;
        switch (s.kind) {
        case ScriptStep::Kind::Disconnect: text += "disconnect"; break;
        case ScriptStep::Kind::StationOff: text += "station-off " + std::to_string(s.value); break;
        case ScriptStep::Kind::StationOn: text += "station-on " + std::to_string(s.value); break;
        case ScriptStep::Kind::Set: text += s.item + " " + std::to_string(s.value); break;
        }
        text += "\n";
    }
    return text;
}

// The read-back is equal only when all four fields match, including an item that is empty on
// non-Set steps.
bool Same(const ScriptStep& a, const ScriptStep& b)
{
    return a.atMs == b.atMs && a.kind == b.kind && a.item == b.item && a.value == b.value;
}

}  // namespace

std::vector<Seed> Seeds()
{
    const auto seed = TextSeed;
    return {seed("receiver", "# a fade and a retune\n0 SignalStrength 32768\n1.5 SignalStrength 12288\n"
                             "2 Squelch 20000 # closed\n\n3.25 ScanState 1\n4 Mute 1\n5 Frequency 450012500\n"
                             "6 Mode 2\n7 Volume 128\n8 Attenuator 1\n9 Power 0\n"),
            seed("band", "0.5 station-off 450012500\r\n1 station-on 450012500\r\n2 disconnect\r\n"),
            seed("unordered", "3 Volume 10\n1 Volume 20\n1 Mute 0\n"),
            seed("refused", "1 Volume 20\n2 Volume 300\n")};
}

void Run(const uint8_t* data, size_t size)
{
    const std::string text = Text(data, size);
    std::string error;
    const auto script = HostScript::parse(text, &error);
    // On a refusal, the error must name its first wrong line. CheckRefusal confirms that by
    // parsing just the lines before that one, with no error text, and expecting them to be taken.
    if (!script) {
        CheckRefusal(text, error, [](const std::string& t) { return HostScript::parse(t, nullptr).has_value(); });
        return;
    }
    // Starting at 0 means the first step may not be negative. Each later step may repeat the
    // previous time but not go back, and 86400000 ms is the end of one day.
    int previous = 0;
    for (const ScriptStep& s : script->steps) {
        Check(s.atMs >= previous && s.atMs <= 86400000, "a step out of time order");
        previous = s.atMs;
        // A Set step must name a receiver value and hold a number in that value's range. Any other
        // step has no item. A disconnect carries 0, and a station step carries a frequency above
        // 0.
        if (s.kind == ScriptStep::Kind::Set) {
            Check(ReceiverState::isValue(s.item), "a step that sets no value");
            const auto [low, high] = ReceiverState::range(s.item);
            Check(s.value >= low && s.value <= high, "a value out of its range");
        } else {
            Check(s.item.empty(), "a step with a value's name");
            Check(s.kind == ScriptStep::Kind::Disconnect ? s.value == 0 : s.value > 0, "a station without a frequency");
        }
    }
    // Here `error` is reused, and only the result matters. A written-out schedule has to parse
    // again into as many steps, each the same as the original.
    const auto again = HostScript::parse(Written(*script), &error);
    Check(again && again->steps.size() == script->steps.size(), "a schedule written out does not read back");
    for (size_t i = 0; i < again->steps.size(); ++i)
        Check(Same(again->steps[i], script->steps[i]), "a step written out does not read back the same");
}

}  // namespace fuzz
