/*
 * Builds and checks wave format descriptions and turns wave error codes into text. pcm derives the
 * frame size and byte rate from the rate, bits and channels. isSupportedPcm accepts only 8 or
 * 16-bit mono or stereo PCM whose stored frame size and byte rate match those derived values.
 */
#include "platform/sound/Wave.h"

namespace platform {

WaveFormat WaveFormat::pcm(uint32_t samplesPerSec, uint16_t bitsPerSample, uint16_t channels)
{
    WaveFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = channels;
    f.samplesPerSec = samplesPerSec;
    f.bitsPerSample = bitsPerSample;
    // Example: 16 bits and 2 channels give 4 bytes a frame; at 44100 Hz that is 176400 bytes a
    // second.
    f.blockAlign = static_cast<uint16_t>(bitsPerSample * channels / 8);
    f.avgBytesPerSec = f.blockAlign * samplesPerSec;
    return f;
}

bool isSupportedPcm(const WaveFormat& f)
{
    if (f.formatTag != kWaveFormatPcm)
        return false;
    if (f.channels != 1 && f.channels != 2)
        return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
        return false;
    if (f.samplesPerSec == 0)
        return false;
    // The header's own frame size and byte rate must agree with the derived ones; the product is
    // taken in 64 bits so a large rate cannot wrap.
    const uint32_t align = f.bitsPerSample * f.channels / 8u;
    return f.blockAlign == align && uint64_t(f.avgBytesPerSec) == uint64_t(align) * f.samplesPerSec;
}

std::string waveErrorText(uint32_t code)
{
    switch (code) {
    case kWaveNoError: return "No error.";
    case kWaveError: return "An unspecified error occurred.";
    case kWaveBadDeviceId: return "The device number is out of range.";
    case kWaveAllocated: return "The device is already in use.";
    case kWaveInvalidHandle: return "The device handle is not valid.";
    case kWaveNoDriver: return "No driver is available for the device.";
    case kWaveNoMemory: return "Not enough memory for the device.";
    case kWaveInvalidParam: return "An invalid parameter was passed.";
    case kWaveBadFormat: return "The device cannot take this wave format.";
    case kWaveStillPlaying: return "Buffers are still queued on the device.";
    case kWaveUnprepared: return "The buffer header is not prepared.";
    // Codes without a text of their own show their number.
    default: return "Unknown error " + std::to_string(code) + ".";
    }
}

}  // namespace platform
