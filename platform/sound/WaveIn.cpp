/*
 * Lists the wave input devices, names them and opens one with a backend chosen by its kind.
 * inDevices rebuilds the list on each call: the scripted device alone when a wave script is
 * current, otherwise at most one of the program's input hook, a served simulated band or a WAV
 * file from the environment, followed by the sound cards. waveInOpen maps the wave mapper to index
 * 0, runs the precheck, builds a PacedInput or card backend for the device and hands it to
 * finishOpen. The remaining calls find the stream by its handle through onStream and forward to
 * WaveStream.
 */
#include "platform/sound/WaveIn.h"

#include "platform/sound/Alsa.h"
#include "platform/sound/BandSource.h"
#include "platform/sound/InputHook.h"
#include "platform/sound/Recording.h"
#include "platform/sound/Sources.h"
#include "platform/sound/WavFile.h"
#include "platform/sound/WaveDevices.h"
#include "platform/text/NumberText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace platform {

using namespace sound;

namespace {

enum class Kind { Script, Hook, Band, File, Card };

struct InDevice {
    Kind kind;
    std::string name;
    std::string path;  // the WAV file, the band's socket, or the card's device
};

// Order matters: the hook is preferred over a band and a band over a file, and any of them comes
// before the cards, so that device is the one the wave mapper opens.
std::vector<InDevice> inDevices()
{
    std::vector<InDevice> list;
    // A current script hides every other device.
    if (auto script = currentWaveScript()) {
        list.push_back({Kind::Script, script->inName, {}});
        return list;
    }
    if (const KorvantaInputHook* hook = programInputHook())
        list.push_back({Kind::Hook, hook->name ? hook->name : "Program input", {}});
    else if (const char* band = std::getenv("WAVE_IN_BAND"); band && BandSource::isServed(band))
        list.push_back({Kind::Band, "Simulated band", band});
    else if (const char* file = std::getenv("WAVE_IN_FILE"); file && *file)
        list.push_back({Kind::File, "WAV file " + std::filesystem::path(file).filename().string(), file});
    for (auto& card : cardDevices(true))
        list.push_back({Kind::Card, card.name, card.pcm});
    return list;
}

// One error store serves all inputs and is made on first use.
OpenErrors& errors()
{
    static OpenErrors e;
    return e;
}

// WAVE_IN_EOF_FILE: the file an input creates at its end; empty when unset.
std::filesystem::path eofFile()
{
    const char* eof = std::getenv("WAVE_IN_EOF_FILE");
    return eof ? std::filesystem::path(eof) : std::filesystem::path();
}

// Each line about a recording is said once in a process, however often its input is opened.
void sayOnce(const std::string& line)
{
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard hold(mutex);
    // insert reports a new element only the first time a line is seen.
    if (said.insert(line).second) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

std::unique_ptr<Backend> openFile(const std::string& path, const WaveFormat& format, uint32_t* code, std::string* text)
{
    const std::filesystem::path eof = eofFile();
    // A stream (a pipe or FIFO) is not looked into before it is read: its bytes come once.
    const bool stream = isStreamInput(path);
    const ChannelChoice choice = channelChoiceFromEnv();
    WavInfo info;
    std::string ignored;
    // A stream is never parsed as a WAV here, so its bytes always take the converting path below.
    const bool wav = !stream && readWavInfo(path, &info, &ignored);  // only a plain file is read
    // The played length is dataSize divided by the byte rate, with the rate held at 1 or more;
    // example: 882000 bytes at 176400 a second gives 5.0 s.
    if (wav && info.moreThanHeader)
        sayOnce("Wave input: recording \"" + path + "\" holds more than its header gives; only the " +
                platform::FixedText(double(info.dataSize) / std::max<uint32_t>(1, info.format.avgBytesPerSec), 1) +
                " s the header gives are played.");
    // A decoder that hears one channel of a stereo recording silent there hears nothing: said once.
    if (!stream && format.channels == 1)
        if (const std::string warning = silentChannelWarning(path, choice, "Wave input: recording \"" + path + "\"",
                                                             "a mono input hears");
            !warning.empty())
            sayOnce(warning);
    // A WAV file already in the opened format is delivered byte for byte.
    if (wav && info.pcm && info.format == format) {
        // Reads the data chunk straight from the file, using the header's offset and whole-frame
        // size.
        auto source = std::make_unique<FileSource>(path, info.dataOffset, info.dataSize, format, eof);
        if (!source->ok()) {
            *code = kWaveError;
            *text = "Recording \"" + path + "\" cannot be read.";
            return nullptr;
        }
        // The warning gives the seconds of whole frames the file actually holds.
        if (info.cutShort)
            warnCutShort(path, double(info.dataSize) / format.avgBytesPerSec);
        return std::make_unique<PacedInput>(std::move(source), pacingFromEnv());
    }
    // Anything else is converted.
    bool cutShort = false;
    auto recording = Recording::open(path, format.samplesPerSec, format.channels, choice, text, &cutShort);
    if (!recording) {
        *code = kWaveError;
        return nullptr;
    }
    // info is filled only when the file parsed as a WAV; the max with 1 keeps the division defined
    // when it was not.
    if (cutShort)
        warnCutShort(path, double(info.dataSize) / std::max<uint32_t>(1, info.format.avgBytesPerSec));
    return std::make_unique<PacedInput>(std::make_unique<RecordingSource>(std::move(recording), format, eof),
                                        pacingFromEnv());
}

}  // namespace

// Each call rebuilds the list, so the count follows the current environment and script.
uint32_t waveInDeviceCount() { return static_cast<uint32_t>(inDevices().size()); }

std::string waveInDeviceName(uint32_t deviceId)
{
    auto list = inDevices();
    // An id past the end of the list gives an empty name.
    return deviceId < list.size() ? list[deviceId].name : std::string();
}

std::vector<std::string> waveInDeviceNames()
{
    std::vector<std::string> names;
    for (auto& d : inDevices())
        names.push_back(d.name);
    return names;
}

bool waveInDeviceIsRecording(uint32_t deviceId)
{
    const auto list = inDevices();
    const uint32_t index = deviceId == kWaveMapper ? 0 : deviceId;
    if (index >= list.size())
        return false;
    const Kind kind = list[index].kind;
    // File, band and hook inputs play a recording; the scripted device and the cards do not.
    return kind == Kind::File || kind == Kind::Band || kind == Kind::Hook;
}

uint32_t waveInOpen(WaveInHandle* handle, uint32_t deviceId, const WaveFormat& format, WaveInDone onDone,
                    QObject* context)
{
    // With nowhere to put a handle, nothing is opened.
    if (!handle)
        return errors().fail(kWaveInvalidParam, {});
    *handle = 0;
    const auto list = inDevices();
    const uint32_t index = deviceId == kWaveMapper ? 0 : deviceId;
    if (index >= list.size())
        return errors().fail(kWaveBadDeviceId, {});
    const InDevice& device = list[index];

    // Only a scripted device takes the script, which goes on to finishOpen so the open is
    // recorded.
    std::shared_ptr<WaveScript> script = device.kind == Kind::Script ? currentWaveScript() : nullptr;
    std::string text;
    uint32_t code = openPrecheck(true, format, &text);
    std::unique_ptr<Backend> backend;
    if (code != kWaveNoError) {
        // refused before any device is touched
    } else if (script) {
        // A script that failed to load, or that asks this open to fail, is refused with its error.
        // Otherwise its samples play as fast as buffers come, filling every queued buffer at once
        // rather than one at a time.
        if (!script->loadError.empty()) {
            code = kWaveError;
            text = script->loadError;
        } else if (script->takeFailure()) {
            code = script->failCode;
        } else {
            backend = std::make_unique<PacedInput>(
                std::make_unique<MemorySource>(script->samples, script->silenceAtEnd, silenceByte(format)),
                Pacing{true, 1.0, false});
        }
    } else if (device.kind == Kind::Hook) {
        if (const KorvantaInputHook* hook = programInputHook()) {
            auto source = std::make_unique<HookSource>(*hook, format, eofFile());
            // Only one listener may hold the hook; when another has it, the open is refused as in
            // use.
            if (source->held()) {
                backend = std::make_unique<PacedInput>(std::move(source), pacingFromEnv());
            } else {
                code = kWaveAllocated;
                text = std::string(hook->name ? hook->name : "The program's input") +
                       " is in use: another program is listening to it.";
            }
        } else {
            code = kWaveError;
            text = "The program's own input has gone.";
        }
    } else if (device.kind == Kind::Band) {
        // With no source the backend stays null, so finishOpen fails with code, or with a generic
        // error if code is still success.
        if (auto source = BandSource::open(device.path, format, eofFile(), &code, &text))
            backend = std::make_unique<PacedInput>(std::move(source), pacingFromEnv());
    } else if (device.kind == Kind::File) {
        backend = openFile(device.path, format, &code, &text);
    } else {
        backend = openCard(device.path, true, format, &code, &text);
    }
    // What an input playing a recording hands out is told to the program that wants to keep its time.
    const bool recording = device.kind == Kind::File || device.kind == Kind::Band || device.kind == Kind::Hook;
    return finishOpen(errors(), true, deviceId, format, code, text, std::move(backend), std::move(onDone), context,
                      std::move(script), handle, recording ? programInputHeard() : nullptr);
}

uint32_t waveInPrepareHeader(WaveInHandle h, WaveHeader* header)
{
    return onStream(h, true, "prepare", header, [&](WaveStream& s) { return s.prepare(header); });
}

uint32_t waveInUnprepareHeader(WaveInHandle h, WaveHeader* header)
{
    return onStream(h, true, "unprepare", header, [&](WaveStream& s) { return s.unprepare(header); });
}

uint32_t waveInAddBuffer(WaveInHandle h, WaveHeader* header)
{
    return onStream(h, true, "add", header, [&](WaveStream& s) { return s.add(header); });
}

uint32_t waveInStart(WaveInHandle h)
{
    return onStream(h, true, "start", nullptr, [](WaveStream& s) { return s.start(); });
}

uint32_t waveInStop(WaveInHandle h)
{
    return onStream(h, true, "stop", nullptr, [](WaveStream& s) { return s.stop(); });
}

uint32_t waveInReset(WaveInHandle h)
{
    return onStream(h, true, "reset", nullptr, [](WaveStream& s) { return s.reset(); });
}

uint32_t waveInClose(WaveInHandle h) { return closeStream(h, true); }

// The position is read directly rather than through onStream, so it is never recorded in a script.
uint32_t waveInGetPosition(WaveInHandle h, uint32_t* bytes)
{
    auto s = findStream(h, true);
    return s ? s->position(bytes) : kWaveInvalidHandle;
}

// Gives the last failed open's detail when the code matches it, and the generic text otherwise.
std::string waveInErrorText(uint32_t code) { return errors().text(code); }

}  // namespace platform
