/*
 * Takes a host advise as an applet's fixed buffer would: the name is cut to room - 1 characters
 * and the data to room bytes or its first NUL. The name is then matched against the applet's items
 * with SameText.
 */
#include "suite/host/AdviseData.h"

#include "suite/host/ProgramMain.h"

#include <algorithm>

TAdviseData ReadAdviseData(const std::vector<std::string>& items, size_t room, const std::string& item,
                           const std::vector<uint8_t>& data)
{
    TAdviseData out;
    // A zero-sized buffer holds nothing, so no item is named.
    if (room == 0)
        return out;
    const std::string name = item.substr(0, room - 1);
    std::string text(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), room)));
    if (size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    for (const std::string& known : items) {
        if (!SameText(name, known))
            continue;
        out.Item = &known;
        try {
            out.Value = StrToInt(text);
        } catch (const EConvertError&) {
            // a value that is not a decimal integer is ignored
        }
        break;
    }
    return out;
}
