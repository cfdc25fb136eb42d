// The click script a test hands a window through UI_CLICK_SCRIPT. A script taken is in time order,
// every step within a day and naming one object, and written out again it reads back the same; one
// refused is refused in one line that names its first wrong line, all before it being taken; the
// same text gives the same answer twice.
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LineFileFuzz.h"

#include "platform/ui/ClickScript.h"

namespace fuzz {

std::vector<Seed> Seeds()
{
    const auto seed = TextSeed;
    return {seed("steps", "# the recorder\n500 click RecordButton\n9000 click StopButton # the end\r\n0 click Go\n"),
            seed("secondary", "1000 click SecondaryLabel\n2000 click 2\n"),
            seed("same-time", "10 click A\n10 click B\n5 click C\n\n   \n"),
            seed("refused", "1 click Go\n2 press Go\n"),
            seed("too-late", "86400001 click Go\n"),
            seed("extra", "100 click Go Now\n")};
}

void Run(const uint8_t* data, size_t size)
{
    const std::string text = Text(data, size);
    std::string error;
    const auto steps = platform::ParseClickScript(text, &error);
    std::string again;
    const auto twice = platform::ParseClickScript(text, &again);
    Check(steps.has_value() == twice.has_value() && error == again, "the same script read twice reads differently");
    if (!steps) {
        Check(error.find('\n') == std::string::npos, "a refusal of more than one line");
        CheckRefusal(
            text, error, [](const std::string& t) { return platform::ParseClickScript(t, nullptr).has_value(); },
            " is not ");
        return;
    }
    std::string written;
    int previous = 0;
    for (const platform::ClickStep& s : *steps) {
        Check(s.atMs >= previous && s.atMs <= 24 * 3600 * 1000, "a step out of time order or past a day");
        previous = s.atMs;
        Check(!s.objectName.empty() && s.objectName.find_first_of(" \t\r\n#") == std::string::npos,
              "a step that names no single object");
        written += std::to_string(s.atMs) + " click " + s.objectName + "\n";
    }
    const auto back = platform::ParseClickScript(written, nullptr);
    Check(back && back->size() == steps->size(), "a script written out does not read back");
    for (size_t i = 0; i < steps->size(); ++i)
        Check((*back)[i].atMs == (*steps)[i].atMs && (*back)[i].objectName == (*steps)[i].objectName,
              "a step written out does not read back the same");
}

}  // namespace fuzz
