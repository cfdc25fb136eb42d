// What orvhost does with the transactions of the applets' DDE conversations: pokes, requests and
// advise starts on its topic. The input is a run of transactions: a byte for what it is and its item,
// then its data up to the next NUL. A poke of ScanState or Mute is taken when its text begins with a
// number, which then is the item's value within its range; a poke of anything else but the applet
// list is refused and changes nothing; every change is advised once with the new value as text; a
// request answers an item's value as text, and nothing for what is not an item; the same
// transactions give the same answers twice.
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LineFileFuzz.h"

#include "host/HostCore.h"

#include <algorithm>
#include <climits>

namespace fuzz {

namespace {

class FakeService : public DdeService {
public:
    explicit FakeService(std::string* record) : record_(record) {}
    bool serve(const std::string&, const std::string&) override { return true; }
    void advise(const std::string& item, const Bytes& data) override
    {
        Check(!data.empty() && data.back() == 0, "advise data that is not text with its NUL");
        *record_ += "advise " + item + " " + std::string(data.begin(), data.end() - 1) + "\n";
    }
    void disconnectAll() override {}
    int conversations() const override { return 1; }

private:
    std::string* record_;
};

const char* const kItems[] = {"ScanState", "Mute", "SignalStrength", "Squelch", "Quenda Applet", "Frequency",
                              "scanstate", ""};

std::string Text(const std::string& data) { return data.substr(0, data.find('\0')); }

std::optional<long long> Leading(const std::string& text)
{
    try {
        size_t used = 0;
        const long long v = std::stoll(text, &used);
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

std::string Play(const uint8_t* data, size_t size)
{
    std::string record;
    auto service = std::make_unique<FakeService>(&record);
    FakeService* dde = service.get();
    HostCore core(1, std::move(service), "");
    size_t at = 0;
    while (at < size) {
        const uint8_t op = data[at++];
        const std::string item = kItems[(op >> 2) % std::size(kItems)];
        size_t end = at;
        while (end < size && data[end] != 0)
            ++end;
        DdeService::Bytes bytes(data + at, data + end);
        if (end < size)
            bytes.push_back(0);  // the NUL that ends CF_TEXT
        at = end + 1;
        switch (op & 3) {
        case 0: {
            const auto before = core.state().value(item);
            const bool taken = dde->onPoke(7, item, bytes);
            const std::string text = Text(std::string(bytes.begin(), bytes.end()));
            record += std::string("poke ") + item + (taken ? " taken\n" : " refused\n");
            if (item == "ScanState" || item == "Mute") {
                // stoi's own limits: a number beyond an int is refused.
                const auto v = Leading(text);
                const bool number = v && *v >= INT_MIN && *v <= INT_MAX;
                Check(taken == number, "a poke taken other than for a number");
                if (taken) {
                    const auto [low, high] = ReceiverState::range(item);
                    Check(core.state().value(item) == std::clamp<int32_t>(int32_t(*v), low, high),
                          "a poke that sets another value");
                } else {
                    Check(core.state().value(item) == before, "a refused poke that changed the value");
                }
            } else if (item == "Quenda Applet") {
                Check(taken && !core.applets().empty(), "an applet offered and not listed");
                const HostApplet& last = core.applets().back();
                const size_t bar = text.find('|');
                Check(last.name == text.substr(0, bar), "an applet listed under another name");
            } else {
                Check(!taken && core.state().value(item) == before, "a poke of no item taken");
            }
            break;
        }
        case 1: {
            const auto answer = dde->onRequest(7, item);
            Check(answer.has_value() == ReceiverState::isItem(item), "a request answered for no item");
            if (answer) {
                Check(!answer->empty() && answer->back() == 0, "an answer that is not text with its NUL");
                const std::string text(answer->begin(), answer->end() - 1);
                Check(text == std::to_string(*core.state().value(item)), "an answer that is not the item's value");
                record += "request " + item + " " + text + "\n";
            }
            break;
        }
        default:
            Check(dde->onAdvise(7, item, (op & 3) == 2) == ReceiverState::isItem(item), "an advise of no item taken");
            break;
        }
    }
    return record;
}

}  // namespace

std::vector<Seed> Seeds()
{
    // op: bits 0-1 poke, request, advise start, advise stop; bits 2- the item.
    auto op = [](int kind, int item) { return std::string(1, char(kind | item << 2)); };
    auto nul = std::string(1, '\0');
    return {TextSeed("scan", op(2, 0) + nul + op(0, 0) + "1" + nul + op(1, 0) + nul + op(0, 0) + "0" + nul),
            TextSeed("mute", op(0, 1) + "7" + nul + op(1, 1) + nul + op(0, 1) + "x" + nul + op(0, 1) + " -3z" + nul),
            TextSeed("applets", op(0, 4) + "DTMF Decoder|/path/quenda" + nul + op(0, 4) + "Scope" + nul),
            TextSeed("refused", op(0, 2) + "20000" + nul + op(0, 5) + "450000000" + nul + op(1, 5) + nul),
            TextSeed("beyond", op(0, 0) + "99999999999" + nul + op(0, 0) + "-2147483648" + nul)};
}

void Run(const uint8_t* data, size_t size)
{
    Check(Play(data, size) == Play(data, size), "the same transactions give other answers the second time");
}

}  // namespace fuzz
