// What an applet does with the host's advise data, and the squelch-controlled recorder's gate that
// the signal strength and squelch level it is advised of drive. The input is a run of events: a byte
// for what it is (advise data for an item, the squelch-control switch, pause, record or stop) and, for
// advise data, the data up to the next NUL. An advise names one of the applet's items only by that
// item's name (in any case of letters) within the applet's buffer; its value is taken only when the
// data, as far as the buffer goes, is a decimal integer; the recorder's capture runs exactly while it
// records, is not paused, and the gate is open; the same events give the same recorder twice.
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LineFileFuzz.h"

#include "suite/host/AdviseData.h"
#include "suite/applets/recorder/RecorderLogic.h"

#include <algorithm>
#include <cctype>

namespace fuzz {

namespace {

const std::vector<std::string> kRecorderItems = {"SignalStrength", "Squelch"};
const char* const kNames[] = {"SignalStrength", "Squelch", "signalstrength", "SQUELCH", "ScanState",
                              "SignalStrengthSignalStrengthSignalStrengthSignalStrengthSignalStrengthX", "", "Mute"};

// The value an applet takes, by the digits: an optional sign, digits only, within 32 bits.
std::optional<int32_t> Decimal(const std::string& text)
{
    size_t i = text.size() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    long long v = 0;
    for (size_t k = i; k < text.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(text[k])))
            return std::nullopt;
        v = std::min<long long>(v * 10 + (text[k] - '0'), 1LL << 40);
    }
    if (text[0] == '-')
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return int32_t(v);
}

bool Same(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Play(const uint8_t* data, size_t size)
{
    std::string record;
    int32_t strength = 0, level = 0;
    bool controlled = true;
    uint8_t state = rsStopped;
    auto gate = [&] {
        if (!(state & rsRecording))
            return;
        state = Squelched(controlled, strength, level) ? (state | rsSquelched) : (state & ~rsSquelched);
    };
    size_t at = 0;
    while (at < size) {
        const uint8_t op = data[at++];
        switch (op & 7) {
        case 0: {
            size_t end = at;
            while (end < size && data[end] != 0)
                ++end;
            std::vector<uint8_t> bytes(data + at, data + end);
            at = end + 1;
            const std::string name = kNames[(op >> 3) % std::size(kNames)];
            // The recorder's buffer, and the smaller one of the other applets.
            for (const size_t room : {size_t(64), size_t(16), size_t(1)}) {
                const TAdviseData a = ReadAdviseData(kRecorderItems, room, name, bytes);
                const std::string taken = name.substr(0, room - 1);
                const auto known = std::find_if(kRecorderItems.begin(), kRecorderItems.end(),
                                                [&](const std::string& k) { return Same(taken, k); });
                Check((a.Item != nullptr) == (known != kRecorderItems.end()), "an advise taken for another item");
                if (!a.Item) {
                    Check(!a.Value, "a value taken for no item");
                    continue;
                }
                Check(*a.Item == *known, "an advise taken as another item");
                std::string text(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), room)));
                text = text.substr(0, text.find('\0'));
                Check(a.Value == Decimal(text), "a value taken other than as its decimal digits");
                if (room == 64 && a.Value)
                    (*a.Item == "Squelch" ? level : strength) = *a.Value;
            }
            gate();
            break;
        }
        case 1:
            controlled = !controlled;
            gate();
            break;
        case 2:
            if (state != rsStopped)
                state ^= rsPaused;
            break;
        case 3:
            state = rsRecording;
            gate();
            break;
        case 4:
            state = rsStopped;
            break;
        default:
            break;
        }
        const bool recording = (state & rsRecording) != 0;
        const bool held = Squelched(controlled, strength, level);
        if (recording) {
            Check(CaptureRuns(state) == (!(state & rsPaused) && !held), "a capture that runs against the gate");
            const std::string text = StateText(state);
            Check(text == ((state & rsPaused) ? "Rec paused" : held ? "Squelched" : "Recording"),
                  "a state shown as another");
        }
        record += StateText(state) + " " + std::to_string(strength) + " " + std::to_string(level) + "\n";
    }
    return record;
}

}  // namespace

std::vector<Seed> Seeds()
{
    auto op = [](int kind, int name = 0) { return std::string(1, char(kind | name << 3)); };
    const std::string nul(1, '\0');
    return {TextSeed("gate", op(3) + op(0, 1) + "20000" + nul + op(0, 0) + "12288" + nul + op(0, 0) + "30000" + nul +
                                 op(1) + op(2) + op(2) + op(4)),
            TextSeed("case", op(0, 2) + "100" + nul + op(0, 3) + "+5" + nul + op(3)),
            TextSeed("refused", op(0, 0) + "12x" + nul + op(0, 0) + "99999999999" + nul + op(0, 4) + "1" + nul +
                                    op(0, 5) + "7" + nul),
            TextSeed("no-nul", op(3) + op(0, 1) + "-2147483648")};
}

void Run(const uint8_t* data, size_t size)
{
    Check(Play(data, size) == Play(data, size), "the same events give another recorder the second time");
}

}  // namespace fuzz
