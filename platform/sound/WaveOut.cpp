/*
 * Implements the wave output calls on the shared stream table. The device list is built afresh on
 * each call, from the wave script in force or else from the cards. waveOutOpen refuses a bad
 * handle pointer, device number or format, picks an InstantOutput backend for the script or a card
 * backend, and hands code, text, backend and script to finishOpen. Each later call finds the
 * output stream by handle through onStream or findStream, and failed opens leave their detail in
 * one static OpenErrors record that waveOutErrorText reads.
 */
#include "platform/sound/WaveOut.h"

#include "platform/sound/Alsa.h"
#include "platform/sound/Sources.h"
#include "platform/sound/WaveDevices.h"


namespace platform {

using namespace sound;

namespace {

// pcm names the card device handed to openCard; the scripted entry leaves it empty.
struct OutDevice {
    bool scripted;
    std::string name;
    std::string pcm;
};

// Rebuilt on each call, so the count and numbering follow setWaveScript and the cards as they are
// now; a script in force yields exactly one entry and no cards.
std::vector<OutDevice> outDevices()
{
    std::vector<OutDevice> list;
    if (auto script = currentWaveScript()) {
        list.push_back({true, script->outName, {}});
        return list;
    }
    for (auto& card : cardDevices(false))
        list.push_back({false, card.name, card.pcm});
    return list;
}

// One record for all output opens, kept for the life of the process.
OpenErrors& errors()
{
    static OpenErrors e;
    return e;
}

}  // namespace

uint32_t waveOutDeviceCount() { return static_cast<uint32_t>(outDevices().size()); }

std::string waveOutDeviceName(uint32_t deviceId)
{
    auto list = outDevices();
    return deviceId < list.size() ? list[deviceId].name : std::string();
}

std::vector<std::string> waveOutDeviceNames()
{
    std::vector<std::string> names;
    for (auto& d : outDevices())
        names.push_back(d.name);
    return names;
}

uint32_t waveOutOpen(WaveOutHandle* handle, uint32_t deviceId, const WaveFormat& format, WaveOutDone onDone,
                     QObject* context)
{
    // A null handle pointer is refused before anything is written through it.
    if (!handle)
        return errors().fail(kWaveInvalidParam, {});
    *handle = 0;
    const auto list = outDevices();
    // kWaveMapper only picks index 0; finishOpen still gets the caller's deviceId. With no devices
    // even the mapper fails here with kWaveBadDeviceId.
    const uint32_t index = deviceId == kWaveMapper ? 0 : deviceId;
    if (index >= list.size())
        return errors().fail(kWaveBadDeviceId, {});
    const OutDevice& device = list[index];

    std::shared_ptr<WaveScript> script = device.scripted ? currentWaveScript() : nullptr;
    std::string text;
    uint32_t code = openPrecheck(false, format, &text);
    std::unique_ptr<Backend> backend;
    // The precheck runs first, so a bad format is reported ahead of a script's load error or any
    // card open.
    if (code != kWaveNoError) {
        // refused before any device is touched
    } else if (script) {
        // A script that failed to load still lists its device; opening it fails with kWaveError
        // and the load reason as the text.
        if (!script->loadError.empty()) {
            code = kWaveError;
            text = script->loadError;
        } else {
            backend = std::make_unique<InstantOutput>();
        }
    } else {
        backend = openCard(device.pcm, false, format, &code, &text);
    }
    // Every path, refused ones included, ends here with the code and text; the backend is null
    // whenever the code is an error.
    return finishOpen(errors(), false, deviceId, format, code, text, std::move(backend), std::move(onDone), context,
                      std::move(script), handle);
}

uint32_t waveOutPrepareHeader(WaveOutHandle h, WaveHeader* header)
{
    return onStream(h, false, "prepare", header, [&](WaveStream& s) { return s.prepare(header); });
}

uint32_t waveOutUnprepareHeader(WaveOutHandle h, WaveHeader* header)
{
    return onStream(h, false, "unprepare", header, [&](WaveStream& s) { return s.unprepare(header); });
}

uint32_t waveOutWrite(WaveOutHandle h, WaveHeader* header)
{
    return onStream(h, false, "write", header, [&](WaveStream& s) { return s.add(header); });
}

uint32_t waveOutPause(WaveOutHandle h)
{
    return onStream(h, false, "pause", nullptr, [](WaveStream& s) { return s.stop(); });
}

uint32_t waveOutRestart(WaveOutHandle h)
{
    return onStream(h, false, "restart", nullptr, [](WaveStream& s) { return s.start(); });
}

uint32_t waveOutReset(WaveOutHandle h)
{
    return onStream(h, false, "reset", nullptr, [](WaveStream& s) {
        const uint32_t rc = s.reset();
        // Reset leaves the stream stopped, and output streams start out started, so without this
        // start a buffer written after the reset would not play.
        s.start();  // after a reset the device plays what is written next
        return rc;
    });
}

uint32_t waveOutClose(WaveOutHandle h) { return closeStream(h, false); }

uint32_t waveOutGetPosition(WaveOutHandle h, uint32_t* bytes)
{
    auto s = findStream(h, false);
    // An input handle is not found here, since findStream checks the direction.
    return s ? s->position(bytes) : kWaveInvalidHandle;
}

std::string waveOutErrorText(uint32_t code) { return errors().text(code); }

}  // namespace platform
