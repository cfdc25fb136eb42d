/*
 * Shared steps for opening and closing wave input and output streams. openPrecheck refuses an
 * unsupported format, or a process with no Qt application, before any device is touched.
 * finishOpen records the open on a scripted device, then either registers a WaveStream and starts
 * its worker or stores the failure in OpenErrors. OpenErrors keeps the last failure's code and
 * detail under a mutex, so text gives that detail for the same code and the generic text
 * otherwise.
 */
#include "platform/sound/WaveDevices.h"

#include <QCoreApplication>

namespace platform::sound {

uint32_t OpenErrors::fail(uint32_t code, const std::string& detail)
{
    std::lock_guard lock(mutex_);
    code_ = code;
    detail_ = detail;
    return code;
}

std::string OpenErrors::text(uint32_t code)
{
    std::lock_guard lock(mutex_);
    // The detail is given only for the code it was stored with; any other code gets the generic
    // text.
    if (code != kWaveNoError && code == code_ && !detail_.empty())
        return detail_;
    return waveErrorText(code);
}

std::string formatText(const WaveFormat& f)
{
    return std::to_string(f.samplesPerSec) + " Hz, " + std::to_string(f.bitsPerSample) + " bits, " +
           std::to_string(f.channels) + (f.channels == 1 ? " channel" : " channels");
}

uint32_t openPrecheck(bool input, const WaveFormat& format, std::string* text)
{
    const std::string side = input ? "Wave input" : "Wave output";
    if (!isSupportedPcm(format)) {
        *text = side + " cannot take this format (" + formatText(format) + ").";
        return kWaveBadFormat;
    }
    if (!QCoreApplication::instance()) {
        *text = side + " needs a running application to deliver its buffers.";
        return kWaveNoDriver;
    }
    return kWaveNoError;
}

uint32_t finishOpen(OpenErrors& errors, bool input, uint32_t deviceId, const WaveFormat& format, uint32_t code,
                    const std::string& text, std::unique_ptr<Backend> backend, WaveStream::Done onDone,
                    QObject* context, std::shared_ptr<WaveScript> script, uint32_t* handle, KorvantaInputHeardFn heard)
{
    // The recorded line holds the requested device and format and the resulting code, failures
    // included.
    if (script)
        script->record(std::string(input ? "open " : "out_open ") + std::to_string(static_cast<int32_t>(deviceId)) +
                       " " + std::to_string(format.samplesPerSec) + " " + std::to_string(format.bitsPerSample) + " " +
                       std::to_string(format.channels) + " -> " + std::to_string(code));
    // A success code that comes with no backend still fails, as a generic error.
    if (code != kWaveNoError || !backend)
        return errors.fail(code != kWaveNoError ? code : kWaveError, text);
    auto stream = std::make_shared<WaveStream>(input, format, std::move(onDone), context, std::move(script));
    stream->heard = heard;
    // The stream is registered before its worker starts; if the thread cannot be made, it is
    // unregistered again and *handle is left unset.
    const uint32_t opened = registerStream(stream);
    if (std::string why; !stream->startWorker(std::move(backend), &why)) {
        unregisterStream(opened);
        return errors.fail(kWaveNoMemory, std::string(input ? "Wave input" : "Wave output") +
                                              " cannot make the thread that moves its sound (" + why + ").");
    }
    *handle = opened;
    return kWaveNoError;
}

uint32_t closeStream(uint32_t handle, bool input)
{
    return onStream(handle, input, "close", nullptr, [&](WaveStream& s) {
        // Close is refused while buffers remain queued, so the caller must reset or wait first.
        if (s.hasQueued())
            return kWaveStillPlaying;
        unregisterStream(handle);  // joins the worker; pending callbacks find no handle
        return kWaveNoError;
    });
}

}  // namespace platform::sound
